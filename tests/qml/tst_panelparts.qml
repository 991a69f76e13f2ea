import QtQuick
import QtTest
import Quorvantine
import "qrc:/qt/qml/Quorvantine/app/qml/components/CornerMask.js" as CornerMask

// What the pages' panels share: the head bar and the masks that round a clipped list's corners.
TestCase {
    id: testCase
    name: "PanelParts"
    visible: true
    width: 400
    height: 200
    when: windowShown

    // Red masks on blue ground: what is not painted shows blue.
    Component {
        id: maskComponent
        Rectangle {
            property alias corner: canvas.corner
            readonly property alias canvas: canvas
            width: Theme.panelRadius
            height: Theme.panelRadius
            color: "#0000FF"
            Canvas {
                id: canvas
                property int corner
                anchors.fill: parent
                onPaint: CornerMask.paintCornerMask(this, corner, "#FF0000")
            }
        }
    }

    Component {
        id: barComponent
        Rectangle {
            width: 300
            height: 120
            color: "#0000FF"
            PanelTitleBar {
                accent: Theme.greenDark
                title: "Diagnostic Log"
            }
        }
    }

    function isMask(pixel) {
        return pixel.r > 0.9 && pixel.b < 0.1
    }

    function isGround(pixel) {
        return pixel.b > 0.9 && pixel.r < 0.1 && pixel.g < 0.1
    }

    // The painted part is the corner's own square outside the quarter circle: the outer corner
    // pixel is masked, the inner one and the middle are clear.
    function test_cornerMask_data() {
        const r = 16
        return [
            { tag: "top left", corner: 0, outer: [0, 0], inner: [r - 1, r - 1] },
            { tag: "top right", corner: 1, outer: [r - 1, 0], inner: [0, r - 1] },
            { tag: "bottom left", corner: 2, outer: [0, r - 1], inner: [r - 1, 0] },
            { tag: "bottom right", corner: 3, outer: [r - 1, r - 1], inner: [0, 0] }
        ]
    }

    function test_cornerMask(data) {
        const holder = createTemporaryObject(maskComponent, testCase, { corner: data.corner })
        verify(holder)
        tryVerify(() => holder.canvas.available)
        holder.canvas.requestPaint()
        waitForRendering(holder.canvas)
        const image = grabImage(holder)
        verify(isMask(image.pixel(data.outer[0], data.outer[1])), "outer corner masked")
        verify(isGround(image.pixel(data.inner[0], data.inner[1])), "inner corner clear")
        verify(isGround(image.pixel(8, 8)), "middle clear")
    }

    // 70 high across its parent, fading from the accent at 0x4D to the accent; only the top
    // corners are round.
    function test_titleBar() {
        const holder = createTemporaryObject(barComponent, testCase)
        verify(holder)
        const bar = holder.children[0]
        compare(bar.width, 300)
        compare(bar.height, 70)
        compare(findChild(bar, "titleText").text, "Diagnostic Log")
        compare(findChild(bar, "titleText").x, 26)
        const fill = findChild(bar, "titleBarFill")
        compare(fill.gradient.stops[0].color, Qt.rgba(0, 0x96 / 255, 0x47 / 255, 0x4d / 255))
        verify(Qt.colorEqual(fill.gradient.stops[1].color, Theme.greenDark))

        waitForRendering(bar)
        const image = grabImage(holder)
        verify(isGround(image.pixel(0, 0)), "top left corner is round")
        verify(isGround(image.pixel(299, 0)), "top right corner is round")
        verify(!isGround(image.pixel(0, 69)), "bottom left corner is square")
        verify(!isGround(image.pixel(299, 69)), "bottom right corner is square")
        verify(isGround(image.pixel(150, 75)), "nothing below the bar")
    }
}
