import QtQuick

// A horizontal slider of a few fixed steps: a flat track, a fading bar from its left end and a
// thin handle just past the bar. A press or a drag reports the allowed value nearest to the
// pointer through selected(); the slider never moves by itself: its user answers by setting
// value, and only then do the bar and the handle follow.
Item {
    id: root

    required property real from
    required property real to
    required property real value

    readonly property real trackHeight: 40
    property real trackRadius: 0
    property color backgroundColor: "#33009647"
    property color progressColor: "#009647"
    property color seekColor: "#009647"
    readonly property real seekWidth: 4.5
    readonly property real seekHeight: 60
    // Both relative to the fill end: the handle stands on it, the bar stops a gap short of it.
    readonly property real seekOffset: -seekWidth
    property real progressEndOffset: -seekWidth - 4.18
    property bool slidable: true
    // The allowed values, in any order; empty reports the value under the pointer as it is.
    property var scopeRange: []

    property Gradient progressGradient: Gradient {
        orientation: Gradient.Horizontal
        // The fading end is the same colour at alpha 0x4D, written as text.
        GradientStop { position: 0.0; color: "#4d" + root.progressColor.toString().substring(1) }
        GradientStop { position: 1.0; color: root.progressColor }
    }
    property Gradient backgroundGradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0.0; color: root.backgroundColor }
        GradientStop { position: 1.0; color: root.backgroundColor }
    }

    readonly property bool pressed: sliderMouseArea.pressed
    readonly property real position: normalizedPosition(value)

    // Where the bar ends and the handle stands. The floor keeps both clear of the left end.
    readonly property real fillEnd: Math.max(18, sliderTrack.width * position)

    signal selected(var changeValue)

    function clamp(value, minValue, maxValue) {
        return Math.max(minValue, Math.min(maxValue, value))
    }

    function normalizedPosition(currentValue) {
        if (to === from)
            return 0
        return clamp((currentValue - from) / (to - from), 0, 1)
    }

    // The first of equally near values wins, so the order of scopeRange settles ties.
    function nearestScopeValue(rawValue) {
        if (!Array.isArray(scopeRange) || scopeRange.length === 0)
            return rawValue
        let nearest = scopeRange[0]
        let distance = Math.abs(rawValue - nearest)
        for (let i = 1; i < scopeRange.length; ++i) {
            const d = Math.abs(rawValue - scopeRange[i])
            if (d < distance) {
                nearest = scopeRange[i]
                distance = d
            }
        }
        return nearest
    }

    // Positions past either end of the track count as that end.
    function valueFromX(mouseX) {
        const trackWidth = sliderTrack.width
        const ratio = trackWidth > 0 ? clamp((mouseX - sliderTrack.x) / trackWidth, 0, 1) : 0
        return nearestScopeValue(from + ratio * (to - from))
    }

    width: parent ? parent.width : 220
    height: seekHeight
    implicitHeight: seekHeight

    Rectangle {
        id: sliderTrack
        objectName: "sliderTrack"
        x: 0
        width: root.width
        height: root.trackHeight
        anchors.verticalCenter: parent.verticalCenter
        radius: root.trackRadius
        gradient: root.backgroundGradient

        // Only the left corners of the bar are round, and Qt 6.4 has no per-corner radii: the
        // bar is drawn twice at its full length, so the gradient spans it whole, once rounded
        // and cut to its leftmost trackRadius, once square and cut to the rest.
        Item {
            id: progressBar
            objectName: "progressBar"
            readonly property real roundPart: Math.min(root.trackRadius, width)
            width: Math.max(0, root.fillEnd + root.progressEndOffset)
            height: parent.height

            Item {
                width: progressBar.roundPart
                height: parent.height
                clip: true
                Rectangle {
                    width: progressBar.width
                    height: progressBar.height
                    radius: root.trackRadius
                    gradient: root.progressGradient
                }
            }
            Item {
                x: progressBar.roundPart
                width: progressBar.width - progressBar.roundPart
                height: parent.height
                clip: true
                Rectangle {
                    x: -progressBar.roundPart
                    width: progressBar.width
                    height: progressBar.height
                    gradient: root.progressGradient
                }
            }
        }
    }

    Rectangle {
        id: seek
        objectName: "seek"
        x: root.fillEnd + root.seekOffset
        width: root.seekWidth
        height: root.seekHeight
        anchors.verticalCenter: sliderTrack.verticalCenter
        radius: root.seekWidth / 2
        color: root.seekColor
        visible: root.slidable
    }

    MouseArea {
        id: sliderMouseArea
        objectName: "sliderMouseArea"
        anchors.fill: parent
        enabled: root.slidable
        acceptedButtons: Qt.LeftButton
        // Every press and every move while held reports, repeats included; release reports
        // nothing. Without hover, moves arrive only while the button is down.
        onPressed: mouse => root.selected(root.valueFromX(mouse.x))
        onPositionChanged: mouse => root.selected(root.valueFromX(mouse.x))
    }
}
