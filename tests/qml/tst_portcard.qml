import QtQuick
import QtTest
import Quorvantine

TestCase {
    id: testCase
    name: "PortCard"
    visible: true // TestCase is invisible by default, and so would be the card
    width: 300
    height: 300
    when: windowShown

    Component {
        id: cardComponent
        PortCard {
            width: 280
            height: 280
        }
    }

    function createCard(properties) {
        const card = createTemporaryObject(cardComponent, testCase, properties)
        verify(card)
        return card
    }

    function part(card, name) {
        const item = findChild(card, name)
        verify(item, name)
        return item
    }

    function fileOf(image) {
        const source = String(image.source)
        return source.substring(source.lastIndexOf("/") + 1)
    }

    // Visible on screen: the item and every ancestor up to the card.
    function shown(card, name) {
        for (let item = part(card, name); item && item !== card; item = item.parent) {
            if (!item.visible)
                return false
        }
        return true
    }

    // The texts of one line of values, joined as they read.
    function lineText(card, name) {
        const line = part(card, name)
        let text = ""
        for (let i = 0; i < line.children.length; ++i)
            text += line.children[i].text
        return text
    }

    // What each state shows. direction and protocolIcon name the picture, "" when hidden.
    function test_displayStates_data() {
        const live = { active: true, watts: "12.5", volts: "9.0", current: "1.4", protocol: "PD3.0" }
        function card(extra) { return Object.assign({}, live, extra) }
        return [
            { tag: "idle, values set", props: card({ portName: "C1", active: false, isInput: false }),
              opacity: 0.56, direction: "", values: false, protocolIcon: "", protocolText: false },
            { tag: "idle A", props: card({ portName: "A", active: false }),
              opacity: 0.56, direction: "", values: false, protocolIcon: "", protocolText: false },
            { tag: "input C", props: card({ portName: "C", isInput: true }),
              opacity: 1, direction: "power_input_small.svg", values: true,
              protocolIcon: "power_cable.svg", protocolText: true },
            { tag: "output C2", props: card({ portName: "C2", isInput: false }),
              opacity: 1, direction: "power_output_small.svg", values: true,
              protocolIcon: "power_cable.svg", protocolText: true },
            { tag: "A: no protocol", props: card({ portName: "A", isInput: false }),
              opacity: 1, direction: "power_output_small.svg", values: true, protocolIcon: "", protocolText: false },
            { tag: "A2 is an ordinary card", props: card({ portName: "A2", isInput: false }),
              opacity: 1, direction: "power_output_small.svg", values: true,
              protocolIcon: "power_cable.svg", protocolText: true },
            { tag: "AC", props: card({ portName: "AC", isInput: false }),
              opacity: 1, direction: "power_output_small.svg", values: true,
              protocolIcon: "power_cable.svg", protocolText: true },
            { tag: "W Qi2", props: card({ portName: "W", isInput: false, protocol: "Qi2" }),
              opacity: 1, direction: "power_output_small.svg", values: true,
              protocolIcon: "protocol_qi2.png", protocolText: true },
            { tag: "W Qi", props: card({ portName: "W", isInput: false, protocol: "Qi" }),
              opacity: 1, direction: "power_output_small.svg", values: true,
              protocolIcon: "protocol_qi.png", protocolText: true },
            { tag: "W Qi2.3", props: card({ portName: "W", isInput: false, protocol: "Qi2.3" }),
              opacity: 1, direction: "power_output_small.svg", values: true,
              protocolIcon: "protocol_qi.png", protocolText: true },
            { tag: "W Qi2.4", props: card({ portName: "W", isInput: false, protocol: "Qi2.4" }),
              opacity: 1, direction: "power_output_small.svg", values: true,
              protocolIcon: "protocol_qi.png", protocolText: true },
            { tag: "W qi2 in other case", props: card({ portName: "W", isInput: false, protocol: "qi2" }),
              opacity: 1, direction: "power_output_small.svg", values: true,
              protocolIcon: "protocol_qi.png", protocolText: true },
            { tag: "W N/A", props: card({ portName: "W", isInput: true, protocol: "N/A" }),
              opacity: 1, direction: "power_input_small.svg", values: true,
              protocolIcon: "protocol_qi.png", protocolText: true },
            { tag: "W1 is an ordinary card", props: card({ portName: "W1", isInput: false, protocol: "Qi2" }),
              opacity: 1, direction: "power_output_small.svg", values: true,
              protocolIcon: "power_cable.svg", protocolText: true }
        ]
    }

    function test_displayStates(data) {
        const card = createCard(Object.assign({ plugin: "../assets/power_c.svg", headerColor: "#64DD00" },
                                              data.props))
        compare(card.opacity, data.opacity)
        // The title bar shows in every state.
        verify(shown(card, "portName"))
        compare(part(card, "portName").text, data.props.portName)
        verify(shown(card, "connector"))
        compare(part(card, "connector").status, Image.Ready)

        compare(shown(card, "directionIcon"), data.direction !== "")
        if (data.direction !== "") {
            compare(fileOf(part(card, "directionIcon")), data.direction)
            compare(part(card, "directionIcon").status, Image.Ready)
        }
        compare(shown(card, "values"), data.values)
        compare(shown(card, "protocolIcon"), data.protocolIcon !== "")
        if (data.protocolIcon !== "") {
            compare(fileOf(part(card, "protocolIcon")), data.protocolIcon)
            compare(part(card, "protocolIcon").status, Image.Ready)
        }
        compare(shown(card, "protocolText"), data.protocolText)
        if (data.protocolText)
            compare(part(card, "protocolText").text, data.props.protocol)
    }

    // The values read as one line each, units with their blanks, in both languages.
    function test_valueLines_data() {
        return [
            { tag: "live", watts: "12.5", volts: "9.0", current: "1.4",
              power: "12.5 W", electric: "9.0 V / 1.4 A" },
            { tag: "zero", watts: "0.0", volts: "0.0", current: "0.0",
              power: "0.0 W", electric: "0.0 V / 0.0 A" }
        ]
    }

    function test_valueLines(data) {
        const started = I18n.isEn
        for (let pass = 0; pass < 2; ++pass) {
            const card = createCard({ portName: "C", active: true, watts: data.watts, volts: data.volts,
                                      current: data.current })
            compare(lineText(card, "powerLine"), data.power)
            compare(lineText(card, "electricLine"), data.electric)
            I18n.toggleLanguage()
        }
        compare(I18n.isEn, started)
    }

    // The connector picture is whatever it is given, at its own size; none without a URL.
    function test_connector_data() {
        return [
            { tag: "USB-C", plugin: "../assets/power_c.svg", width: 71, height: 24 },
            { tag: "USB-A", plugin: "../assets/power_a.svg", width: 76, height: 30 },
            { tag: "wireless", plugin: "../assets/power_w.svg", width: 33, height: 33 },
            { tag: "none", plugin: "", width: 0, height: 0 }
        ]
    }

    function test_connector(data) {
        const card = createCard({ portName: "C", active: true, plugin: data.plugin })
        const connector = part(card, "connector")
        if (data.plugin !== "")
            tryCompare(connector, "status", Image.Ready)
        compare(connector.width, data.width)
        compare(connector.height, data.height)
        compare(connector.x, 80)
        // Anchored centres land on whole pixels.
        fuzzyCompare(connector.y, (70 - data.height) / 2, 0.5)
    }

    // The bar fades from 30 % of the header colour over the card to the opaque colour, with
    // round top corners and square bottom ones; below it lies the plain card.
    function test_titleBar_data() {
        return [
            { tag: "lime", header: "#64DD00", rgb: [0x64, 0xDD, 0x00] },
            { tag: "green", header: "#00C739", rgb: [0x00, 0xC7, 0x39] },
            { tag: "dark green", header: "#009546", rgb: [0x00, 0x95, 0x46] }
        ]
    }

    function test_titleBar(data) {
        const card = createCard({ portName: "C", active: true, headerColor: data.header })
        waitForRendering(card)
        const image = grabImage(card)
        const panel = 0x32
        function near(x, y, expected, what) {
            const pixel = image.pixel(x, y)
            const got = [pixel.r * 255, pixel.g * 255, pixel.b * 255]
            for (let i = 0; i < 3; ++i)
                verify(Math.abs(got[i] - expected[i]) <= 6, what + ": " + got + " not near " + expected)
        }
        const faded = data.rgb.map(c => c * 0x4d / 255 + panel * (1 - 0x4d / 255))
        near(1, 35, faded, "left edge")
        near(278, 35, data.rgb, "right edge")
        near(278, 69, data.rgb, "square bottom-right corner")
        near(1, 69, faded, "square bottom-left corner")
        near(140, 75, [panel, panel, panel], "card below the bar")
        // The rounded corner leaves the window's own colour at the very corner.
        verify(image.pixel(0, 0).a < 0.5 || !Qt.colorEqual(image.pixel(0, 0), image.pixel(278, 35)),
               "round top-left corner")
        verify(!Qt.colorEqual(image.pixel(279, 0), image.pixel(278, 35)), "round top-right corner")
    }

    // The flow row and the protocol row line up across both columns; the icons and texts sit
    // where the layout puts them.
    function test_layout() {
        const card = createCard({ portName: "C1", active: true, isInput: false, watts: "1.0", volts: "5.0",
                                  current: "0.2", protocol: "PD3.0", plugin: "../assets/power_c.svg",
                                  headerColor: "#64DD00" })
        function box(name) {
            const item = part(card, name)
            const at = item.mapToItem(card, 0, 0)
            return { x: at.x, y: at.y, width: item.width, height: item.height, centre: at.y + item.height / 2 }
        }
        const flowLeft = box("flowRowLeft"), flowRight = box("flowRowRight")
        const protoLeft = box("protocolRowLeft"), protoRight = box("protocolRowRight")
        compare(flowLeft.y, flowRight.y)
        compare(flowLeft.height, flowRight.height)
        compare(protoLeft.y, protoRight.y)
        fuzzyCompare(protoLeft.height, flowLeft.height, 1) // an odd height splits into whole pixels
        verify(flowLeft.y >= 80 && protoLeft.y + protoLeft.height <= 270, "rows between the spacers")

        // Anchored centres land on whole pixels.
        compare(box("portName").x, 20)
        fuzzyCompare(box("portName").centre, 35 + 3, 1)
        compare(box("directionIcon").x, 20)
        compare(box("directionIcon").width, 28)
        fuzzyCompare(box("directionIcon").centre, flowLeft.centre, 1)
        compare(box("values").x, 80)
        fuzzyCompare(box("values").centre, flowLeft.centre, 1)
        compare(box("protocolIcon").x, 20)
        fuzzyCompare(box("protocolIcon").centre, protoLeft.centre, 1)
        compare(box("protocolText").x, 80)
        fuzzyCompare(box("protocolText").centre, protoLeft.centre, 1)
    }

    // Left alone, a card is idle: dimmed with an empty name and none of its "0.0" texts.
    function test_initialCardIsIdle() {
        const card = createCard({})
        compare(card.active, false)
        compare(card.opacity, 0.56)
        compare(part(card, "portName").text, "")
        verify(!shown(card, "values"))
        verify(!shown(card, "directionIcon"))
        verify(!shown(card, "protocolText"))
    }
}
