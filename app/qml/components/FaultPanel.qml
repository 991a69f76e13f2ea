import QtQuick
import QtQuick.Layouts
import Quorvantine

// Whether the power bank is in a safety protection and what that means for it. Normal: shield,
// green title and one sentence. Warning: triangle, orange title and a form of description,
// warning status and product status. Only `warning` picks the layout; the texts are shown as
// given.
Rectangle {
    id: root

    property string title: ""
    property string description: ""
    property string warningStatus: ""
    property string productStatus: ""
    property bool warning: false

    radius: Theme.panelRadius
    color: Theme.panelDark

    Image {
        id: warningIcon
        objectName: "warningIcon"
        x: 26
        y: 20
        visible: root.title !== ""
        source: root.warning ? "../assets/health_warning.svg" : "../assets/health_safety.svg"
    }

    Loader {
        id: content
        objectName: "faultContent"
        // The icon's width counts while it is hidden too, so the texts never move sideways.
        anchors.left: warningIcon.right
        anchors.leftMargin: 26
        anchors.top: parent.top
        anchors.topMargin: 34
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        sourceComponent: root.warning ? warningModule : normalModule
    }

    // Qt 6.4's qmllint does not see this file's ids from inside a Component (they are in scope
    // at run time) and calls every use of `root` below unqualified.
    // qmllint disable unqualified
    Component {
        id: normalModule

        Column {
            objectName: "normalModule"
            spacing: 25

            AppText {
                objectName: "faultTitle"
                width: parent.width
                text: root.title
                color: Theme.green
                font.pixelSize: Theme.fontLarge
                font.weight: 600
                elide: Text.ElideRight
            }
            AppText {
                objectName: "faultDescription"
                width: parent.width
                text: root.description
                font.pixelSize: Theme.fontMedium
                font.weight: 270
                wrapMode: Text.WordWrap
            }
        }
    }

    Component {
        id: warningModule

        Item {
            id: information
            objectName: "warningModule"

            readonly property real padding: 0
            readonly property int titleBottomSpacing: 20
            readonly property int labelValueSpacing: 12
            readonly property int rowSpacing: 10

            ColumnLayout {
                id: mainColumn
                objectName: "mainColumn"
                anchors.fill: parent
                anchors.margins: information.padding
                spacing: 0

                AppText {
                    objectName: "faultTitle"
                    Layout.fillWidth: true
                    text: root.title
                    color: "#FF6700"
                    font.pixelSize: Theme.fontLarge
                    font.weight: 600
                    elide: Text.ElideRight
                }

                Item {
                    Layout.preferredHeight: information.titleBottomSpacing
                }

                GridLayout {
                    id: formGrid
                    objectName: "formGrid"

                    // The three values start at one x, in either language.
                    readonly property real maxLabelWidth: Math.max(descriptionLabel.implicitWidth,
                                                                   warningLabel.implicitWidth,
                                                                   productLabel.implicitWidth)

                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: information.labelValueSpacing
                    rowSpacing: information.rowSpacing

                    AppText {
                        id: descriptionLabel
                        objectName: "descriptionLabel"
                        Layout.preferredWidth: formGrid.maxLabelWidth
                        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                        //% "Description"
                        text: qsTrId("description_u") + ":"
                        font.pixelSize: Theme.fontMedium
                        font.weight: 600
                    }
                    AppText {
                        objectName: "descriptionValue"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                        text: root.description
                        font.pixelSize: Theme.fontMedium
                        font.weight: 270
                        wrapMode: Text.WordWrap
                    }

                    AppText {
                        id: warningLabel
                        objectName: "warningStatusLabel"
                        Layout.preferredWidth: formGrid.maxLabelWidth
                        Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                        //% "Warning Status"
                        text: qsTrId("warn_status_u") + ":"
                        font.pixelSize: Theme.fontMedium
                        font.weight: 600
                    }
                    AppText {
                        objectName: "warningStatusValue"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                        text: root.warningStatus
                        font.pixelSize: Theme.fontMedium
                        font.weight: 270
                        elide: Text.ElideRight
                    }

                    AppText {
                        id: productLabel
                        objectName: "productStatusLabel"
                        Layout.preferredWidth: formGrid.maxLabelWidth
                        Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                        //% "Product Status"
                        text: qsTrId("product_status_u") + ":"
                        font.pixelSize: Theme.fontMedium
                        font.weight: 600
                    }
                    AppText {
                        objectName: "productStatusValue"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                        text: root.productStatus
                        font.pixelSize: Theme.fontMedium
                        font.weight: 270
                        elide: Text.ElideRight
                    }
                }

                // Takes the height left, so the title and the rows stay at the top.
                Item {
                    Layout.fillHeight: true
                }
            }
        }
    }
    // qmllint enable unqualified
}
