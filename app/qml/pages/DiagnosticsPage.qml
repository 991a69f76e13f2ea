import QtCore
import QtQuick
import QtQuick.Layouts
import Quorvantine

// The device's log statistics, its activity and abnormal logs in one table, the maker's
// registration and support links, and the diagnostic report.
PageShell {
    id: root

    property string minTemp: "0°F"
    property string maxTemp: "0°F"
    property string minVol: "0 V"
    property string maxVol: "0 V"
    property string maxCharge: "0 A"
    property string maxDischarge: "0 A"
    // -1 until the first statistics: no log may be requested with it.
    property int abnormalNo: -1
    property int activityNo: -1
    property int abnormalCount: 0
    property int activityCount: 0
    property string softwareVersion: ""
    property string hardwareVersion: ""
    property string model: ""
    property string productSn: ""
    // The log the table shows. Always replaced, never changed in place: the table reacts to
    // every replacement, also to one with equal values.
    property var logEvent: ({ isActivity: true, no: -1, count: 0 })

    readonly property string makerSite: "https://www.tavrel.com"
    readonly property string registrationUrl: makerSite + "/product-registration/"
    readonly property string supportUrl: makerSite + "/support-center/"

    // A whole number and its unit. A value that rounds to zero from below reads 0, not -0.
    function statisticText(value, unit) {
        const text = value.toFixed(0)
        return (text === "-0" ? "0" : text) + unit
    }

    function onStaticsEvent(abnormalNo, activityNo, abnormalCount, activityCount, maxTemp, minTemp,
                            maxVoltage, minVoltage, maxCharge, maxDischarge) {
        root.maxTemp = statisticText(maxTemp * 0.1, " °C")
        root.minTemp = statisticText(minTemp * 0.1, " °C")
        root.maxVol = statisticText(maxVoltage * 0.001, " V")
        root.minVol = statisticText(minVoltage * 0.001, " V")
        root.maxCharge = statisticText(maxCharge * 0.001, " A")
        root.maxDischarge = statisticText(maxDischarge * 0.001, " A")

        root.abnormalCount = abnormalCount
        root.activityCount = activityCount
        root.activityNo = activityNo
        root.abnormalNo = abnormalNo

        const isActivity = logEvent.isActivity
        const no = isActivity ? activityNo : abnormalNo
        const count = isActivity ? activityCount : abnormalCount
        if (logEvent.no !== no || logEvent.count !== count)
            logEvent = { isActivity: isActivity, no: no, count: count }
        else if (isActivity)
            HidServiceApi.probeActivityEvents(no, count)
        // The abnormal log needs nothing here: the table watches the service's cache.
    }

    function onSoftwareVersion(text) {
        softwareVersion = text
    }

    function onHardwareVersion(text) {
        hardwareVersion = text
    }

    function onModel(text) {
        model = text
    }

    function onProductSn(text) {
        productSn = text
    }

    // The writer's result changes nothing on the page; a failure leaves its reason in the
    // application log.
    function exportPdf(path) {
        PdfExporter.exportDiagnosticReport(path, root.model, root.productSn, root.hardwareVersion,
                                           root.softwareVersion, HidServiceApi.getCachedActivityLogs(),
                                           HidServiceApi.getCachedAbnormalLogs())
    }

    function showLog(isActivity) {
        logEvent = isActivity ? { isActivity: true, no: activityNo, count: activityCount }
                              : { isActivity: false, no: abnormalNo, count: abnormalCount }
    }

    Connections {
        target: HidServiceApi

        function onStaticsEvent(abnormalNo: int, activityNo: int, abnormalCount: int, activityCount: int,
                                maxTemp: int, minTemp: int, maxVoltage: int, minVoltage: int, maxCharge: int,
                                maxDischarge: int) {
            root.onStaticsEvent(abnormalNo, activityNo, abnormalCount, activityCount, maxTemp, minTemp,
                                maxVoltage, minVoltage, maxCharge, maxDischarge)
        }
        function onSoftwareVersion(text: string) {
            root.onSoftwareVersion(text)
        }
        function onHardwareVersion(text: string) {
            root.onHardwareVersion(text)
        }
        function onModel(text: string) {
            root.onModel(text)
        }
        function onProductSn(text: string) {
            root.onProductSn(text)
        }
    }

    Component.onCompleted: {
        HidServiceApi.requestStaticInfo()
        // The one foreground request for fresh statistics; the service polls them on its own.
        HidServiceApi.requestStatisticEvents()
    }

    Rectangle {
        id: supportPanel
        objectName: "supportPanel"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.leftMargin: 40
        anchors.rightMargin: Theme.pageMargin
        height: 300
        radius: Theme.panelRadius
        color: Theme.panel

        PanelTitleBar {
            accent: Theme.green
            //% "Product Support"
            title: qsTrId("product_support_u")
            titleWeight: Font.Bold
        }

        Column {
            x: 26
            y: 115
            width: supportPanel.width
            spacing: 40

            Repeater {
                model: [
                    //% "Register your product"
                    { label: qsTrId("register_your_product_u"), address: root.registrationUrl },
                    //% "Tavrel support"
                    { label: qsTrId("tavrel_support_u"), address: root.supportUrl }
                ]

                // A pill sized to its text; a click opens the address in the system's browser.
                Item {
                    id: link
                    required property var modelData
                    readonly property string address: modelData.address

                    objectName: "helpLink"
                    width: parent ? parent.width : 0
                    height: 50

                    Rectangle {
                        objectName: "helpPill"
                        width: helpContent.width
                        height: 50
                        anchors.verticalCenter: parent.verticalCenter
                        radius: Theme.panelRadius
                        color: Theme.panelDark
                        border.width: 5
                        border.color: Theme.panelDarker

                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: Qt.openUrlExternally(link.address)
                        }
                    }

                    Row {
                        id: helpContent
                        objectName: "helpContent"
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 20
                        rightPadding: 20
                        spacing: 30
                        z: 10

                        AppText {
                            objectName: "helpLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: link.modelData.label
                            font.pixelSize: Theme.fontMedium
                            font.weight: 400
                        }
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 42
                            height: 22
                            source: "../assets/diagnostics_arrow.svg"
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: logPanel
        objectName: "logPanel"
        anchors.left: supportPanel.left
        anchors.top: supportPanel.bottom
        anchors.topMargin: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.pageMargin
        width: supportPanel.width
        radius: Theme.panelRadius
        color: Theme.panel

        PanelTitleBar {
            id: logTitleBar
            accent: Theme.greenDark
            //% "Diagnostic Log"
            title: qsTrId("diagnostic_log_u")
            titleWeight: Font.Bold

            Rectangle {
                objectName: "generateReportButton"
                x: generateReport.x
                width: generateReport.width
                height: generateReport.height
                anchors.verticalCenter: generateReport.verticalCenter
                z: 1
                radius: Theme.panelRadius
                color: "#136038"
                border.width: 4
                border.color: "#055028"

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        const documents = StandardPaths.writableLocation(StandardPaths.DocumentsLocation)
                        pdfSaveDialog.openAt(documents + "/" + Theme.defaultFileName("diagnostic_report"))
                    }
                }
            }

            Row {
                id: generateReport
                objectName: "generateReport"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                height: 52
                spacing: 10
                leftPadding: 18
                rightPadding: 18
                z: 1

                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: 1
                    source: "../assets/diagnostics_report.svg"
                }
                // Qt 6.4 has no typographic line metrics: the text is centred on its own box.
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: I18n.isEn ? 0 : 2
                    //% "Generate Report"
                    text: qsTrId("generate_report_u")
                    font.family: Theme.fontCompat(false, Theme.suisseIntlSemiBold.name)
                    font.pixelSize: Theme.fontMedium
                    font.weight: 600
                }
            }
        }

        Item {
            id: logStatistic
            objectName: "logStatistic"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            y: 90
            height: 70

            TopRoundedRectangle {
                anchors.fill: parent
                color: Theme.panelDark
            }

            // Three fixed-width groups from the left margin on; the row may run into the right
            // margin, and nothing is clipped.
            Row {
                x: 60
                anchors.verticalCenter: parent.verticalCenter

                Repeater {
                    model: [
                        //% "Min Temperature"
                        [qsTrId("min_temperature_u"), root.minTemp,
                         //% "Max Temperature"
                         qsTrId("max_temperature_u"), root.maxTemp, 420],
                        //% "Min Voltage"
                        [qsTrId("min_voltage_u"), root.minVol,
                         //% "Max Voltage"
                         qsTrId("max_voltage_u"), root.maxVol, 320],
                        //% "Max Charge Current"
                        [qsTrId("max_charge_current_u"), root.maxCharge,
                         //% "Max Discharge Current"
                         qsTrId("max_discharge_current_u"), root.maxDischarge, 280]
                    ]

                    GridLayout {
                        id: group
                        required property var modelData

                        objectName: "statisticGroup"
                        width: modelData[4]
                        columns: 2
                        columnSpacing: 20
                        rowSpacing: 4

                        StatisticLabel {
                            text: group.modelData[0]
                        }
                        StatisticValue {
                            text: group.modelData[1]
                        }
                        StatisticLabel {
                            text: group.modelData[2]
                        }
                        StatisticValue {
                            text: group.modelData[3]
                        }
                    }
                }
            }
        }

        Row {
            id: diagnosticTab
            objectName: "diagnosticTab"
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.top: logStatistic.bottom
            anchors.topMargin: 18
            height: 45

            LogTab {
                objectName: "activityTab"
                selected: root.logEvent.isActivity
                //% "Activity Logs"
                label: qsTrId("activity_logs_u")
                onClicked: root.showLog(true)
            }
            LogTab {
                objectName: "abnormalTab"
                selected: !root.logEvent.isActivity
                //% "Abnormal Logs"
                label: qsTrId("abnormal_logs_u")
                onClicked: root.showLog(false)
            }
        }

        DiagnosticTable {
            id: diagnosticTable
            objectName: "diagnosticTable"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.top: diagnosticTab.bottom
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 26
            logEvent: root.logEvent
        }
    }

    SaveFileDialog {
        id: pdfSaveDialog
        objectName: "pdfSaveDialog"
        //% "Export Diagnostic Report"
        title: qsTrId("export_diagnostic_report_u")
        nameFilters: ["PDF files (*.pdf)"]
        onAccepted: root.exportPdf(selectedFile)
    }

    // Qt 6.4 has no typographic line metrics: statistics texts are centred on their own boxes.
    component StatisticLabel: AppText {
        objectName: "statisticLabel"
        Layout.alignment: Qt.AlignVCenter
        font.pixelSize: 20
        lineHeightMode: Text.FixedHeight
    }

    component StatisticValue: AppText {
        objectName: "statisticValue"
        Layout.alignment: Qt.AlignVCenter
        Layout.fillWidth: true
        Layout.topMargin: 3
        skipLangCheck: true
        font.pixelSize: 20
        font.weight: 275
        lineHeightMode: Text.FixedHeight
    }

    // One of the two log tabs: round at the top, standing on the table's header.
    component LogTab: TopRoundedRectangle {
        id: tab
        property bool selected: false
        property string label: ""
        signal clicked()

        width: 195
        height: 45
        color: Theme.panelDarker
        opacity: selected ? 1 : 0.7

        AppText {
            objectName: "tabLabel"
            anchors.centerIn: parent
            text: tab.label
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: tab.clicked()
        }
    }
}
