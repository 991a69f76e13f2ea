import QtQuick
import QtTest
import Quorvantine

// The startup page's ring animation at the moments that define it, on a clock this test moves.
TestCase {
    id: testCase
    name: "StartupPage"
    // TestCase is invisible by default, and the offscreen screen is 800 x 800: a smaller page
    // keeps every ring on screen.
    visible: true
    width: 600
    height: 500
    when: windowShown

    Component {
        id: pageComponent
        StartupPage {
            width: 600
            height: 500
        }
    }

    // Centre-line radii of rings 0 (outermost) to 3.
    readonly property var radii: [89.34, 77.34, 65.34, 53.34]
    readonly property var colours: ["#009647", "#00C839", "#64DD00", "#A0DD00"]

    property bool startedEn

    function initTestCase() {
        startedEn = I18n.isEn
        animationClock.install()
    }

    function cleanupTestCase() {
        animationClock.uninstall()
        if (I18n.isEn !== startedEn)
            I18n.toggleLanguage()
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // A fresh page whose animations have started, at animation time 0.
    function createPage() {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        // The canvas paints only once the window's scene graph has reached it.
        tryVerify(function() { return canvasOf(page).available })
        // Starting an animation takes a few queued calls; the clock must not move before.
        for (let i = 0; i < 5; ++i)
            wait(0)
        animationClock.advanceBy(0)
        return page
    }

    // The page as shown once the canvas has painted its current state: with the clock stopped
    // no frame comes by on its own to carry a repaint through.
    function grabPainted(page) {
        const canvas = canvasOf(page)
        const spy = createTemporaryObject(spyComponent, testCase, { target: canvas, signalName: "painted" })
        canvas.requestPaint()
        spy.wait()
        return grabImage(page)
    }

    function canvasOf(page) {
        const canvas = findChild(page, "coilCanvas")
        verify(canvas)
        return canvas
    }

    // Point on ring `ring` at `degrees` (canvas convention: 0 right, clockwise), in page coordinates.
    function ringPoint(page, ring, degrees) {
        const canvas = canvasOf(page)
        const centre = canvas.mapToItem(page, canvas.width / 2, canvas.height / 2)
        const radians = degrees * Math.PI / 180
        return Qt.point(Math.round(centre.x + radii[ring] * Math.cos(radians)),
                        Math.round(centre.y + radii[ring] * Math.sin(radians)))
    }

    function isDrawn(image, page, ring, degrees) {
        const p = ringPoint(page, ring, degrees)
        return Qt.colorEqual(image.pixel(p.x, p.y), colours[ring])
    }

    function isBackground(image, page, ring, degrees) {
        const p = ringPoint(page, ring, degrees)
        return Qt.colorEqual(image.pixel(p.x, p.y), Theme.pageBackground)
    }

    function arcLength(canvas, ring) {
        const angles = canvas.arcAngles(ring)
        return angles[1] - angles[0]
    }

    // Intro: invisible and folded at first, half unfolded at half opacity, then complete
    // without any rotation yet.
    function test_intro_data() {
        return [
            { tag: "first frame", at: 0, opacity: 0, length: 0 },
            { tag: "500 ms", at: 500, opacity: 0.5, length: 135 },
            { tag: "1000 ms", at: 1000, opacity: 1, length: 270 }
        ]
    }

    function test_intro(data) {
        const page = createPage()
        const canvas = canvasOf(page)
        animationClock.advanceBy(data.at)
        fuzzyCompare(canvas.opacity, data.opacity, 1e-9)
        for (let ring = 0; ring < 4; ++ring)
            fuzzyCompare(arcLength(canvas, ring), data.length, 1e-9)
        compare(canvas.offset, 0)
        if (data.at === 0) {
            const image = grabPainted(page)
            for (let ring = 0; ring < 4; ++ring) {
                for (let degrees = 0; degrees < 360; degrees += 45)
                    verify(isBackground(image, page, ring, degrees), "ring " + ring + " at " + degrees)
            }
        }
    }

    // The sweep: after the 1 s intro, a turn out and back in 6 s with cubic in-out easing;
    // rings 0 and 2 turn clockwise, rings 1 and 3 the other way.
    function test_sweep_data() {
        return [
            { tag: "rest at 1000 ms", at: 1000, offset: 0 },
            { tag: "quarter way out at 1750 ms", at: 1750, offset: 22.5 },
            { tag: "halfway out at 2500 ms", at: 2500, offset: 180 },
            { tag: "three quarters out at 3250 ms", at: 3250, offset: 337.5 },
            { tag: "full turn at 4000 ms", at: 4000, offset: 360 },
            { tag: "halfway back at 5500 ms", at: 5500, offset: 180 },
            { tag: "back at 7000 ms", at: 7000, offset: 0 },
            { tag: "second cycle at 8500 ms", at: 8500, offset: 180 }
        ]
    }

    function test_sweep(data) {
        const page = createPage()
        const canvas = canvasOf(page)
        animationClock.advanceBy(data.at)
        fuzzyCompare(canvas.offset, data.offset, 1e-6)
        compare(canvas.opacity, 1)
        compare(canvas.spanAngle, 0)

        // At rest rings 0 and 2 have their gap at the top (270°), rings 1 and 3 at the bottom (90°).
        const image = grabPainted(page)
        for (let ring = 0; ring < 4; ++ring) {
            const gap = ring % 2 === 0 ? 270 + data.offset : 90 - data.offset
            verify(isBackground(image, page, ring, gap), "gap of ring " + ring)
            verify(isDrawn(image, page, ring, gap + 180), "arc of ring " + ring)
        }
    }

    // Which points along the rings' centre lines are painted, every 5°: the picture as far as
    // anti-aliasing allows (a turned arc differs from the resting one in its last bits).
    function paintedPattern(page) {
        const image = grabPainted(page)
        let pattern = ""
        for (let ring = 0; ring < 4; ++ring) {
            for (let degrees = 0; degrees < 360; degrees += 5)
                pattern += isDrawn(image, page, ring, degrees) ? "#" : (isBackground(image, page, ring, degrees) ? "." : "?")
            pattern += "|"
        }
        return pattern
    }

    // A turn, and a turn back, leave the picture as at rest.
    function test_fullTurnRedrawsTheRestingPicture() {
        const page = createPage()
        animationClock.advanceBy(1000)
        const rest = paintedPattern(page)
        verify(rest.indexOf(".") >= 0 && rest.indexOf("#") >= 0, rest)
        animationClock.advanceBy(3000)
        compare(paintedPattern(page), rest, "after one turn")
        animationClock.advanceBy(3000)
        compare(paintedPattern(page), rest, "after the way back")
    }

    // Ring geometry stays 186.68 px whatever size the element is given, centred in it; the
    // page places it 20 px above its centre with the prompt 26 px below it.
    function test_layout() {
        const page = createPage()
        const canvas = canvasOf(page)
        const rings = canvas.parent
        compare(rings.width, 190)
        compare(rings.height, 190)
        fuzzyCompare(canvas.width, 186.68, 1e-9)
        fuzzyCompare(canvas.height, 186.68, 1e-9)
        const centre = canvas.mapToItem(page, canvas.width / 2, canvas.height / 2)
        fuzzyCompare(centre.x, page.width / 2, 1e-6)
        fuzzyCompare(centre.y, page.height / 2 - 20, 1e-6)

        const prompt = findPrompt(page)
        fuzzyCompare(prompt.y, rings.y + rings.height + 26, 1e-6)
        fuzzyCompare(prompt.x + prompt.width / 2, page.width / 2, 1e-6)
        compare(prompt.font.pixelSize, Theme.fontMedium)
        compare(prompt.font.weight, 400)
        compare(prompt.font.family, "Suisse Int'l")
        verify(Qt.colorEqual(prompt.color, Theme.white))
    }

    function findPrompt(page) {
        for (let i = 0; i < page.children.length; ++i) {
            if (page.children[i].text !== undefined)
                return page.children[i]
        }
        fail("no prompt on the page")
    }

    // The prompt follows the language without the page being rebuilt.
    function test_promptFollowsTheLanguage() {
        const page = createPage()
        const prompt = findPrompt(page)
        for (let i = 0; i < 2; ++i) {
            compare(prompt.text, I18n.isEn ? "Please connect device via USB-C." : "请将设备通过USB-C插入进行连接")
            I18n.toggleLanguage()
        }
    }
}
