import QtQuick
import Quorvantine

// Root element of every page: the page background, beneath whatever the page adds.
Item {
    id: root

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }
}
