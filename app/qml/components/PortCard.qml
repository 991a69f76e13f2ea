import QtQuick
import QtQuick.Layouts
import Quorvantine

// One port of the power bank as a tile: a title bar with the port's name and connector, the
// direction of the power flow, the live values and the charging protocol. Everything arrives
// formatted from the Power page; the card only lays it out and picks its pictures.
Rectangle {
    id: root

    property string portName: ""
    property bool active: false
    property string watts: "0.0"
    property string volts: "0.0"
    property string current: "0.0"
    // Shown nowhere on the card; kept so that the page hands over the whole port.
    property string rating: "0"
    property string protocol: ""
    // Relative to this folder ("../assets/...") or absolute.
    property string plugin: ""
    property bool isInput: true
    // "#RRGGBB": the fade of the title bar is built from its text.
    property string headerColor: ""

    // Whole names only: a numbered "A1" or "W1" is an ordinary card.
    readonly property bool isNotAPort: portName !== "A"
    readonly property bool isWireless: portName === "W"

    readonly property bool validHeaderColor: /^#[0-9A-Fa-f]{6}$/.test(headerColor)

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    radius: Theme.panelRadius
    color: Theme.panel
    opacity: active ? 1.0 : 0.56

    // Only the top corners are round.
    TopRoundedRectangle {
        id: portTitle
        objectName: "portTitle"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 70
        fillName: "portTitleFill"
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0.0
                color: root.validHeaderColor ? "#4d" + root.headerColor.substring(1) : "transparent"
            }
            GradientStop {
                position: 1.0
                color: root.validHeaderColor ? root.headerColor : "transparent"
            }
        }

        AppText {
            objectName: "portName"
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: 3
            skipLangCheck: true
            text: root.portName
            font.pixelSize: Theme.fontLarge
            font.family: Theme.suisseIntlSemiBold.name
            font.weight: 600
        }

        Image {
            objectName: "connector"
            x: 80
            anchors.verticalCenter: parent.verticalCenter
            source: root.plugin
        }
    }

    // Icons on the left, values on the right; both columns have the same spacers and two rows
    // of equal height, so the flow row and the protocol row line up across them.
    ColumnLayout {
        id: iconColumn
        objectName: "iconColumn"
        x: 20
        width: 30
        anchors.top: portTitle.bottom
        anchors.bottom: parent.bottom

        Item {
            Layout.preferredHeight: 10
        }
        Item {
            objectName: "flowRowLeft"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 1

            Image {
                objectName: "directionIcon"
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 48
                visible: root.active
                source: root.isInput ? "../assets/power_input_small.svg" : "../assets/power_output_small.svg"
            }
        }
        Item {
            objectName: "protocolRowLeft"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 1

            Image {
                objectName: "protocolIcon"
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 58
                visible: root.isNotAPort && root.active
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
                source: !root.isWireless ? "../assets/power_cable.svg"
                                         : root.protocol === "Qi2" ? "../assets/protocol_qi2.png"
                                                                   : "../assets/protocol_qi.png"
            }
        }
        Item {
            Layout.preferredHeight: 10
        }
    }

    ColumnLayout {
        id: valueColumn
        objectName: "valueColumn"
        x: 80
        width: root.width - 80
        anchors.top: portTitle.bottom
        anchors.bottom: parent.bottom

        Item {
            Layout.preferredHeight: 10
        }
        Item {
            objectName: "flowRowRight"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 1

            Column {
                objectName: "values"
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                visible: root.active

                Row {
                    objectName: "powerLine"
                    AppText {
                        objectName: "watts"
                        skipLangCheck: true
                        text: root.watts
                        font.pixelSize: Theme.fontMedium
                        font.weight: 400
                    }
                    AppText {
                        skipLangCheck: true
                        text: " W"
                        font.pixelSize: Theme.fontMedium
                        font.family: Theme.suisseIntlThin.name
                        font.weight: 275
                    }
                }
                Row {
                    objectName: "electricLine"
                    AppText {
                        objectName: "volts"
                        skipLangCheck: true
                        text: root.volts
                        font.pixelSize: Theme.fontMedium
                        font.weight: 400
                    }
                    AppText {
                        skipLangCheck: true
                        text: " V"
                        font.pixelSize: Theme.fontMedium
                        font.family: Theme.suisseIntlThin.name
                        font.weight: 275
                    }
                    AppText {
                        skipLangCheck: true
                        text: " / "
                        font.pixelSize: Theme.fontMedium
                        font.weight: 400
                    }
                    AppText {
                        objectName: "current"
                        skipLangCheck: true
                        text: root.current
                        font.pixelSize: Theme.fontMedium
                        font.weight: 400
                    }
                    AppText {
                        skipLangCheck: true
                        text: " A"
                        font.pixelSize: Theme.fontMedium
                        font.family: Theme.suisseIntlThin.name
                        font.weight: 275
                    }
                }
            }
        }
        Item {
            objectName: "protocolRowRight"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 1

            AppText {
                objectName: "protocolText"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.isNotAPort && root.active
                skipLangCheck: true
                text: root.protocol
                font.pixelSize: Theme.fontMedium
                font.weight: 400
            }
        }
        Item {
            Layout.preferredHeight: 10
        }
    }
}
