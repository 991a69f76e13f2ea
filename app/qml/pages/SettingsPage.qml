import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvantine
import "../components/CornerMask.js" as CornerMask

// The device's display settings (brightness and screen timeout, in steps, with a reset) above
// its product details. Everything shown comes from the device service's signals; the page's
// own choices are shown at once and sent as they are made.
PageShell {
    id: root

    // Last values the device reported, so the page can show them at once when it is recreated.
    property int initialBrightness: 0
    property int initialScreenTimeout: 0

    // Percent and seconds: as the device last reported them or as last chosen here. They follow
    // the initial values until first assigned.
    property int brightness: initialBrightness
    property int timeoutSeconds: initialScreenTimeout
    // A 0 means the device has not reported the setting since it connected, or has none.
    readonly property bool isDisplayVisible: brightness !== 0 && timeoutSeconds !== 0

    property string brand: ""
    property string model: ""
    property string productSn: ""
    property string softwareVersion: ""
    // An unsigned 32-bit mask: a QML int would turn bit 31 into a negative number and lose the
    // names, a double holds every bit exactly.
    property double protocol: 0
    property string productionDate: ""
    // Unsigned 32-bit on the wire as well.
    property double capacity: 0
    // Watt-hours, already rounded to one decimal.
    property double limitPower: 0
    property string batteryManufacturer: ""
    property string batteryManufacturerCn: ""
    property string batteryType: ""
    property string batteryModel: ""
    // Cell index (as text) -> [serial, production date]. Changed in place, which notifies
    // nothing: the rows follow sortedCellInfoIndex, which is assigned afresh on every change.
    property var cellInfo: ({})
    property var sortedCellInfoIndex: []

    // The twelve product details, [label, value] or, where the value may be Chinese,
    // [label, value, flag]: the flag asks for the Chinese face on Windows.
    readonly property var detailRows: {
        const flagged = !I18n.isEn && Qt.platform.os === "windows"
        //% "Cell"
        const cellWord = qsTrId("cell_chip_u")
        const cellLines = field => root.sortedCellInfoIndex.map(
                              key => cellWord + (Number(key) + 1) + ":" + root.cellInfo[key][field]).join("\n")
        // QLocale has no QML type description for qmllint on Qt 6.4.
        // qmllint disable type
        const protocols = I18n.resolveSupportedProtocolName(root.protocol, I18n.language).join(", ")
        // qmllint enable type
        return [
            //% "Power Bank Manuafacturer"
            [qsTrId("manufacturer_u"), root.brand],
            //% "Power Bank Model No."
            [qsTrId("model_no_u"), root.model],
            //% "Power Bank Serial No."
            [qsTrId("serial_no_u"), root.productSn],
            //% "Power Bank Firmware Version"
            [qsTrId("firmware_version_u"), root.softwareVersion],
            //% "Power Bank Charging Protocols"
            [qsTrId("charging_protocols_u"), protocols],
            //% "Power Bank Production Date"
            [qsTrId("device_production_date"), root.productionDate],
            //% "Power Bank Capacity/Energy"
            [qsTrId("battery_rated_capacity_energy_u"),
             String(root.capacity) + " mAh / " + root.limitPower.toFixed(1) + " Wh"],
            //% "Battery Cell Manufacturer"
            [qsTrId("battery_cell_manufacturer_u"),
             I18n.isEn ? root.batteryManufacturer : root.batteryManufacturerCn, flagged],
            //% "Battery Cell Composition"
            [qsTrId("battery_composition_u"), root.batteryType],
            //% "Battery Cell Model No."
            [qsTrId("battery_cell_model_no_u"), root.batteryModel],
            //% "Battery Cell Serial No."
            [qsTrId("battery_cell_serial_no_u"), cellLines(0), flagged],
            //% "Battery Cell Production Date"
            [qsTrId("battery_cell_activation_date_u"), cellLines(1), flagged]
        ]
    }

    // ---- display settings ----

    function onBrightness(value) {
        brightness = value
    }

    function onScreenTimeout(value) {
        timeoutSeconds = value
    }

    // The page shows a choice before the device confirms it: when the device turns it down, ask
    // again, so that what the device really has comes back.
    function onBrightnessResult(support, success) {
        console.log("onBrightnessResult:" + support + "," + success)
        if (!success)
            HidServiceApi.requestDeviceSettings()
    }

    function onScreenTimeoutResult(support, success) {
        console.log("onScreenTimeoutResult:" + support + "," + success)
        if (!success)
            HidServiceApi.requestDeviceSettings()
    }

    // Every selection is sent, the same step again included.
    function selectBrightness(changeValue) {
        const values = gridRoot.brightnessValues
        const value = changeValue < values[1] ? 20 : changeValue < values[2] ? 50 : 100
        brightness = value
        HidServiceApi.setBrighteness(value)
    }

    function selectTimeout(changeValue) {
        const values = gridRoot.timeoutValues
        const value = changeValue < values[1] ? 10
                    : changeValue < values[2] ? 30
                    : changeValue < values[3] ? 60
                    : changeValue < values[4] ? 300 : 600
        timeoutSeconds = value
        HidServiceApi.setScreenTimeout(value)
    }

    function resetToDefault() {
        brightness = 100
        HidServiceApi.setBrighteness(100)
        timeoutSeconds = 30
        HidServiceApi.setScreenTimeout(30)
    }

    // ---- product details ----

    function onBatteryInfo(cellCount, capacityMah, voltageMv, powerW, cycleRated, fullVoltageMv) {
        capacity = capacityMah
        // mV x mAh / 1e6 is Wh; tenths rounded half up.
        limitPower = Math.floor(voltageMv * capacityMah * 10 / (1000 * 1000) + 0.5) / 10
    }

    function onCellItemInfo(index, sn, activateTs) {
        cellInfo[index] = [sn, activateTs]
        const keys = Object.keys(cellInfo).sort((a, b) => a - b)
        // Emptying first recomputes the rows even when only a text changed.
        sortedCellInfoIndex = []
        sortedCellInfoIndex = keys
    }

    Connections {
        target: HidServiceApi

        function onBrightness(value: int) {
            root.onBrightness(value)
        }
        function onScreenTimeout(value: int) {
            root.onScreenTimeout(value)
        }
        function onBrightnessResult(support: bool, success: bool) {
            root.onBrightnessResult(support, success)
        }
        function onScreenTimeoutResult(support: bool, success: bool) {
            root.onScreenTimeoutResult(support, success)
        }

        function onBrand(text: string) {
            root.brand = text
        }
        function onModel(text: string) {
            root.model = text
        }
        function onProductSn(text: string) {
            root.productSn = text
        }
        function onSoftwareVersion(text: string) {
            root.softwareVersion = text
        }
        // Unsigned 32-bit values arrive as numbers up to 2^32 - 1: doubles, not ints.
        function onSupportProtocol(protocol: double) {
            root.protocol = protocol
        }
        function onProductionDate(text: string) {
            root.productionDate = text
        }
        function onBatteryInfo(cellCount: int, capacityMah: double, voltageMv: double, powerW: int,
                               cycleRated: int, fullVoltageMv: int) {
            root.onBatteryInfo(cellCount, capacityMah, voltageMv, powerW, cycleRated, fullVoltageMv)
        }
        function onBatteryManufacturer(text: string) {
            root.batteryManufacturer = text
        }
        function onBatteryManufacturerCn(text: string) {
            root.batteryManufacturerCn = text
        }
        function onBatteryType(text: string) {
            root.batteryType = text
        }
        function onBatteryModel(text: string) {
            root.batteryModel = text
        }
        function onCellItemInfo(index: int, sn: string, activateTs: string) {
            root.onCellItemInfo(index, sn, activateTs)
        }
    }

    Component.onCompleted: {
        HidServiceApi.requestStaticInfo()
        HidServiceApi.requestDeviceSettings()
        HidServiceApi.requestStaticCellInfo()
    }

    // A label and its value under a slider; the value in the thin face.
    component Caption: Row {
        id: caption
        property string label: ""
        property string value: ""
        readonly property alias valueText: valueText

        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: caption.label + "  "
            font.pixelSize: Theme.fontMedium
        }
        AppText {
            id: valueText
            anchors.verticalCenter: parent.verticalCenter
            text: caption.value
            font.pixelSize: Theme.fontMedium
            font.weight: 270
        }
    }

    Rectangle {
        id: displayPanel
        objectName: "displayPanel"
        anchors.left: parent.left
        anchors.leftMargin: 40
        anchors.right: parent.right
        anchors.rightMargin: Theme.pageMargin
        anchors.top: parent.top
        height: root.isDisplayVisible ? 300 : 0
        visible: root.isDisplayVisible
        radius: Theme.panelRadius
        color: Theme.panel

        PanelTitleBar {
            id: displayTitle
            objectName: "displayTitle"
            accent: Theme.green
            //% "Display"
            title: qsTrId("display_u")
            titleWeight: Font.Bold

            // The button's face, behind its row.
            Rectangle {
                id: resetFace
                objectName: "resetFace"
                anchors.left: resetDefault.left
                anchors.right: resetDefault.right
                anchors.verticalCenter: resetDefault.verticalCenter
                height: resetDefault.height
                radius: Theme.panelRadius
                color: "#127D31"
                border.width: 4
                border.color: "#056922"

                MouseArea {
                    objectName: "resetArea"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.resetToDefault()
                }
            }

            Row {
                id: resetDefault
                objectName: "resetDefault"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                z: 10
                height: 52
                leftPadding: 18
                rightPadding: 18
                spacing: 17

                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 27.41
                    height: 28.28
                    source: "../assets/reset_default.svg"
                }
                // Qt 6.4 has no typographic line metrics: centred on its box, moved down as
                // the design asks.
                AppText {
                    objectName: "resetText"
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: 2
                    //% "Reset to default"
                    text: qsTrId("reset_to_default_u")
                    font.pixelSize: Theme.fontMedium
                    font.weight: 600
                    font.family: Theme.fontCompat(false, Theme.suisseIntlSemiBold.name)
                }
            }
        }

        GridLayout {
            id: gridRoot
            objectName: "gridRoot"

            // Places on the sliders' scale (1 to 400 over 400 px) of the steps 20, 50 and 100 %
            // and 10 s, 30 s, 1 min, 5 min and 10 min; each is the handle's left edge plus its
            // width.
            readonly property var brightnessValues: [75.5 + 4.5, 197.75 + 4.5, 387.27 + 4.5]
            readonly property var timeoutValues: [23.68 + 4.5, 78.07 + 4.5, 159.97 + 4.5, 275.84 + 4.5,
                                                  390.55 + 4.5]

            function getCurrentIcon() {
                return "../assets/" + (root.brightness === 20 ? "brightness_empty.svg"
                                     : root.brightness === 50 ? "brightness_half.svg" : "brightness_full.svg")
            }

            // A value that is not a step gives 0, below the scale: the slider shows no step.
            function convertBrightness(percent) {
                switch (percent) {
                case 20: return brightnessValues[0]
                case 50: return brightnessValues[1]
                case 100: return brightnessValues[2]
                default: return 0
                }
            }

            function convertTimeout(secs) {
                switch (secs) {
                case 10: return timeoutValues[0]
                case 30: return timeoutValues[1]
                case 60: return timeoutValues[2]
                case 300: return timeoutValues[3]
                case 600: return timeoutValues[4]
                default: return 0
                }
            }

            // Halves round up; the unit is always the plural word.
            function resolveTimeDisplay() {
                const t = root.timeoutSeconds
                if (t < 60)
                    //% "seconds"
                    return t + " " + qsTrId("seconds_l")
                if (t < 3600)
                    //% "minutes"
                    return Math.round(t / 60) + " " + qsTrId("minutes_l")
                //% "hours"
                return Math.round(t / 3600) + " " + qsTrId("hours_l")
            }

            anchors.top: displayTitle.bottom
            anchors.topMargin: 50
            anchors.left: parent.left
            anchors.leftMargin: 23
            anchors.right: parent.right
            columns: 5
            rowSpacing: 15
            columnSpacing: 36

            Image {
                objectName: "brightnessIcon"
                source: gridRoot.getCurrentIcon()
            }
            AppSlider {
                id: brightnessSlider
                objectName: "brightnessSlider"
                Layout.preferredWidth: 400
                from: 1
                to: 400
                value: gridRoot.convertBrightness(root.brightness)
                trackRadius: 8
                progressColor: Theme.green
                scopeRange: gridRoot.brightnessValues
                onSelected: changeValue => root.selectBrightness(changeValue)
            }
            Item {
                Layout.preferredWidth: 19
            }
            Image {
                objectName: "timeoutIcon"
                source: "../assets/screen_timeout.svg"
            }
            AppSlider {
                id: timeoutSlider
                objectName: "timeoutSlider"
                Layout.preferredWidth: 400
                from: 1
                to: 400
                value: gridRoot.convertTimeout(root.timeoutSeconds)
                trackRadius: 8
                scopeRange: gridRoot.timeoutValues
                onSelected: changeValue => root.selectTimeout(changeValue)
            }

            Item {}
            Caption {
                objectName: "brightnessCaption"
                //% "Brightness"
                label: qsTrId("brightness_u")
                value: root.brightness + "%"
            }
            Item {}
            Item {}
            Caption {
                objectName: "timeoutCaption"
                //% "Screen Timeout"
                label: qsTrId("screen_timeout_u")
                value: gridRoot.resolveTimeDisplay()
            }
        }
    }

    Rectangle {
        id: detailsPanel
        objectName: "detailsPanel"
        anchors.left: displayPanel.left
        width: displayPanel.width
        y: root.isDisplayVisible ? displayPanel.y + displayPanel.height + 20 : 0
        height: root.height - (root.isDisplayVisible ? Theme.pageMargin : 300) - y
        radius: Theme.panelRadius
        color: Theme.panel

        PanelTitleBar {
            id: detailTitle
            objectName: "detailTitle"
            z: 100
            accent: Theme.greenDark
            //% "Product Details"
            title: qsTrId("product_details_u")
            titleWeight: Font.Bold
        }

        Rectangle {
            id: adPortion
            objectName: "adPortion"
            anchors.right: parent.right
            anchors.rightMargin: 22
            anchors.top: detailTitle.bottom
            anchors.topMargin: 20
            width: 260
            // 20 above and below whatever the box holds.
            height: Math.max(flightCompliant.y + flightCompliant.height, statement.y + statement.height,
                             flightIcon.y + flightIcon.height)
                    - Math.min(flightCompliant.y, statement.y, flightIcon.y) + 40
            radius: Theme.panelRadius
            color: Theme.panelDark

            AppText {
                id: flightCompliant
                objectName: "flightCompliant"
                x: 20
                y: 20
                //% "Flight Compliant"
                text: qsTrId("flight_compliant_u")
                font.bold: true
            }
            Column {
                id: statement
                x: 20
                anchors.top: flightCompliant.bottom
                anchors.topMargin: 3

                AppText {
                    objectName: "flightEnergy"
                    skipLangCheck: true
                    text: root.limitPower.toFixed(1) + " Wh"
                }
                AppText {
                    //% "Safe for carry-on bags"
                    text: qsTrId("safe_for_carry_on_bags_u")
                }
            }
            Image {
                id: flightIcon
                objectName: "flightIcon"
                anchors.right: parent.right
                anchors.rightMargin: 22
                anchors.top: parent.top
                anchors.topMargin: 22
                width: 58
                height: 41
                source: "../assets/flight.svg"
            }
        }

        Rectangle {
            id: detailListFrame
            objectName: "detailListFrame"

            // Rows scrolling under the frame's rounded corners, in the panel's colour around it.
            function paintCornerMask(canvas, corner) {
                // Linted against the module's resources, Qt 6.4's qmllint does not see into a
                // script imported by path.
                // qmllint disable type
                CornerMask.paintCornerMask(canvas, corner, Theme.panel)
                // qmllint enable type
            }

            anchors.left: parent.left
            anchors.leftMargin: 26
            anchors.right: adPortion.left
            anchors.rightMargin: 26
            anchors.top: adPortion.top
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 26
            radius: Theme.panelRadius
            color: Theme.panelDark
            clip: true

            ListView {
                id: detailList
                objectName: "detailList"
                anchors.fill: parent
                boundsBehavior: Flickable.StopAtBounds
                boundsMovement: Flickable.StopAtBounds
                model: root.detailRows

                ScrollBar.vertical: PanelScrollBar {
                    objectName: "detailScrollBar"
                }

                delegate: Item {
                    id: detailRow
                    // [label, value] or [label, value, flag].
                    required property var modelData
                    required property int index

                    readonly property real labelWidth: 360
                    readonly property bool flagged: modelData.length > 2 && modelData[2] === true
                    // Rounded where the row meets the edge of the visible area; rows out of
                    // sight count too, unseen.
                    readonly property bool isViewportFirst: y <= ListView.view.contentY + 5
                    readonly property bool isViewportLast: y + height >= ListView.view.contentY
                                                                         + ListView.view.height - 5

                    objectName: "detailRow" + index
                    width: ListView.view.width
                    // Two 21-pixel lines still fit the 40 of a row; a longer value (the cells'
                    // lines) makes its row as tall as itself rather than run over its
                    // neighbours' texts, where neither could be read.
                    height: detailValue.lineCount > 2 ? detailValue.height : 40

                    // Qt 6.4 has no per-corner radii: a rounded rectangle reaches past the
                    // clipped edge wherever the row's corners are square.
                    Item {
                        anchors.fill: parent
                        clip: true
                        Rectangle {
                            objectName: "rowFill"
                            readonly property real above: detailRow.isViewportFirst ? 0 : Theme.panelRadius
                            readonly property real below: detailRow.isViewportLast ? 0 : Theme.panelRadius
                            y: -above
                            width: parent.width
                            height: parent.height + above + below
                            radius: detailRow.isViewportFirst || detailRow.isViewportLast ? Theme.panelRadius : 0
                            color: detailRow.index % 2 === 0 ? Theme.panelDarker : "transparent"
                        }
                    }

                    Row {
                        id: rowContent
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, detailRow.width - 20 - 38)
                        spacing: 80

                        AppText {
                            objectName: "detailLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            width: detailRow.labelWidth
                            text: detailRow.modelData[0]
                            font.bold: true
                        }
                        // Qt 6.4 has no typographic line metrics: fixed 21-pixel lines, the
                        // block centred on the row.
                        AppText {
                            id: detailValue
                            objectName: "detailValue"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(0, rowContent.width - detailRow.labelWidth - rowContent.spacing)
                            skipLangCheck: !detailRow.flagged
                            text: detailRow.modelData[1]
                            lineHeightMode: Text.FixedHeight
                            lineHeight: 21
                            wrapMode: Text.WordWrap
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }

            Canvas {
                objectName: "cornerMask0"
                anchors.left: parent.left
                anchors.top: parent.top
                z: 10
                width: Theme.panelRadius
                height: Theme.panelRadius
                onPaint: detailListFrame.paintCornerMask(this, 0)
            }
            Canvas {
                objectName: "cornerMask1"
                anchors.right: parent.right
                anchors.top: parent.top
                z: 10
                width: Theme.panelRadius
                height: Theme.panelRadius
                onPaint: detailListFrame.paintCornerMask(this, 1)
            }
            Canvas {
                objectName: "cornerMask2"
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                z: 10
                width: Theme.panelRadius
                height: Theme.panelRadius
                onPaint: detailListFrame.paintCornerMask(this, 2)
            }
            Canvas {
                objectName: "cornerMask3"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                z: 10
                width: Theme.panelRadius
                height: Theme.panelRadius
                onPaint: detailListFrame.paintCornerMask(this, 3)
            }
        }
    }
}
