import QtQuick
import Quorvantine

// The charging-cycle symbol: a dashed ring that turns half a turn clockwise in 10 s, rests 1 s
// and starts again from 0°, under motionless rails whose arrows point the way it turns.
Item {
    id: symbol

    // Nobody sees a minimised or hidden window: the ring waits, and turns on from there once it
    // shows again.
    readonly property bool onScreen: Theme.windowShows(Window.visibility)

    width: 145
    height: 136

    Image {
        id: ring
        objectName: "cycleRing"
        x: 5.80
        y: 6.25
        width: 123
        height: 123
        source: "../assets/circle_routing.svg"

        // Every pass starts at 0°: after the pause the ring jumps back from 180°.
        SequentialAnimation on rotation {
            id: turn
            loops: Animation.Infinite
            paused: turn.running && !symbol.onScreen
            NumberAnimation {
                from: 0
                to: 180
                duration: 10000
                easing.type: Easing.Linear
            }
            PauseAnimation {
                duration: 1000
            }
        }
    }

    Image {
        objectName: "cycleRails"
        anchors.fill: parent
        source: "../assets/circle_rails.svg"
    }
}
