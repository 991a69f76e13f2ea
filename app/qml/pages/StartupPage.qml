import Quorvantine

// Shown while no power bank is connected.
PageShell {
    id: root

    ConnectionRings {
        id: rings
        width: 190
        height: 190
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -20
    }

    AppText {
        anchors.horizontalCenter: rings.horizontalCenter
        anchors.top: rings.bottom
        anchors.topMargin: 26
        //% "Please connect device via USB-C."
        text: qsTrId("please_connect_device_u")
        font.pixelSize: Theme.fontMedium
        font.weight: 400
        color: Theme.white
    }
}
