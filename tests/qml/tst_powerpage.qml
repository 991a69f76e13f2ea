import QtQuick
import QtTest
import Quorvantine

// The Power page fed through its handlers, as the service's signals would feed it. No device is
// connected here: the page's own requests go nowhere.
TestCase {
    id: testCase
    name: "PowerPage"
    visible: true
    width: 800
    height: 800
    when: windowShown

    Component {
        id: pageComponent
        PowerPage {
            width: 1280
            height: 960
        }
    }

    function createPage() {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        return page
    }

    // A record as the service delivers it: [index, status, type, mV, mA, protocol, 0.1 W].
    function feed(page, records) {
        for (const r of records)
            page.onPortInfo(r[0], r[1], r[2], r[3], r[4], 250, r[5], r[6])
    }

    // The cards in reading order of the grid.
    function cards(page) {
        const flow = findChild(page, "cardFlow")
        verify(flow)
        waitForItemPolished(flow) // the flow places its cards when it is polished
        const found = []
        for (let i = 0; i < flow.children.length; ++i) {
            if (flow.children[i].objectName === "portCard")
                found.push(flow.children[i])
        }
        return found.sort((a, b) => a.y - b.y || a.x - b.x)
    }

    function names(page) {
        const byIndex = {}
        for (const key of Object.keys(page.inoutPorts))
            byIndex[key] = page.inoutPorts[key].name
        return byIndex
    }

    // Names are the tag, numbered by port index only while the tag repeats; the grid is in
    // name order as text, and the header colours follow the place in the grid.
    function test_namingAndOrder_data() {
        const c = 1, a = 2, w = 3, ac = 4
        const manyC = []
        for (let i = 0; i < 10; ++i)
            manyC.push([i, 2, c, 5000, 1000, 33, 50])
        return [
            { tag: "two C and an A", records: [[0, 2, c, 5000, 1000, 33, 50], [1, 2, c, 5000, 1000, 33, 50],
                                               [2, 0, a, 0, 0, 0, 0]],
              names: { 0: "C1", 1: "C2", 2: "A" }, order: ["A", "C1", "C2"] },
            { tag: "a lone C", records: [[0, 2, c, 5000, 1000, 33, 50]], names: { 0: "C" }, order: ["C"] },
            { tag: "a second C renames the first", records: [[0, 2, c, 5000, 1000, 33, 50],
                                                             [3, 0, c, 0, 0, 0, 0]],
              names: { 0: "C1", 3: "C2" }, order: ["C1", "C2"] },
            { tag: "numbered by index, not arrival", records: [[5, 0, c, 0, 0, 0, 0], [2, 0, c, 0, 0, 0, 0],
                                                               [0, 0, c, 0, 0, 0, 0]],
              names: { 0: "C1", 2: "C2", 5: "C3" }, order: ["C1", "C2", "C3"] },
            { tag: "ordered as text", records: manyC.concat([[10, 0, w, 0, 0, 0, 0], [11, 1, ac, 0, 0, 0, 0],
                                                            [12, 0, a, 0, 0, 0, 0]]),
              names: { 0: "C1", 9: "C10", 10: "W", 11: "AC", 12: "A" },
              order: ["A", "AC", "C1", "C10", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "W"] },
            { tag: "unknown types change nothing", records: [[0, 2, c, 5000, 1000, 33, 50], [0, 1, 0, 9000, 3000, 33, 50],
                                                             [0, 1, 5, 9000, 3000, 33, 50], [1, 1, 15, 1, 1, 1, 1]],
              names: { 0: "C" }, order: ["C"] }
        ]
    }

    function test_namingAndOrder(data) {
        const page = createPage()
        feed(page, data.records)
        const got = names(page)
        for (const index of Object.keys(data.names))
            compare(got[index], data.names[index], "name of port " + index)
        compare(Object.keys(got).length, data.order.length)
        compare(page.sortedIndexList.map(i => page.inoutPorts[i].name), data.order)

        const shown = cards(page)
        compare(shown.map(card => card.portName), data.order)
        const headers = ["#64DD00", "#00C739", "#009546"]
        for (let i = 0; i < shown.length; ++i)
            compare(shown[i].headerColor, headers[Math.min(i, 2)], "header of card " + i)
    }

    // One record's display values, formatted once from the raw numbers.
    function test_entryValues_data() {
        return [
            { tag: "5 V 3 A", mv: 5000, ma: 3000, power: 450, voltage: "5.0", current: "3.0", power1: "15.0",
              power2: "45.0" },
            { tag: "power from unrounded volts and amps", mv: 9000, ma: 2220, power: 650, voltage: "9.0",
              current: "2.2", power1: "20.0", power2: "65.0" },
            { tag: "nothing flowing", mv: 0, ma: 0, power: 0, voltage: "0.0", current: "0.0", power1: "0.0",
              power2: "0.0" }
        ]
    }

    function test_entryValues(data) {
        const page = createPage()
        feed(page, [[4, 2, 1, data.mv, data.ma, 33, data.power]])
        const entry = page.inoutPorts[4]
        compare(entry.voltage, data.voltage)
        compare(entry.current, data.current)
        compare(entry.power1, data.power1)
        compare(entry.power2, data.power2)
        compare(entry.protocol, "PD3.0")
        const card = cards(page)[0]
        compare([card.volts, card.current, card.watts, card.rating], [data.voltage, data.current, data.power1,
                                                                      data.power2])
    }

    // Totals over every stored port by status, from the one-decimal values, rounded half up;
    // the labels, rating rows and the direction indicator follow which flows are present.
    function test_totals_data() {
        return [
            { tag: "two outputs, 14.5 rounds up", records: [[0, 2, 1, 9000, 800, 33, 72], [1, 2, 2, 5000, 1460, 4, 73]],
              outputW: 15, outputWMax: 15, inputW: 0, inputWMax: 0, input: false, output: true,
              labels: ["outputLabel", "inputLabel", "outputRating"], indicator: "outputArrow" },
            { tag: "pass-through", records: [[0, 1, 1, 20000, 3000, 33, 650], [1, 2, 1, 9000, 2000, 33, 200]],
              outputW: 18, outputWMax: 20, inputW: 60, inputWMax: 65, input: true, output: true,
              labels: ["passThroughLabel"], indicator: "inputOutArrow" },
            { tag: "input only", records: [[0, 1, 1, 15000, 2000, 33, 300], [2, 0, 2, 0, 0, 0, 0]],
              outputW: 0, outputWMax: 0, inputW: 30, inputWMax: 30, input: true, output: false,
              labels: ["outputLabel", "inputLabel", "inputRating"], indicator: "inputArrow" },
            { tag: "idle and abnormal count nowhere", records: [[0, 0, 1, 5000, 1000, 33, 50],
                                                                [1, 3, 1, 5000, 1000, 33, 50]],
              outputW: 0, outputWMax: 0, inputW: 0, inputWMax: 0, input: false, output: false,
              labels: ["outputLabel", "inputLabel"], indicator: "" },
            { tag: "a port that changes is counted once", records: [[0, 2, 1, 5000, 1000, 33, 50],
                                                                    [0, 1, 1, 5000, 2000, 33, 100]],
              outputW: 0, outputWMax: 0, inputW: 10, inputWMax: 10, input: true, output: false,
              labels: ["outputLabel", "inputLabel", "inputRating"], indicator: "inputArrow" }
        ]
    }

    function test_totals(data) {
        const page = createPage()
        feed(page, data.records)
        compare([page.outputW, page.outputWMax, page.inputW, page.inputWMax],
                [data.outputW, data.outputWMax, data.inputW, data.inputWMax])
        compare(page.hasInput, data.input)
        compare(page.hasOutput, data.output)
        compare(findChild(page, "outputFigure").text, String(data.outputW))
        compare(findChild(page, "inputFigure").text, String(data.inputW))
        for (const name of ["passThroughLabel", "outputLabel", "inputLabel", "outputRating", "inputRating"])
            compare(findChild(page, name).visible, data.labels.indexOf(name) >= 0, name)

        const indicator = findChild(page, "allPowerW")
        compare(indicator.active, data.indicator !== "")
        if (data.indicator !== "")
            compare(indicator.item.objectName, data.indicator)
    }

    // Status 0 dims the card; any other status is active, and only 1 is an input.
    function test_cardFromStatusAndType_data() {
        return [
            { tag: "idle C", status: 0, type: 1, active: false, input: false, plugin: "power_c.svg" },
            { tag: "input C", status: 1, type: 1, active: true, input: true, plugin: "power_c.svg" },
            { tag: "output A", status: 2, type: 2, active: true, input: false, plugin: "power_a.svg" },
            { tag: "abnormal W", status: 3, type: 3, active: true, input: false, plugin: "power_w.svg" },
            { tag: "AC shows USB-C", status: 2, type: 4, active: true, input: false, plugin: "power_c.svg" }
        ]
    }

    function test_cardFromStatusAndType(data) {
        const page = createPage()
        feed(page, [[0, data.status, data.type, 5000, 1000, 54, 50]])
        const card = cards(page)[0]
        compare(card.active, data.active)
        compare(card.isInput, data.input)
        verify(card.plugin.endsWith("/" + data.plugin), card.plugin)
        const connector = findChild(card, "connector")
        compare(connector.status, Image.Ready)
    }

    // The fill has a floor and a ceiling; the figure shows the value as received.
    function test_batteryFill_data() {
        return [
            { tag: "empty", soc: 0, fill: 10 },
            { tag: "half", soc: 50, fill: 81.5 },
            { tag: "full", soc: 100, fill: 163 },
            { tag: "over full", soc: 120, fill: 163 }
        ]
    }

    function test_batteryFill(data) {
        const page = createPage()
        page.onSoc(data.soc)
        compare(findChild(page, "batteryWave").height, data.fill)
        compare(findChild(page, "socFigure").text, String(data.soc))
    }

    // A new page starts empty, whatever an earlier one showed.
    function test_startsEmpty() {
        const first = createPage()
        feed(first, [[0, 2, 1, 9000, 2000, 33, 180]])
        first.onSoc(80)
        first.destroy()
        const page = createPage()
        compare(page.sortedIndexList.length, 0)
        compare(cards(page).length, 0)
        compare([page.soc, page.outputW, page.inputW], [0, 0, 0])
        compare(findChild(page, "allPowerW").active, false)
        compare(findChild(page, "batteryWave").height, 10)
        verify(findChild(page, "outputLabel").visible)
        verify(findChild(page, "inputLabel").visible)
    }

    // Cards fill the flow row by row, 280 wide with 20 between them; rows below the visible area
    // are reached by scrolling.
    function test_flow() {
        const page = createPage()
        const records = []
        for (let i = 0; i < 12; ++i)
            records.push([i, 2, 1, 5000, 1000, 33, 50])
        feed(page, records)
        const shown = cards(page)
        compare(shown.length, 12)
        const perRow = Math.floor((findChild(page, "cardFlow").width + 20) / 300)
        for (let i = 0; i < shown.length; ++i) {
            compare(shown[i].x, (i % perRow) * 300, "x of card " + i)
            compare(shown[i].y, Math.floor(i / perRow) * 300, "y of card " + i)
            compare(shown[i].width, 280)
        }
        const scroll = findChild(page, "cardScroll")
        compare(scroll.height, 960 - 300 - 20 - 60)
        const flickable = scroll.contentItem
        tryCompare(flickable, "contentHeight", 3 * 300 - 20)
        flickable.contentY = flickable.contentHeight - flickable.height
        compare(shown[11].mapToItem(scroll, 0, 0).y + 280, scroll.height)
    }

    // Each indicator's fading arrows animate as soon as it is loaded; the bolt stays steady.
    function test_indicatorFades_data() {
        return [
            { tag: "output", statuses: [2], component: "outputArrow", fading: 1 },
            { tag: "input", statuses: [1], component: "inputArrow", fading: 1 },
            { tag: "pass-through", statuses: [2, 1], component: "inputOutArrow", fading: 2 }
        ]
    }

    function test_indicatorFades(data) {
        const page = createPage()
        feed(page, data.statuses.map((status, i) => [i, status, 1, 5000, 1000, 33, 50]))
        const column = findChild(page, "allPowerW").item
        compare(column.objectName, data.component)
        const fading = []
        for (let i = 0; i < column.children.length; ++i) {
            const image = column.children[i]
            compare(image.status, Image.Ready)
            if (image.objectName === "fadingArrow")
                fading.push(image)
            else
                compare(image.opacity, 1)
        }
        compare(fading.length, data.fading)
        // Starting from either end, each one passes through the middle on its way.
        const starts = fading.map(image => image.opacity)
        for (const start of starts)
            verify(start < 0.2 || start > 0.8, "starts at an end: " + start)
        tryVerify(() => fading.every((image, i) => Math.abs(image.opacity - starts[i]) > 0.5), 3000, "fades")
    }

    // Labels are translated on the open page at once; the figures are not text to translate.
    function test_languageSwitch() {
        const started = I18n.isEn
        const page = createPage()
        feed(page, [[0, 1, 1, 5000, 1000, 33, 50], [1, 2, 1, 5000, 1000, 33, 50]])
        const label = findChild(page, "passThroughLabel")
        const charge = findChild(page, "chargeLabel")
        const before = [label.text, charge.text]
        I18n.toggleLanguage()
        const after = [label.text, charge.text]
        I18n.toggleLanguage()
        compare(I18n.isEn, started)
        const english = I18n.isEn ? before : after
        const chinese = I18n.isEn ? after : before
        compare(english, ["Pass Through", "Charge Remaining"])
        compare(chinese, ["边充边放", "剩余电量"])
    }
}
