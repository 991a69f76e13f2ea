import QtQuick
import Quorvantine

// Four concentric arcs that unfold, fade in, then turn back and forth in opposite directions
// while the application waits for a device.
Item {
    id: coilLoading

    readonly property real size: 186.68

    width: size
    height: size

    Canvas {
        id: coilCanvas
        objectName: "coilCanvas"

        // Ring 0 is the outermost. The colours are the theme's four greens, kept here so that the
        // animation depends on QtQuick alone.
        property var layerColors: ["#009647", "#00C839", "#64DD00", "#A0DD00"]
        // true: gap at the top, turning clockwise; false: gap at the bottom, turning anticlockwise.
        property var gapDirections: [true, false, true, false]
        property int lineWidth: 8
        property int spacing: 4
        property real arcAngle: 270
        // Both start at 0 and are driven by the animations below (a value source and an
        // initial value on one property do not mix).
        // Degrees taken off each end of every arc while unfolding.
        property real spanAngle
        // Rotation in degrees: added for rings with their gap at the top, subtracted otherwise.
        property real offset
        // Nobody sees a minimised or hidden window: its animations wait, and go on from there
        // once it shows again.
        readonly property bool onScreen: Theme.windowShows(Window.visibility)

        // Start and end of ring `index` in degrees, clockwise from the right (y points down).
        function arcAngles(index: int): var {
            if (gapDirections[index])
                return [-45 + spanAngle + offset, arcAngle - 45 - spanAngle + offset]
            return [135 + spanAngle - offset, 135 + arcAngle - spanAngle - offset]
        }

        function ringRadius(index: int): real {
            return coilLoading.size / 2 - lineWidth / 2 - index * (lineWidth + spacing)
        }

        width: coilLoading.size
        height: coilLoading.size
        anchors.centerIn: parent
        // Opacity starts at 0 through the fade-in, which begins as the element is created.

        onSpanAngleChanged: requestPaint()
        onOffsetChanged: requestPaint()

        onPaint: {
            const ctx = getContext("2d")
            ctx.clearRect(0, 0, width, height)
            const centre = coilLoading.size / 2
            for (let i = 0; i < 4; ++i) {
                const angles = arcAngles(i)
                ctx.lineWidth = lineWidth
                ctx.lineCap = "round"
                ctx.strokeStyle = layerColors[i]
                ctx.beginPath()
                ctx.arc(centre, centre, ringRadius(i), angles[0] * Math.PI / 180, angles[1] * Math.PI / 180, false)
                ctx.stroke()
            }
        }

        NumberAnimation on spanAngle {
            id: unfold
            paused: unfold.running && !coilCanvas.onScreen
            from: coilCanvas.arcAngle / 2
            to: 0
            duration: 1000
            easing.type: Easing.Linear
        }

        NumberAnimation on opacity {
            id: fadeIn
            paused: fadeIn.running && !coilCanvas.onScreen
            from: 0
            to: 1
            duration: 1000
            easing.type: Easing.Linear
        }

        SequentialAnimation on offset {
            id: sweep
            paused: sweep.running && !coilCanvas.onScreen
            PauseAnimation {
                duration: 1000
            }
            SequentialAnimation {
                loops: Animation.Infinite
                NumberAnimation {
                    from: 0
                    to: 360
                    duration: 3000
                    easing.type: Easing.InOutCubic
                }
                NumberAnimation {
                    from: 360
                    to: 0
                    duration: 3000
                    easing.type: Easing.InOutCubic
                }
            }
        }
    }
}
