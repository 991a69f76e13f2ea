import QtQuick
import Quorvantine

// The battery's health: cells, temperatures and faults.
PageShell {
    id: root

    Component.onCompleted: HidServiceApi.requestStaticCellInfo()
}
