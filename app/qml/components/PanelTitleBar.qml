import QtQuick
import Quorvantine

// The 70-high head of a panel: a fade from the accent at 30 % to the full accent, round at the
// top corners only, with the panel's title on the left. Children (a button) go on top of it.
TopRoundedRectangle {
    id: root

    property color accent: Theme.green
    property string title: ""
    property real titleLeftMargin: 26
    property int titleWeight: Font.DemiBold
    readonly property alias titleText: titleText

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.top: parent ? parent.top : undefined
    height: 70
    fillName: "titleBarFill"
    gradient: Gradient {
        orientation: Gradient.Horizontal
        // The fading end is the same colour at alpha 0x4D, written as text.
        GradientStop { position: 0.0; color: "#4d" + root.accent.toString().substring(1) }
        GradientStop { position: 1.0; color: root.accent }
    }

    AppText {
        id: titleText
        objectName: "titleText"
        x: root.titleLeftMargin
        z: 1
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        font.pixelSize: Theme.fontLarge
        font.weight: root.titleWeight
    }
}
