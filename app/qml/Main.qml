import QtCore
import QtQuick
import QtQuick.Controls
import Quorvantine

// The one window: a fixed-size frame around a 1440-wide design surface scaled to fit. The
// startup page shows until a power bank connects; then the sidebar and the chosen page.
ApplicationWindow {
    id: root

    // The sizes come from start-up as root-context properties, which the linter cannot see.
    // qmllint disable unqualified
    readonly property int fixedWindowWidth: typeof initialWindowWidth !== "undefined" ? initialWindowWidth
                                                                                      : Theme.designWidth
    readonly property int fixedWindowHeight: typeof initialWindowHeight !== "undefined" ? initialWindowHeight
                                                                                        : Theme.designHeight
    // qmllint enable unqualified
    readonly property bool appConnected: HidAutoConnect.connected
    property string appTitle: ""
    property int currentPage: 1
    property int cachedBrightness: 0
    property int cachedScreenTimeout: 0
    readonly property real designScale: Math.min(width / Theme.designWidth, height / Theme.designHeight)
    readonly property string realTitle: appConnected ? appTitle : "Be Ready for Today."

    width: fixedWindowWidth
    minimumWidth: fixedWindowWidth
    maximumWidth: fixedWindowWidth
    height: fixedWindowHeight
    minimumHeight: fixedWindowHeight
    maximumHeight: fixedWindowHeight
    visible: true
    title: "Quorvantine"
    color: Theme.pageBackground
    flags: Theme.isMacOs ? Qt.Window : (Qt.Window | Qt.FramelessWindowHint)

    function requestDeviceState() {
        HidServiceApi.requestAppTitle()
        HidServiceApi.requestDeviceSettings()
    }

    Component.onCompleted: {
        if (appConnected)
            requestDeviceState()
    }

    Connections {
        target: HidServiceApi

        function onAppTitle(value: string) { root.appTitle = value }
        function onBrightness(value: int) { root.cachedBrightness = value }
        function onScreenTimeout(value: int) { root.cachedScreenTimeout = value }
    }

    Connections {
        target: HidAutoConnect

        function onConnectedChanged() {
            if (HidAutoConnect.connected) {
                root.requestDeviceState()
            } else {
                root.cachedBrightness = 0
                root.cachedScreenTimeout = 0
            }
        }
    }

    Item {
        id: designSurface
        objectName: "designSurface"
        width: Theme.designWidth
        height: Theme.designHeight
        x: Math.round((root.width - Theme.designWidth * root.designScale) / 2)
        y: Math.round((root.height - Theme.designHeight * root.designScale) / 2)
        scale: root.designScale
        transformOrigin: Item.TopLeft

        MouseArea {
            id: dragRegion
            objectName: "dragRegion"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 108
            visible: !Theme.isMacOs
            enabled: !Theme.isMacOs
            acceptedButtons: Qt.LeftButton
            onPressed: mouse => {
                if (mouse.x < windowControls.x - 16 && root.visibility !== Window.FullScreen
                        && root.visibility !== Window.Maximized)
                    root.startSystemMove()
            }
        }

        WindowControls {
            id: windowControls
            objectName: "windowControls"
            anchors.right: parent.right
            anchors.rightMargin: 5
            anchors.top: parent.top
            anchors.topMargin: 10
            z: 100
            visible: !Theme.isMacOs
            onMinimizeRequested: root.showMinimized()
            onCloseRequested: root.close()
        }

        Sidebar {
            id: sidebar
            objectName: "sidebar"
            anchors.left: parent.left
            anchors.leftMargin: Theme.pageMargin
            anchors.top: parent.top
            anchors.topMargin: 120 - Theme.nativeTitleBarHeight
            anchors.bottom: parent.bottom
            width: Theme.sidebarWidth
            visible: root.appConnected
            currentIndex: root.currentPage
            onNavigate: index => root.currentPage = index
        }

        Loader {
            id: pageArea
            objectName: "pageArea"
            anchors.left: parent.left
            anchors.leftMargin: root.appConnected ? Theme.sidebarWidth + 60 : 0
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 120 - Theme.nativeTitleBarHeight
            anchors.bottom: parent.bottom
            sourceComponent: !root.appConnected ? startupPage
                           : root.currentPage === 1 ? powerPage
                           : root.currentPage === 2 ? healthPage
                           : root.currentPage === 3 ? settingsPage
                           : diagnosticsPage
        }

        Image {
            id: homeTitle
            objectName: "homeTitle"
            anchors.left: parent.left
            anchors.leftMargin: 60
            anchors.top: parent.top
            anchors.topMargin: 52 - Theme.nativeTitleBarHeight
            width: 136
            height: 38
            fillMode: Image.Stretch
            source: "assets/home_title.svg"
        }

        AppText {
            objectName: "deviceTitle"
            anchors.right: parent.right
            anchors.rightMargin: root.appConnected ? 100 : 72
            anchors.top: parent.top
            anchors.topMargin: 65.1 - Theme.nativeTitleBarHeight
            text: root.realTitle
            font.pixelSize: Theme.fontMedium
            font.weight: root.appConnected ? 275 : 400
            visible: root.realTitle !== ""
            skipLangCheck: true
        }

        SaveFileDialog {
            id: logSaveDialog
            objectName: "logSaveDialog"
            //% "Export Log"
            title: qsTrId("export_log_u")
            nameFilters: ["Log files (*.log *.txt)", "All files (*)"]

            function exportLog(path) {
                PdfExporter.exportLog(path)
            }

            onAccepted: exportLog(selectedFile)
        }

        MouseArea {
            id: exportGesture
            objectName: "exportGesture"
            property int exportLogClickCount: 0

            anchors.left: homeTitle.left
            anchors.right: homeTitle.right
            anchors.top: homeTitle.top
            anchors.bottom: homeTitle.bottom
            enabled: root.currentPage === 4
            onPressed: {
                exportLogClickCount += 1
                if (exportLogClickCount < 10)
                    return
                exportLogClickCount = 0
                const documents = StandardPaths.writableLocation(StandardPaths.DocumentsLocation)
                logSaveDialog.openAt(documents + "/" + Theme.defaultFileName("app_log") + "_" + APP_VERSION_UNDER)
            }
        }
    }

    Component { id: startupPage; StartupPage { objectName: "startupPage" } }
    Component { id: powerPage; PowerPage { objectName: "powerPage" } }
    Component { id: healthPage; HealthPage { objectName: "healthPage" } }
    Component {
        id: settingsPage
        SettingsPage {
            objectName: "settingsPage"
            // qmllint disable unqualified
            initialBrightness: root.cachedBrightness
            initialScreenTimeout: root.cachedScreenTimeout
            // qmllint enable unqualified
        }
    }
    Component { id: diagnosticsPage; DiagnosticsPage { objectName: "diagnosticsPage" } }
}
