import QtQuick
import Quorvantine

// The device's identity, its event logs and the diagnostic report.
PageShell {
    id: root

    Component.onCompleted: {
        HidServiceApi.requestStaticInfo()
        HidServiceApi.requestStatisticEvents()
    }
}
