import QtQuick
import Quorvantine

// A rectangle whose top corners only are round by Theme.panelRadius. Qt 6.4 has no per-corner
// radii: a rectangle rounded all round, taller than this item, is cut off at its bottom edge.
// Children go on top of the fill.
Item {
    property alias color: fill.color
    property alias gradient: fill.gradient
    // Names the fill for tests that look at its colours.
    property alias fillName: fill.objectName

    clip: true

    Rectangle {
        id: fill
        width: parent.width
        height: parent.height + Theme.panelRadius
        radius: Theme.panelRadius
    }
}
