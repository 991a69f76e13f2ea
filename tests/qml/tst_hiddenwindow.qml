import QtQuick
import QtTest
import Quorvantine

// Nobody sees a minimised or hidden window: every looping animation of the pages waits while
// the window is so, and goes on from where it stood once it shows again. Each case runs the same
// page in two windows created together on a clock this test moves: one is minimised or hidden
// for a while, the other stays on screen as the measure of where the first should stand.
TestCase {
    id: testCase
    name: "HiddenWindow"
    when: windowShown

    Component {
        id: windowComponent
        Window {
            width: 1280
            height: 960
            visible: true
        }
    }

    Component {
        id: startupPage
        StartupPage {
            anchors.fill: parent
        }
    }
    Component {
        id: powerPage
        // Pass-through: both direction arrows fade.
        PowerPage {
            anchors.fill: parent
            hasInput: true
            hasOutput: true
            soc: 60
        }
    }
    Component {
        id: healthPage
        HealthPage {
            anchors.fill: parent
        }
    }

    // One endless animation for the whole run: while no animation runs, Qt stops the clock, and
    // its first step after it starts again carries real time.
    Item {
        id: clockKeeper
        NumberAnimation on x {
            id: keeping
            running: false
            loops: Animation.Infinite
            from: 0
            to: 1
            duration: 1000
        }
    }

    function initTestCase() {
        animationClock.install()
        // The first step after an install carries the real time since the last frame.
        animationClock.advanceBy(0)
        keeping.start()
    }

    // Hiding a window whose animations have ended, or never began, is no cause for a warning.
    function init() {
        failOnWarning(/./)
    }

    function cleanupTestCase() {
        keeping.stop()
        animationClock.uninstall()
    }

    // Frame-sized steps: looping animations are not meant to be jumped across their ends.
    function advance(ms) {
        for (let t = 0; t < ms; t += 10)
            animationClock.advanceBy(Math.min(10, ms - t))
    }

    function openPage(component) {
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window)
        tryCompare(window, "visibility", Window.Windowed)
        const page = createTemporaryObject(component, window.contentItem)
        verify(page)
        return { window: window, page: page }
    }

    function putAway(window, minimise) {
        if (minimise)
            window.showMinimized()
        else
            window.hide()
        tryCompare(window, "visibility", minimise ? Window.Minimized : Window.Hidden)
        settle()
    }

    function bringBack(window, minimise) {
        if (minimise)
            window.showNormal()
        else
            window.show()
        tryCompare(window, "visibility", Window.Windowed)
        settle()
    }

    function animated(page, name) {
        const item = findChild(page, name)
        verify(item, name)
        return item
    }

    function test_animationsWait_data() {
        const cases = [
            { tag: "rings", page: startupPage, item: "coilCanvas", property: "offset", at: 1700 },
            { tag: "rings while unfolding", page: startupPage, item: "coilCanvas", property: "spanAngle", at: 300 },
            { tag: "rings while fading in", page: startupPage, item: "coilCanvas", property: "opacity", at: 300 },
            { tag: "battery waves", page: powerPage, item: "batteryWave", property: "wavePhase", at: 700 },
            { tag: "direction arrows", page: powerPage, item: "fadingArrow", property: "opacity", at: 700 },
            { tag: "heart", page: healthPage, item: "heart", property: "scale", at: 100 },
            { tag: "cycle ring", page: healthPage, item: "cycleRing", property: "rotation", at: 700 }
        ]
        const rows = []
        for (const c of cases) {
            rows.push(Object.assign({}, c, { tag: c.tag + ", minimised", minimise: true }))
            rows.push(Object.assign({}, c, { tag: c.tag + ", hidden", minimise: false }))
        }
        return rows
    }

    // Starting an animation, or going on with one, takes a few queued calls; the clock must not
    // move before.
    function settle() {
        for (let i = 0; i < 5; ++i)
            wait(0)
        animationClock.advanceBy(0)
    }

    function test_animationsWait(data) {
        const away = openPage(data.page)
        const shown = openPage(data.page)
        settle()
        const item = animated(away.page, data.item)
        const measure = animated(shown.page, data.item)

        advance(data.at)
        compare(item[data.property], measure[data.property])
        const where = item[data.property]
        putAway(away.window, data.minimise)
        advance(100)
        const expected = measure[data.property] // where the away page should stand 100 ms after it shows
        verify(expected !== where, "the measure moved")
        advance(600)
        compare(item[data.property], where)

        bringBack(away.window, data.minimise)
        advance(100)
        fuzzyCompare(item[data.property], expected, 1e-9)
    }

    // A page made while the window is away (a device that connects meanwhile) starts its
    // animations only once the window shows.
    function test_openedWhileAway_data() {
        return test_animationsWait_data()
    }

    function test_openedWhileAway(data) {
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window)
        tryCompare(window, "visibility", Window.Windowed)
        putAway(window, data.minimise)
        const away = createTemporaryObject(data.page, window.contentItem)
        verify(away)
        settle()
        advance(700)

        bringBack(window, data.minimise)
        const shown = openPage(data.page)
        settle()
        const item = animated(away, data.item)
        const measure = animated(shown.page, data.item)
        for (const step of [0, data.at, 100]) {
            advance(step)
            fuzzyCompare(item[data.property], measure[data.property], 1e-9)
        }
    }
}
