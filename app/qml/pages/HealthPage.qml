import QtQuick
import QtQuick.Controls
import Quorvantine

// The battery's health: state of health and charging cycles, the pack temperature in °F and °C,
// the total and per-cell voltages and the device's current safety event. Cell details are
// asked for every second, health and cycles every two minutes; the current event comes from the
// sidebar's own poll.
PageShell {
    id: root

    property int soh: 0
    property int cycles: 0
    // Shadowed inside this file by the two value texts of the same names: write them through root.
    property int temperatureF: 0
    property int temperatureC: 0
    // Rows of the cell list to show: the total and one per cell. Only ever grows.
    property int maxIndex: 0
    // Always replaced whole, so that every binding on it is evaluated again.
    property var currentEventRaw: ({ type: 0, info: 0 })
    // QLocale has no QML type description for qmllint on Qt 6.4.
    // qmllint disable type
    readonly property var currentEventText: I18n.resolveCurrentEvent(currentEventRaw.type, currentEventRaw.info,
                                                                      I18n.language)
    // qmllint enable type
    readonly property string currentTitle: currentEventText[0]
    readonly property string currentDesc: currentEventText[1]
    readonly property string currentWarning: currentEventText[2]
    readonly property string currentProduct: currentEventText[3]

    // Nobody sees a minimised or hidden window: the heart waits, and beats on from there once it
    // shows again.
    readonly property bool onScreen: Theme.windowShows(Window.visibility)

    // Row 0 is the total of rows 1 to 5, which are cells 1 to 5. Rows are never added or removed.
    readonly property ListModel cellVoltageModel: ListModel {
        ListElement { cellIndex: 0; voltage: 0 }
        ListElement { cellIndex: 1; voltage: 0 }
        ListElement { cellIndex: 2; voltage: 0 }
        ListElement { cellIndex: 3; voltage: 0 }
        ListElement { cellIndex: 4; voltage: 0 }
        ListElement { cellIndex: 5; voltage: 0 }
    }

    // Thermometer picture 1 to 6 for a whole °F value; 50 and 60 both give the second.
    function thermometerLevel(fahrenheit: int): int {
        if (fahrenheit < 50)
            return 1
        if (fahrenheit <= 60)
            return 2
        if (fahrenheit <= 70)
            return 3
        if (fahrenheit <= 80)
            return 4
        if (fahrenheit <= 90)
            return 5
        return 6
    }

    // Cell row + 1 of the model gets `value` volts, and the total is summed again over all five.
    function updateCellVoltage(row: int, value: real) {
        if (row < 0 || row > 4)
            return
        cellVoltageModel.setProperty(row + 1, "voltage", value)
        let total = 0
        for (let i = 1; i <= 5; ++i)
            total += cellVoltageModel.get(i).voltage
        cellVoltageModel.setProperty(0, "voltage", total)
    }

    function onSoh(percent) {
        root.soh = percent
    }

    function onCycleCount(count) {
        root.cycles = count
    }

    // Record 0 is the pack: its temperature, in signed tenths of a degree, is the one shown.
    // Records 1 to 5 are the cells. Math.round rounds halves up (-2.5 gives -2), and °F comes
    // from the unrounded °C; a negative zero becomes 0 in the int properties.
    function onCellDetailInfo(index, voltageMv, currentMa, tempC) {
        if (index === 0) {
            const celsius = tempC / 10
            root.temperatureC = Math.round(celsius)
            root.temperatureF = Math.round(celsius * 9 / 5 + 32)
        } else if (index >= 1 && index <= 5) {
            updateCellVoltage(index - 1, voltageMv / 1000)
        }
    }

    function onCurrentEvent(type, info) {
        root.currentEventRaw = { type: type, info: info }
    }

    function onBatteryInfo(cellCount) {
        if (cellCount > 0)
            root.maxIndex = Math.max(root.maxIndex, cellCount + 1)
    }

    Connections {
        target: HidServiceApi

        function onSoh(percent: int) {
            root.onSoh(percent)
        }
        function onCycleCount(count: int) {
            root.onCycleCount(count)
        }
        function onCellDetailInfo(index: int, voltageMv: int, currentMa: int, tempC: int) {
            root.onCellDetailInfo(index, voltageMv, currentMa, tempC)
        }
        function onCurrentEvent(type: int, info: int) {
            root.onCurrentEvent(type, info)
        }
        function onBatteryInfo(cellCount: int, capacityMah: int, voltageMv: int, powerW: int, cycleRated: int,
                               fullVoltageMv: int) {
            root.onBatteryInfo(cellCount)
        }
    }

    // Usually answered from the service's cache inside the call, before the first frame.
    Component.onCompleted: HidServiceApi.requestStaticCellInfo()

    Timer {
        id: statusTimer
        objectName: "statusTimer"
        interval: 2 * 60 * 1000
        repeat: true
        running: true
        triggeredOnStart: true
        onTriggered: HidServiceApi.requestCellRealtimeStatus()
    }

    Timer {
        id: detailTimer
        objectName: "detailTimer"
        interval: 1000
        repeat: true
        running: true
        triggeredOnStart: true
        onTriggered: HidServiceApi.requestCellDetailInfo()
    }

    Rectangle {
        id: heroPanel
        objectName: "heroPanel"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.leftMargin: 40
        anchors.rightMargin: Theme.pageMargin
        height: 300
        radius: Theme.panelRadius
        color: Theme.panel

        Item {
            id: battery
            objectName: "battery"
            x: 56
            width: 108
            height: childrenRect.height
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                id: batteryFrame
                objectName: "batteryFrame"
                y: 22
                width: 108
                height: 198
                radius: 20
                color: "transparent"
                border.width: 9
                border.color: "#009647"
            }

            // The terminal cap: the upper half of a disc standing on the middle of its square.
            Item {
                objectName: "batteryCap"
                readonly property real side: 35.83
                anchors.horizontalCenter: parent.horizontalCenter
                width: side
                height: side / 2
                clip: true
                Rectangle {
                    width: parent.side
                    height: parent.side
                    radius: parent.side / 2
                    color: "#009647"
                }
            }

            Rectangle {
                objectName: "batteryFill"
                readonly property real inset: 14
                anchors.horizontalCenter: batteryFrame.horizontalCenter
                anchors.bottom: batteryFrame.bottom
                anchors.bottomMargin: inset
                width: batteryFrame.width - 2 * inset
                // Never below 10, so an empty battery still shows a sliver.
                height: Math.max(10, 168 * Math.min(root.soh, 100) / 100)
                radius: 5
                color: "#00C839"
            }

            Image {
                id: heart
                objectName: "heart"
                x: batteryFrame.x + batteryFrame.width + 30 - width
                y: battery.height * 0.03
                width: 87.56
                height: 78.78
                fillMode: Image.Stretch
                source: "../assets/battery_heart.svg"

                // One beat in 1980 ms, about the heart's centre; each step goes on from where the
                // previous one ended.
                SequentialAnimation on scale {
                    id: heartBeat
                    loops: Animation.Infinite
                    paused: heartBeat.running && !root.onScreen
                    NumberAnimation {
                        to: 0.85
                        duration: 220
                        easing.type: Easing.InOutSine
                    }
                    NumberAnimation {
                        to: 1.1
                        duration: 280
                        easing.type: Easing.OutElastic
                    }
                    NumberAnimation {
                        to: 0.95
                        duration: 180
                        easing.type: Easing.InOutSine
                    }
                    NumberAnimation {
                        to: 1.0
                        duration: 200
                        easing.type: Easing.InOutSine
                    }
                    PauseAnimation {
                        duration: 1100
                    }
                }
            }
        }

        AppText {
            id: healthFigure
            objectName: "healthFigure"
            anchors.left: battery.right
            anchors.leftMargin: 54
            anchors.verticalCenter: parent.verticalCenter
            skipLangCheck: true
            text: root.soh
            font.pixelSize: 90
            font.weight: 400
        }
        AppText {
            objectName: "percentSign"
            anchors.left: healthFigure.right
            anchors.leftMargin: 6
            anchors.baseline: healthFigure.baseline
            skipLangCheck: true
            text: "%"
            font.pixelSize: 55
            font.weight: 400
        }
        AppText {
            objectName: "healthLabel"
            anchors.left: healthFigure.left
            anchors.top: healthFigure.bottom
            anchors.topMargin: 6
            //% "Battery Health"
            text: qsTrId("battery_health_u")
            font.pixelSize: Theme.fontMedium
        }

        CycleSpinMotion {
            id: cycleSymbol
            objectName: "cycleSymbol"
            x: 526
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            id: cyclesFigure
            objectName: "cyclesFigure"
            anchors.left: cycleSymbol.right
            anchors.leftMargin: 32
            anchors.top: healthFigure.top
            skipLangCheck: true
            text: root.cycles
            font.pixelSize: 90
            font.weight: 400
        }
        AppText {
            objectName: "cyclesLabel"
            anchors.left: cyclesFigure.left
            anchors.top: cyclesFigure.bottom
            anchors.topMargin: 6
            //% "Charging Cycles"
            text: qsTrId("charging_cycles_u")
            font.pixelSize: Theme.fontMedium
        }
    }

    Rectangle {
        id: tempPanel
        objectName: "tempPanel"
        anchors.left: heroPanel.left
        anchors.top: heroPanel.bottom
        anchors.topMargin: 20
        width: (heroPanel.width - 20) / 2
        height: 280
        radius: Theme.panelRadius
        color: Theme.panel

        PanelTitleBar {
            objectName: "tempTitle"
            accent: Theme.green
            titleLeftMargin: 20
            titleWeight: 600
            //% "Temperature"
            title: qsTrId("temperature_u")
        }

        Image {
            id: temperatureI
            objectName: "temperatureI"
            x: 20
            y: 102
            width: 95.1
            height: 139.27
            fillMode: Image.PreserveAspectFit
            source: "../assets/thermometer_" + root.thermometerLevel(root.temperatureF) + ".svg"
        }

        AppText {
            id: temperatureF
            objectName: "temperatureF"
            anchors.left: temperatureI.right
            anchors.leftMargin: 20
            anchors.top: temperatureI.top
            skipLangCheck: true
            text: root.temperatureF + "°"
            font.pixelSize: Theme.fontMedium
            font.weight: 400
        }
        AppText {
            objectName: "fahrenheitLabel"
            anchors.left: temperatureF.left
            anchors.top: temperatureF.bottom
            anchors.topMargin: 2
            //% "Fahrenheit"
            text: qsTrId("fahrenheit_u")
            font.pixelSize: Theme.fontMedium
            font.weight: 270
        }

        AppText {
            id: temperatureC
            objectName: "temperatureC"
            anchors.left: temperatureF.left
            y: 188
            skipLangCheck: true
            text: root.temperatureC + "°"
            font.pixelSize: Theme.fontMedium
            font.weight: 400
        }
        AppText {
            objectName: "celsiusLabel"
            anchors.left: temperatureC.left
            anchors.top: temperatureC.bottom
            anchors.topMargin: 2
            //% "Celsius"
            text: qsTrId("celsius")
            font.pixelSize: Theme.fontMedium
            font.weight: 270
        }
    }

    Rectangle {
        id: cellPanel
        objectName: "cellPanel"
        anchors.left: tempPanel.right
        anchors.leftMargin: 20
        anchors.top: tempPanel.top
        width: tempPanel.width
        height: 280
        radius: Theme.panelRadius
        color: Theme.panel

        PanelTitleBar {
            id: cellTitle
            objectName: "cellTitle"
            z: 10
            accent: Theme.greenDark
            titleLeftMargin: 20
            titleWeight: 600
            //% "Battery Cell Voltage"
            title: qsTrId("battery_cell_voltage_u")
        }

        ListView {
            id: cellVoltageList
            objectName: "cellVoltageList"

            // From three rows on (the total and two cells) the rows overflow the 160-high list.
            readonly property bool scrolling: root.maxIndex > 2

            anchors.left: parent.left
            anchors.leftMargin: 36
            anchors.top: cellTitle.bottom
            anchors.topMargin: 30
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            anchors.right: parent.right
            anchors.rightMargin: scrolling ? 24 : 0
            model: root.cellVoltageModel
            // The rows carry the 20 between them themselves: a list view spaces its hidden,
            // 0-high rows too, and would then scroll past the last row shown.
            spacing: 0
            clip: true
            interactive: scrolling
            boundsBehavior: Flickable.StopAtBounds
            boundsMovement: Flickable.StopAtBounds
            onInteractiveChanged: {
                if (!interactive)
                    contentY = 0
            }

            ScrollBar.vertical: ScrollBar {
                objectName: "cellScrollBar"
                width: 18
                active: cellVoltageList.scrolling
                visible: cellVoltageList.scrolling
                policy: cellVoltageList.scrolling ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                background: Rectangle {
                    radius: 9
                    color: Theme.panelDark
                }
                contentItem: Rectangle {
                    radius: 9
                    color: Theme.sidebar
                }
            }

            delegate: Row {
                id: cellRow
                objectName: "cellRow"

                required property int cellIndex
                required property real voltage
                readonly property bool isTotal: cellIndex === 0
                readonly property color barColor: isTotal ? Theme.green : Theme.greenDark

                // Qt 6.4's qmllint does not see the page's ids from inside a delegate.
                // qmllint disable unqualified
                visible: cellIndex < root.maxIndex
                readonly property bool lastShown: cellIndex === Math.min(root.maxIndex, 6) - 1
                // qmllint enable unqualified
                // 40 for the row, and 20 below it up to the next row shown.
                height: !visible ? 0 : lastShown ? 40 : 60
                spacing: 28

                Item {
                    width: 100
                    height: 40

                    AppText {
                        id: cellLabel
                        objectName: "cellLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: I18n.isEn ? 3 : 0
                        text: cellRow.isTotal
                              //% "Total"
                              ? qsTrId("cell_total_u")
                              // "Cell 1" in English, "电芯1" in Chinese.
                              //% "Cell"
                              : qsTrId("cell_chip_u") + (I18n.isEn ? " " : "") + cellRow.cellIndex
                        font.pixelSize: Theme.fontMedium
                        font.weight: cellRow.isTotal ? 600 : 400
                        font.family: Theme.fontCompat(cellLabel.skipLangCheck,
                                                      cellRow.isTotal ? Theme.suisseIntlSemiBold.name
                                                                      : Theme.suisseIntlRegular.name)
                    }
                }

                Rectangle {
                    objectName: "cellBar"
                    width: 360
                    height: 40
                    radius: 6
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        // The fading end is the same colour at alpha 0x4D, written as text.
                        GradientStop { position: 0.0; color: "#4d" + cellRow.barColor.toString().substring(1) }
                        GradientStop { position: 1.0; color: cellRow.barColor }
                    }

                    // Our faces' typographic and hhea line metrics are the same, so centring the
                    // box places the figures as typographic line metrics would.
                    AppText {
                        objectName: "cellVoltage"
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: 3
                        skipLangCheck: true
                        text: cellRow.voltage.toFixed(2) + " V"
                        font.pixelSize: Theme.fontMedium
                    }
                }
            }
        }
    }

    FaultPanel {
        objectName: "faultPanel"
        anchors.left: heroPanel.left
        anchors.top: tempPanel.bottom
        anchors.topMargin: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.pageMargin
        width: heroPanel.width
        warning: root.currentEventRaw.type !== 0
        title: root.currentTitle
        description: root.currentDesc
        warningStatus: root.currentWarning
        productStatus: root.currentProduct
    }
}
