import QtQuick
import Quorvantine

// Minimise and close buttons for the frameless window; the window acts on the signals.
Item {
    id: root

    signal minimizeRequested()
    signal closeRequested()

    width: 86
    height: 34

    Row {
        anchors.fill: parent
        spacing: 8

        Rectangle {
            id: minimizeButton
            objectName: "minimizeButton"
            width: 34
            height: 34
            radius: 6
            border.width: 1
            color: minimizeArea.containsMouse ? Theme.panel : "transparent"
            border.color: minimizeArea.containsMouse ? Theme.disabled : "transparent"

            AppText {
                id: minimizeGlyph
                objectName: "minimizeGlyph"
                anchors.centerIn: parent
                text: "\u2013"
                font.pixelSize: 22
                font.bold: true
                color: Theme.mutedText
            }

            MouseArea {
                id: minimizeArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.minimizeRequested()
            }
        }

        Rectangle {
            id: closeButton
            objectName: "closeButton"
            width: 34
            height: 34
            radius: 6
            border.width: 1
            color: closeArea.containsMouse ? "#3A2424" : "transparent"
            border.color: closeArea.containsMouse ? "#6F3A3A" : "transparent"

            AppText {
                id: closeGlyph
                objectName: "closeGlyph"
                anchors.centerIn: parent
                text: "\u00D7"
                font.pixelSize: 22
                font.bold: true
                color: closeArea.containsMouse ? Theme.white : Theme.mutedText
            }

            MouseArea {
                id: closeArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.closeRequested()
            }
        }
    }
}
