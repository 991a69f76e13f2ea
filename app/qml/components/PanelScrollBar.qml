import QtQuick
import QtQuick.Controls
import Quorvantine

// The vertical scroll bar of the lists in the panels: 18 wide and always active, a track in
// the list frame's colour, round on the right only, and a handle round all round.
ScrollBar {
    width: 18
    active: true

    // Qt 6.4 has no per-corner radii: a rectangle rounded all round, wider than the track,
    // reaches past its clipped left edge.
    background: Item {
        clip: true
        Rectangle {
            x: -Theme.panelRadius
            width: parent.width + Theme.panelRadius
            height: parent.height
            radius: Theme.panelRadius
            color: Theme.panelDark
        }
    }
    contentItem: Rectangle {
        radius: Theme.panelRadius
        color: Theme.sidebar
    }
}
