import QtQuick
import QtTest
import Quorvantine

// The stepped slider on the Settings page's scale: 400 wide, from 1 to 400, so a pointer x px
// from the left stands for 1 + 399 * x / 400.
TestCase {
    id: testCase
    name: "AppSlider"
    visible: true
    width: 700
    height: 200
    when: windowShown

    readonly property var brightnessScope: [80, 202.25, 391.77]
    readonly property var timeoutScope: [28.18, 82.57, 164.47, 280.34, 395.05]

    // On a blue ground, 100 px in from the left so that drags can leave it on either side.
    Component {
        id: sliderComponent
        Rectangle {
            readonly property alias slider: slider
            width: 700
            height: 100
            color: "#0000FF"
            AppSlider {
                id: slider
                x: 100
                y: 20
                width: 400
                from: 1
                to: 400
                value: 1
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {
            signalName: "selected"
        }
    }

    function createSlider(properties) {
        const holder = createTemporaryObject(sliderComponent, testCase)
        verify(holder)
        for (const key in properties)
            holder.slider[key] = properties[key]
        return holder.slider
    }

    function spyOn(slider) {
        const spy = createTemporaryObject(spyComponent, testCase, { target: slider })
        verify(spy)
        return spy
    }

    function reports(spy) {
        const values = []
        for (let i = 0; i < spy.count; ++i)
            values.push(spy.signalArguments[i][0])
        return values
    }

    // A press reports the scope point nearest to the pointer, wherever the slider's value is.
    function test_press_data() {
        const b = brightnessScope, t = timeoutScope
        return [
            { tag: "brightness at 0", scope: b, x: 0, expected: 80 },
            { tag: "brightness at 100", scope: b, x: 100, expected: 80 },
            { tag: "brightness at 200", scope: b, x: 200, expected: 202.25 },
            { tag: "brightness at 300", scope: b, x: 300, expected: 391.77 },
            { tag: "brightness at the last pixel", scope: b, x: 399, expected: 391.77 },
            { tag: "timeout at 0", scope: t, x: 0, expected: 28.18 },
            { tag: "timeout at 100", scope: t, x: 100, expected: 82.57 },
            { tag: "timeout at 200", scope: t, x: 200, expected: 164.47 },
            { tag: "timeout at 300", scope: t, x: 300, expected: 280.34 },
            { tag: "timeout at the last pixel", scope: t, x: 399, expected: 395.05 },
            { tag: "empty scope reports the raw value", scope: [], x: 200, expected: 200.5 },
            { tag: "empty scope at the left end", scope: [], x: 0, expected: 1 }
        ]
    }

    function test_press(data) {
        const slider = createSlider({ scopeRange: data.scope, value: 202.25 })
        const spy = spyOn(slider)
        mousePress(slider, data.x, 30)
        compare(reports(spy), [data.expected])
        verify(slider.pressed)
        mouseRelease(slider, data.x, 30)
        compare(spy.count, 1, "nothing on release")
        verify(!slider.pressed)
        compare(slider.value, 202.25, "the slider leaves its value to its user")
    }

    // Where one step gives way to the next, and which of two equally near points wins.
    function test_switchPoints_data() {
        const b = brightnessScope
        return [
            { tag: "below the first switch", scope: b, raw: 141.12, expected: 80 },
            { tag: "on the first switch", scope: b, raw: 141.125, expected: 80 },
            { tag: "above the first switch", scope: b, raw: 141.13, expected: 202.25 },
            { tag: "on the second switch", scope: b, raw: 297.01, expected: 202.25 },
            { tag: "above the second switch", scope: b, raw: 297.02, expected: 391.77 },
            { tag: "a tie goes to the first listed", scope: [20, 10], raw: 15, expected: 20 },
            { tag: "unsorted scope", scope: [300, 10, 150], raw: 140, expected: 150 },
            { tag: "below every point", scope: b, raw: -50, expected: 80 }
        ]
    }

    function test_switchPoints(data) {
        const slider = createSlider({ scopeRange: data.scope })
        compare(slider.nearestScopeValue(data.raw), data.expected)
    }

    // The x of a switch, as the pointer reaches it: the raw value there is 1 + 399 * x / 400.
    function test_switchPointsUnderThePointer() {
        const slider = createSlider({ scopeRange: brightnessScope })
        compare(slider.valueFromX(140.4), 80)
        compare(slider.valueFromX(140.6), 202.25)
        compare(slider.valueFromX(296.7), 202.25)
        compare(slider.valueFromX(296.8), 391.77)
        compare(slider.valueFromX(-20), 80)
        compare(slider.valueFromX(420), 391.77)
    }

    // The fill end is 400 * position, at least 18; the bar stops 8.68 short of it and the
    // handle stands 4.5 before it, so 4.18 always separates them.
    function test_drawnPlaces_data() {
        return [
            { tag: "first brightness step", value: 80, handle: 74.70, bar: 70.52 },
            { tag: "second brightness step", value: 202.25, handle: 197.25, bar: 193.07 },
            { tag: "third brightness step", value: 391.77, handle: 387.25, bar: 383.07 },
            { tag: "right end", value: 400, handle: 395.5, bar: 391.32 },
            { tag: "past the right end", value: 1000, handle: 395.5, bar: 391.32 },
            { tag: "left end", value: 1, handle: 13.5, bar: 9.32 },
            { tag: "no step (0)", value: 0, handle: 13.5, bar: 9.32 },
            { tag: "just above the floor", value: 20, handle: 14.55, bar: 10.37 }
        ]
    }

    function test_drawnPlaces(data) {
        const slider = createSlider({ value: data.value })
        const seek = findChild(slider, "seek")
        const bar = findChild(slider, "progressBar")
        fuzzyCompare(seek.x, data.handle, 0.005)
        fuzzyCompare(bar.width, data.bar, 0.005)
        fuzzyCompare(seek.x - bar.width, 4.18, 1e-9)
        compare([seek.width, seek.height, seek.radius], [4.5, 60, 2.25])
        compare(seek.y, 0)
        const track = findChild(slider, "sliderTrack")
        compare([track.x, track.y, track.width, track.height], [0, 10, 400, 40])
        compare(bar.height, 40)
        compare(slider.height, 60)
    }

    // A drag reports on every move, repeats included, and clamps to the ends once the pointer
    // has left the slider; the release reports nothing.
    function test_drag_data() {
        return [
            { tag: "leaves to the right", moves: [250, 280, 420, 520], expected: [202.25, 202.25, 202.25, 391.77, 391.77] },
            { tag: "leaves to the left", moves: [150, 50, -10, -90], expected: [202.25, 202.25, 80, 80, 80] },
            { tag: "within one step", moves: [201, 203, 205], expected: [202.25, 202.25, 202.25, 202.25] },
            { tag: "no scope: past either end is that end", scope: [], moves: [520, -90, 0],
              expected: [200.5, 400, 1, 1] }
        ]
    }

    function test_drag(data) {
        const slider = createSlider({ scopeRange: data.scope !== undefined ? data.scope : brightnessScope })
        const spy = spyOn(slider)
        mousePress(slider, 200, 30)
        for (const x of data.moves)
            mouseMove(slider, x, 30, -1, Qt.LeftButton)
        verify(slider.pressed)
        compare(reports(spy), data.expected)
        const last = data.moves[data.moves.length - 1]
        mouseRelease(slider, last, 30)
        compare(spy.count, data.expected.length, "nothing on release")
        mouseMove(slider, 200, 30)
        compare(spy.count, data.expected.length, "nothing on hover")
        compare(slider.value, 1)
    }

    // A slider without range: every place is the start, and the pointer reports `from`.
    function test_emptyRange() {
        const slider = createSlider({ from: 7, to: 7, value: 7 })
        compare(slider.position, 0)
        fuzzyCompare(findChild(slider, "seek").x, 13.5, 1e-9)
        fuzzyCompare(findChild(slider, "progressBar").width, 9.32, 1e-9)
        const spy = spyOn(slider)
        mouseClick(slider, 300, 30)
        compare(reports(spy), [7])
    }

    // Not slidable: track and bar stay, the handle goes, and the pointer is ignored.
    function test_notSlidable() {
        const slider = createSlider({ scopeRange: brightnessScope, value: 202.25, slidable: false })
        const spy = spyOn(slider)
        mousePress(slider, 300, 30)
        mouseMove(slider, 350, 30, -1, Qt.LeftButton)
        mouseRelease(slider, 350, 30)
        compare(spy.count, 0)
        verify(!slider.pressed)
        verify(!findChild(slider, "seek").visible)
        verify(findChild(slider, "sliderTrack").visible)
        verify(findChild(slider, "progressBar").visible)
    }

    // Only the right mouse button: nothing.
    function test_otherButtons() {
        const slider = createSlider({ scopeRange: brightnessScope })
        const spy = spyOn(slider)
        mouseClick(slider, 300, 30, Qt.RightButton)
        compare(spy.count, 0)
    }

    function isGround(pixel) {
        return pixel.b > 0.9 && pixel.r < 0.1 && pixel.g < 0.1
    }

    // The bar fades from the progress colour at 0x4D to the full colour over its own length;
    // its left corners follow the track's radius, its right ones are square.
    function test_barLook() {
        const slider = createSlider({ value: 202.25, trackRadius: 8, progressColor: "#00C839",
                                      backgroundColor: "#0000FF" })
        compare(slider.progressGradient.stops[0].color, Qt.rgba(0, 0xC8 / 255, 0x39 / 255, 0x4d / 255))
        verify(Qt.colorEqual(slider.progressGradient.stops[1].color, "#00C839"))

        const holder = slider.parent
        waitForRendering(slider)
        const image = grabImage(holder)
        const left = slider.x, top = slider.y + 10, bottom = slider.y + 49
        const barEnd = slider.x + 193 // the bar is 193.07 wide
        verify(isGround(image.pixel(left, top)), "top left corner of the bar is round")
        verify(isGround(image.pixel(left, bottom)), "bottom left corner of the bar is round")
        verify(!isGround(image.pixel(left + 8, top + 20)), "bar drawn at its left end")
        verify(!isGround(image.pixel(barEnd - 1, top)), "top right corner of the bar is square")
        verify(!isGround(image.pixel(barEnd - 1, bottom)), "bottom right corner of the bar is square")
        verify(isGround(image.pixel(barEnd + 2, top + 20)), "a gap before the handle")
        const fade = image.pixel(left + 8, top + 20)
        const full = image.pixel(barEnd - 1, top + 20)
        verify(full.g > 0.7 && full.b < 0.35, "opaque green at the bar's end: " + full)
        verify(fade.b > 0.5, "the blue ground shows through the bar's faded start: " + fade)
        verify(!isGround(image.pixel(slider.x + 198, slider.y)), "the handle reaches the top")
    }
}
