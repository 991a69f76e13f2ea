import QtQuick
import Quorvantine

// The device's display settings and its product details.
PageShell {
    id: root

    // Last values the device reported, so the page can show them at once when it is recreated.
    property int initialBrightness: 0
    property int initialScreenTimeout: 0

    Component.onCompleted: {
        HidServiceApi.requestStaticInfo()
        HidServiceApi.requestDeviceSettings()
        HidServiceApi.requestStaticCellInfo()
    }
}
