import QtQuick
import QtTest
import Quorvantine

TestCase {
    id: testCase
    name: "WindowControls"
    visible: true // TestCase is invisible by default, and so would be the controls
    width: 200
    height: 100
    when: windowShown

    Component {
        id: controlsComponent
        WindowControls {
            x: 20
            y: 20
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function createControls() {
        const controls = createTemporaryObject(controlsComponent, testCase)
        verify(controls)
        return controls
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function test_layout() {
        const controls = createControls()
        compare(controls.width, 86)
        compare(controls.height, 34)
        const minimize = findChild(controls, "minimizeButton")
        const close = findChild(controls, "closeButton")
        compare([minimize.x, minimize.width, minimize.height, minimize.radius], [0, 34, 34, 6])
        compare([close.x, close.width, close.height, close.radius], [42, 34, 34, 6])
        compare(findChild(controls, "minimizeGlyph").text, "\u2013")
        compare(findChild(controls, "closeGlyph").text, "\u00D7")
    }

    // Each button lights up only while the pointer is over it.
    function test_hover_data() {
        return [
            { tag: "outside", x: 80, y: 17,
              minimize: ["transparent", "transparent", "#9A9A9A"],
              close: ["transparent", "transparent", "#9A9A9A"] },
            { tag: "over minimise", x: 17, y: 17,
              minimize: ["#323232", "#5B5B5B", "#9A9A9A"],
              close: ["transparent", "transparent", "#9A9A9A"] },
            { tag: "over close", x: 59, y: 17,
              minimize: ["transparent", "transparent", "#9A9A9A"],
              close: ["#3A2424", "#6F3A3A", "#FFFFFF"] },
            { tag: "in the gap", x: 38, y: 17,
              minimize: ["transparent", "transparent", "#9A9A9A"],
              close: ["transparent", "transparent", "#9A9A9A"] }
        ]
    }

    function test_hover(data) {
        const controls = createControls()
        mouseMove(controls, 17, 17) // start hovered, so that leaving is covered too
        mouseMove(controls, data.x, data.y)
        const expectLook = function(button, glyph, look) {
            const item = findChild(controls, button)
            verify(Qt.colorEqual(item.color, look[0]), button + " fill " + item.color)
            verify(Qt.colorEqual(item.border.color, look[1]), button + " border " + item.border.color)
            compare(item.border.width, 1)
            const text = findChild(controls, glyph)
            verify(Qt.colorEqual(text.color, look[2]), glyph + " " + text.color)
        }
        expectLook("minimizeButton", "minimizeGlyph", data.minimize)
        expectLook("closeButton", "closeGlyph", data.close)
    }

    // A click asks for exactly one thing; the margin right of the close button asks for nothing.
    function test_click_data() {
        return [
            { tag: "minimise", x: 17, minimize: 1, close: 0 },
            { tag: "close", x: 59, minimize: 0, close: 1 },
            { tag: "between", x: 38, minimize: 0, close: 0 },
            { tag: "right margin", x: 81, minimize: 0, close: 0 }
        ]
    }

    function test_click(data) {
        const controls = createControls()
        const minimizeSpy = spyOn(controls, "minimizeRequested")
        const closeSpy = spyOn(controls, "closeRequested")
        mouseClick(controls, data.x, 17)
        compare(minimizeSpy.count, data.minimize)
        compare(closeSpy.count, data.close)
    }
}
