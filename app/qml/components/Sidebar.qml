import QtQuick
import Quorvantine

// Page tabs and the language switch. Also the application's one poll of the device's current
// event, which marks the Health tab while the device reports an abnormal event.
Item {
    id: root

    // 1 Power, 2 Health, 3 Settings, 4 Diagnostics; the main window owns the choice.
    property int currentIndex: 1
    property bool warnEvent: false

    signal navigate(int index)

    readonly property var tabs: [
        { index: 1, icon: "../assets/tab_power.svg", selectedIcon: "../assets/tab_power_select.svg" },
        { index: 2, icon: "../assets/tab_health.svg", selectedIcon: "../assets/tab_health_select.svg",
          dotIcon: "../assets/tab_health_dot.svg", selectedDotIcon: "../assets/tab_health_select_dot.svg" },
        { index: 3, icon: "../assets/tab_settings.svg", selectedIcon: "../assets/tab_settings_select.svg" },
        { index: 4, icon: "../assets/tab_diagnostics.svg", selectedIcon: "../assets/tab_diagnostics_select.svg" }
    ]

    Timer {
        id: currentEventPoll
        interval: 1000
        repeat: true
        triggeredOnStart: false
        running: HidAutoConnect.connected
        onTriggered: HidServiceApi.requestCellCurrentEvent()
    }

    Connections {
        target: HidServiceApi

        function onCurrentEvent(type: int, info: int) {
            const isWarn = type === 1
            if (root.warnEvent !== isWarn)
                root.warnEvent = isWarn
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }

    Rectangle {
        id: body
        anchors.fill: parent
        anchors.bottomMargin: Theme.pageMargin
        radius: Theme.panelRadius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: "#282828" }
            GradientStop { position: 1.0; color: "#323232" }
        }

        Column {
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right

            Repeater {
                model: root.tabs
                // Cells report clicks through their own signal: a delegate with required
                // properties is linted as its own scope, where calls on `root` are flagged.
                onItemAdded: (index, item) => item.activated.connect(root.navigate)

                Rectangle {
                    id: cell
                    required property var modelData
                    readonly property bool selected: modelData.index === root.currentIndex
                    readonly property bool dotted: modelData.index === 2 && root.warnEvent

                    signal activated(int index)

                    objectName: "tab" + modelData.index
                    width: 100
                    height: 100
                    radius: Theme.panelRadius
                    color: modelData.index === root.currentIndex ? "#434343" : "transparent"

                    Image {
                        objectName: "icon"
                        anchors.centerIn: parent
                        source: cell.dotted ? (cell.selected ? cell.modelData.selectedDotIcon : cell.modelData.dotIcon)
                                            : (cell.selected ? cell.modelData.selectedIcon : cell.modelData.icon)
                    }

                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: cell.activated(cell.modelData.index)
                    }
                }
            }
        }

        Column {
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottomMargin: 20
            spacing: 4

            AppText {
                id: englishButton
                objectName: "englishButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "EN"
                font.pixelSize: 20
                font.weight: 400
                color: I18n.isEn ? Theme.white : Theme.black

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (!I18n.isEn)
                            I18n.toggleLanguage()
                    }
                }
            }

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 3
                color: Theme.black
            }

            AppText {
                id: chineseButton
                objectName: "chineseButton"
                anchors.horizontalCenter: parent.horizontalCenter
                // Only while the sidebar shows: before a device connects it is hidden, and this
                // label would be the one text of an English window to load the system's CJK font,
                // which costs memory and start-up time.
                text: root.visible ? "中文" : ""
                font.weight: 400
                font.pixelSize: 20
                color: I18n.isEn ? Theme.black : Theme.white

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (I18n.isEn)
                            I18n.toggleLanguage()
                    }
                }
            }
        }
    }
}
