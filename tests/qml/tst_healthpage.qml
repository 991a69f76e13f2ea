import QtQuick
import QtQuick.Controls
import QtTest
import Quorvantine

// The Health page fed through its handlers, as the service's signals would feed it, and its two
// animations on a clock this test moves. No device is connected here: the page's own requests
// go nowhere.
TestCase {
    id: testCase
    name: "HealthPage"
    visible: true
    width: 1280
    height: 960
    when: windowShown

    Component {
        id: pageComponent
        HealthPage {
            width: 1280
            height: 960
        }
    }

    // While every running animation is a pause (and the page's timers are pauses too), Qt times
    // them with a timer of its own on real time instead of the animation clock: this one keeps
    // the clock in charge.
    Item {
        NumberAnimation on x {
            loops: Animation.Infinite
            from: 0
            to: 1
            duration: 1000
        }
    }

    property bool startedEn

    function initTestCase() {
        startedEn = I18n.isEn
    }

    function cleanupTestCase() {
        useEnglish(startedEn)
    }

    function cleanup() {
        animationClock.uninstall()
    }

    function useEnglish(english) {
        if (I18n.isEn !== english)
            I18n.toggleLanguage()
    }

    function createPage() {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        return page
    }

    function child(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function fileName(url) {
        const text = String(url)
        return text.substring(text.lastIndexOf("/") + 1)
    }

    function voltages(page) {
        const model = page.cellVoltageModel
        const values = []
        for (let i = 0; i < model.count; ++i)
            values.push(model.get(i).voltage)
        return values
    }

    function compareVoltages(page, expected) {
        const actual = voltages(page)
        compare(actual.length, 6)
        for (let i = 0; i < 6; ++i)
            fuzzyCompare(actual[i], expected[i], 1e-9, "row " + i + " of " + JSON.stringify(actual))
    }

    // The list's row delegates in cellIndex order.
    function rows(page) {
        const list = child(page, "cellVoltageList")
        list.forceLayout()
        const found = []
        for (let i = 0; i < 6; ++i) {
            const row = list.itemAtIndex(i)
            verify(row, "row " + i)
            compare(row.objectName, "cellRow")
            found.push(row)
        }
        return found
    }

    // A record as the service delivers it: [index, mV, mA, tenths of °C].
    function feed(page, records) {
        for (const r of records)
            page.onCellDetailInfo(r[0], r[1] || 0, r[2] || 0, r[3] || 0)
    }

    // Halves round up, °F comes from the unrounded °C, and the texts show the sign.
    function test_temperature_data() {
        return [
            { tag: "0", tempC: 0, c: 0, f: 32 },
            { tag: "2.5 °C rounds up", tempC: 25, c: 3, f: 37 },
            { tag: "-2.5 °C rounds up", tempC: -25, c: -2, f: 28 },
            { tag: "°F from -1.5, not -1", tempC: -15, c: -1, f: 29 },
            { tag: "°F from 25.5, not 26", tempC: 255, c: 26, f: 78 },
            { tag: "32.5 °C", tempC: 325, c: 33, f: 91 },
            { tag: "-0.04 °F is 0", tempC: -178, c: -18, f: 0 },
            { tag: "-40 both", tempC: -400, c: -40, f: -40 }
        ]
    }

    function test_temperature(data) {
        const page = createPage()
        feed(page, [[0, 4100, 1500, data.tempC]])
        compare(page.temperatureC, data.c)
        compare(page.temperatureF, data.f)
        compare(child(page, "temperatureC").text, data.c + "°")
        compare(child(page, "temperatureF").text, data.f + "°")
        // The pack's voltage and current are not a cell's.
        compareVoltages(page, [0, 0, 0, 0, 0, 0])
    }

    // One picture per band of °F; the first bound is exclusive, the others inclusive.
    function test_thermometer_data() {
        return [
            { tag: "-5", f: -5, picture: 1 }, { tag: "49", f: 49, picture: 1 },
            { tag: "50", f: 50, picture: 2 }, { tag: "60", f: 60, picture: 2 },
            { tag: "61", f: 61, picture: 3 }, { tag: "70", f: 70, picture: 3 },
            { tag: "71", f: 71, picture: 4 }, { tag: "80", f: 80, picture: 4 },
            { tag: "81", f: 81, picture: 5 }, { tag: "90", f: 90, picture: 5 },
            { tag: "91", f: 91, picture: 6 }, { tag: "200", f: 200, picture: 6 }
        ]
    }

    function test_thermometer(data) {
        const page = createPage()
        page.temperatureF = data.f
        const picture = child(page, "temperatureI")
        compare(fileName(picture.source), "thermometer_" + data.picture + ".svg")
        compare(picture.status, Image.Ready)
        compare(picture.sourceSize.width, data.picture === 6 ? 96 : 65)
        compare(picture.sourceSize.height, 140)
        compare(child(page, "temperatureF").text, data.f + "°")
    }

    // Rows 1 to 5 are cells 1 to 5 in volts, row 0 their sum over all five; the pack's record
    // and records past cell 5 change no row.
    function test_cellRecords_data() {
        return [
            { tag: "records 0 to 5 in one reply",
              records: [[0, 9999, 7000, 255], [1, 3700], [2, 3710], [3, 3720], [4, 3730], [5, 3740]],
              volts: [18.6, 3.7, 3.71, 3.72, 3.73, 3.74], c: 26 },
            { tag: "cell 3 alone", records: [[3, 3650]], volts: [3.65, 0, 0, 3.65, 0, 0], c: 0 },
            { tag: "then cells 1 and 2", records: [[3, 3650], [1, 3600], [2, 3610]],
              volts: [10.86, 3.6, 3.61, 3.65, 0, 0], c: 0 },
            { tag: "a cell again replaces its value", records: [[1, 3000], [2, 3100], [1, 3500]],
              volts: [6.6, 3.5, 3.1, 0, 0, 0], c: 0 },
            { tag: "index 6 and above ignored", records: [[6, 4000, 0, 500], [255, 4000, 0, 500], [1, 3000]],
              volts: [3, 3, 0, 0, 0, 0], c: 0 },
            { tag: "unrounded volts", records: [[5, 3705]], volts: [3.705, 0, 0, 0, 0, 3.705], c: 0 }
        ]
    }

    function test_cellRecords(data) {
        const page = createPage()
        feed(page, data.records)
        compareVoltages(page, data.volts)
        compare(page.temperatureC, data.c)
    }

    // Rows are cell numbers minus one; anything else is dropped.
    function test_updateCellVoltageOutOfRange() {
        const page = createPage()
        page.updateCellVoltage(4, 1.5)
        page.updateCellVoltage(-1, 9)
        page.updateCellVoltage(5, 9)
        compareVoltages(page, [1.5, 0, 0, 0, 0, 1.5])
        compare(page.cellVoltageModel.count, 6)
    }

    // The shown rows only grow with the cell count; from three rows on the list scrolls, with its
    // bar, 24 inside the panel's edge, down to the last row shown and no further.
    function test_rowsAndScrolling_data() {
        return [
            { tag: "no battery information", counts: [], maxIndex: 0, shown: 0, scrolling: false },
            { tag: "zero cells", counts: [0], maxIndex: 0, shown: 0, scrolling: false },
            { tag: "one cell", counts: [1], maxIndex: 2, shown: 2, scrolling: false },
            { tag: "two cells", counts: [2], maxIndex: 3, shown: 3, scrolling: true },
            { tag: "4 then 2", counts: [4, 2], maxIndex: 5, shown: 5, scrolling: true },
            { tag: "0 then 3", counts: [0, 3], maxIndex: 4, shown: 4, scrolling: true },
            { tag: "five cells", counts: [5], maxIndex: 6, shown: 6, scrolling: true },
            { tag: "nine cells", counts: [9], maxIndex: 10, shown: 6, scrolling: true }
        ]
    }

    function test_rowsAndScrolling(data) {
        const page = createPage()
        for (const count of data.counts)
            page.onBatteryInfo(count, 20000, 3850, 65, 500, 4200)
        compare(page.maxIndex, data.maxIndex)

        const shown = rows(page).map(row => row.visible)
        compare(shown, [0, 1, 2, 3, 4, 5].map(i => i < data.shown))
        // 40 high, 20 apart, and nothing below the last row shown: the list ends there.
        for (const row of rows(page).filter(row => row.visible)) {
            compare(row.y, row.cellIndex * 60, "row " + row.cellIndex)
            compare(child(row, "cellBar").height, 40)
        }
        const list = child(page, "cellVoltageList")
        compare(list.contentHeight, data.shown > 0 ? data.shown * 40 + (data.shown - 1) * 20 : 0)

        const bar = child(page, "cellScrollBar")
        compare(list.interactive, data.scrolling)
        compare(list.width, data.scrolling ? 520 : 544)
        compare(bar.visible, data.scrolling)
        compare(bar.policy, data.scrolling ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff)
        compare([bar.width, bar.height], [18, 160])

        // A drag moves the rows only while scrolling is on.
        mouseDrag(list, 200, 140, 0, -120)
        if (data.scrolling && data.shown > 3)
            tryVerify(() => list.contentY > 0)
        wait(50)
        if (!data.scrolling)
            compare(list.contentY, 0)
    }

    // Dragged past its first or its last row, the content stops there; and the list returns to
    // its top when scrolling ends.
    function test_scrollBounds() {
        const page = createPage()
        page.onBatteryInfo(5, 20000, 3850, 65, 500, 4200)
        const list = child(page, "cellVoltageList")
        rows(page)
        compare(list.contentHeight, 6 * 40 + 5 * 20)
        const end = list.contentHeight - list.height

        const drag = (fromY, step, test) => {
            mousePress(list, 200, fromY)
            for (let i = 1; i <= 8; ++i) {
                mouseMove(list, 200, fromY + i * step)
                test()
            }
            mouseRelease(list, 200, fromY + 8 * step)
        }
        drag(10, 30, () => compare(list.contentY, 0))
        drag(150, -60, () => verify(list.contentY <= end, list.contentY))
        compare(list.contentY, end)

        // The count never falls on a live page; written here to reach the rule.
        page.maxIndex = 2
        compare(list.contentY, 0)
    }

    // Two decimals and " V"; a shown cell without a reply reads 0.00 V.
    function test_voltageTexts() {
        const page = createPage()
        page.onBatteryInfo(3, 20000, 3850, 65, 500, 4200)
        feed(page, [[1, 3700], [2, 3705]])
        const texts = rows(page).map(row => child(row, "cellVoltage").text)
        compare(texts, ["7.41 V", "3.70 V", "3.71 V", "0.00 V", "0.00 V", "0.00 V"])
    }

    // The total row in the light green, cells in the dark one, each fading from 0x4D.
    function test_rowBars() {
        const page = createPage()
        page.onBatteryInfo(2, 20000, 3850, 65, 500, 4200)
        const shown = rows(page)
        const expected = [[true, Theme.green], [false, Theme.greenDark], [false, Theme.greenDark]]
        for (let i = 0; i < 3; ++i) {
            compare(shown[i].isTotal, expected[i][0])
            verify(Qt.colorEqual(shown[i].barColor, expected[i][1]))
            const bar = child(shown[i], "cellBar")
            compare([bar.width, bar.height, bar.radius], [360, 40, 6])
            const faded = expected[i][1]
            verify(Qt.colorEqual(bar.gradient.stops[0].color, Qt.rgba(faded.r, faded.g, faded.b, 0x4d / 255)))
            verify(Qt.colorEqual(bar.gradient.stops[1].color, faded))
            compare(bar.mapToItem(shown[i], 0, 0).x, 128)
        }
    }

    // The battery fill has a floor of 10 and a ceiling at 100 %; the figure shows what came.
    function test_batteryFill_data() {
        return [
            { tag: "0", soh: 0, fill: 10 },
            { tag: "5", soh: 5, fill: 10 },
            { tag: "6", soh: 6, fill: 10.08 },
            { tag: "50", soh: 50, fill: 84 },
            { tag: "85", soh: 85, fill: 142.8 },
            { tag: "100", soh: 100, fill: 168 },
            { tag: "101", soh: 101, fill: 168 }
        ]
    }

    function test_batteryFill(data) {
        const page = createPage()
        page.onSoh(data.soh)
        const fill = child(page, "batteryFill")
        fuzzyCompare(fill.height, data.fill, 1e-9)
        compare(fill.width, 80)
        // Its bottom edge 14 above the outline's.
        const frame = child(page, "batteryFrame")
        compare(fill.y + fill.height, frame.y + frame.height - 14)
        const figure = child(page, "healthFigure")
        compare(figure.text, String(data.soh))
        const percent = child(page, "percentSign")
        compare(percent.x, figure.x + figure.width + 6)
        compare(child(page, "healthLabel").x, figure.x)
    }

    // The hero panel's pieces where the page puts them, whatever the figures.
    function test_heroLayout() {
        const page = createPage()
        page.onSoh(100)
        page.onCycleCount(1234)
        const hero = child(page, "heroPanel")
        compare([hero.x, hero.y, hero.width, hero.height], [40, 0, 1180, 300])
        const battery = child(page, "battery")
        compare([battery.x, battery.y, battery.width, battery.height], [56, 40, 108, 220])
        const heart = child(page, "heart")
        fuzzyCompare(heart.x + heart.width, 108 + 30, 1e-9)
        fuzzyCompare(heart.y, 6.6, 1e-9)
        compare(child(page, "healthFigure").x, 218)
        const symbol = child(page, "cycleSymbol")
        compare([symbol.x, symbol.y, symbol.width, symbol.height], [526, 82, 145, 136])
        const cycles = child(page, "cyclesFigure")
        compare([cycles.x, cycles.y, cycles.text], [703, child(page, "healthFigure").y, "1234"])
        compare(child(page, "cyclesLabel").x, 703)

        // The pictures load, drawn on the canvases they are placed from.
        const pictures = [["heart", 98, 89], ["cycleRing", 123, 123], ["cycleRails", 145, 136]]
        for (const [name, width, height] of pictures) {
            const picture = child(page, name)
            compare(picture.status, Image.Ready, name)
            compare([picture.sourceSize.width, picture.sourceSize.height], [width, height], name)
        }
    }

    // The two lower panels side by side under the hero panel, the fault panel under both.
    function test_panelsLayout() {
        const page = createPage()
        const box = name => {
            const item = child(page, name)
            const p = item.mapToItem(page, 0, 0)
            return [p.x, p.y, item.width, item.height]
        }
        compare(box("tempPanel"), [40, 320, 580, 280])
        compare(box("cellPanel"), [640, 320, 580, 280])
        compare(box("faultPanel"), [40, 620, 1180, 280])
        compare(box("cellVoltageList"), [676, 420, 544, 160])
        compare(child(page, "cellTitle").z, 10)
        for (const name of ["tempTitle", "cellTitle"]) {
            const title = child(child(page, name), "titleText")
            compare([title.x, title.font.weight], [20, 600])
        }
        const picture = box("temperatureI")
        compare([picture[0] - 40, picture[1] - 320], [20, 102])
        fuzzyCompare(picture[2], 95.1, 1e-9)
        fuzzyCompare(picture[3], 139.27, 1e-9)
        const f = child(page, "temperatureF")
        fuzzyCompare(f.x, 20 + 95.1 + 20, 1e-9)
        compare(f.y, 102)
        compare(child(page, "temperatureC").y, 188)
        compare(child(page, "fahrenheitLabel").y, f.y + f.height + 2)
    }

    // Type 0 is the normal layout; any other type the warning layout; the texts are those of
    // the event either way.
    function test_faultPanelFromEvent_data() {
        return [
            { tag: "no event", type: 0, info: 0, warning: false, title: "System Check Complete", status: "--" },
            { tag: "activity with a code", type: 0, info: 2, warning: false, title: "System Check Complete",
              status: "--" },
            { tag: "over voltage", type: 1, info: 2, warning: true, title: "Over Voltage Protection",
              status: "Latch off (permanently disabled)." },
            { tag: "type 2", type: 2, info: 2, warning: true, title: "System Check Complete", status: "--" },
            { tag: "type 3", type: 3, info: 0, warning: true, title: "System Check Complete", status: "--" }
        ]
    }

    function test_faultPanelFromEvent(data) {
        useEnglish(true)
        const page = createPage()
        page.onCurrentEvent(data.type, data.info)
        const panel = child(page, "faultPanel")
        compare(panel.warning, data.warning)
        compare(child(panel, "faultContent").item.objectName, data.warning ? "warningModule" : "normalModule")
        compare([panel.title, panel.warningStatus], [data.title, data.status])
        compare(child(panel, "faultTitle").text, data.title)
    }

    // A switch retranslates every text on the open page at once and keeps the values.
    function test_languageSwitch() {
        useEnglish(true)
        const page = createPage()
        page.onBatteryInfo(2, 20000, 3850, 65, 500, 4200)
        page.onCurrentEvent(1, 0)
        feed(page, [[0, 0, 0, 250], [1, 3700]])
        const panel = child(page, "faultPanel")
        const labels = () => rows(page).slice(0, 3).map(row => child(row, "cellLabel"))
        const fixed = () => [child(child(page, "tempTitle"), "titleText").text,
                             child(child(page, "cellTitle"), "titleText").text,
                             child(page, "fahrenheitLabel").text, child(page, "celsiusLabel").text,
                             child(page, "healthLabel").text, child(page, "cyclesLabel").text]
        const faultTexts = () => [panel.title, panel.description, panel.warningStatus, panel.productStatus]

        compare(faultTexts(), ["Over Temperature Protection",
                               "Your power bank has detected an unsafe high internal temperature.",
                               "Temporary", "All functions disabled."])
        compare(labels().map(label => label.text), ["Total", "Cell 1", "Cell 2"])
        compare(labels().map(label => label.anchors.verticalCenterOffset), [3, 3, 3])
        compare(fixed(), ["Temperature", "Battery Cell Voltage", "Fahrenheit", "Celsius", "Battery Health",
                          "Charging Cycles"])

        useEnglish(false)
        compare(faultTexts(), ["过温保护", "移动电源检测到内部温度过高。", "临时", "所有功能已禁用。"])
        compare(labels().map(label => label.text), ["总电压", "电芯1", "电芯2"])
        compare(labels().map(label => label.anchors.verticalCenterOffset), [0, 0, 0])
        compare(fixed(), ["温度", "电池电压", "华氏", "摄氏", "电池健康度", "充电循环次数"])
        compare(child(page, "temperatureC").text, "25°")
        compare(rows(page)[1].voltage, 3.7)
        useEnglish(true)
    }

    // The total row's label is in the semibold face, the cells' in the regular one.
    function test_labelFaces() {
        const page = createPage()
        page.onBatteryInfo(1, 20000, 3850, 65, 500, 4200)
        const labels = rows(page).slice(0, 2).map(row => child(row, "cellLabel"))
        compare(labels.map(label => label.font.weight), [600, 400])
        compare(labels.map(label => label.font.family), [Theme.fontCompat(false, Theme.suisseIntlSemiBold.name),
                                                         Theme.fontCompat(false, Theme.suisseIntlRegular.name)])
        compare(labels.map(label => label.parent.width), [100, 100])
    }

    // A new page starts from the initial values, whatever an earlier one showed.
    function test_startsFromInitialValues() {
        useEnglish(true)
        const first = createPage()
        first.onSoh(90)
        first.onCycleCount(12)
        first.onBatteryInfo(4, 20000, 3850, 65, 500, 4200)
        first.onCurrentEvent(1, 2)
        feed(first, [[0, 0, 0, 300], [1, 3700], [2, 3700]])
        first.destroy()

        const page = createPage()
        compare([page.soh, page.cycles, page.temperatureF, page.temperatureC, page.maxIndex], [0, 0, 0, 0, 0])
        compare([page.currentEventRaw.type, page.currentEventRaw.info], [0, 0])
        compareVoltages(page, [0, 0, 0, 0, 0, 0])
        compare(child(page, "healthFigure").text, "0")
        compare(child(page, "cyclesFigure").text, "0")
        compare(child(page, "batteryFill").height, 10)
        compare([child(page, "temperatureF").text, child(page, "temperatureC").text], ["0°", "0°"])
        compare(fileName(child(page, "temperatureI").source), "thermometer_1.svg")
        compare(rows(page).filter(row => row.visible).length, 0)
        verify(!child(page, "cellScrollBar").visible)
        const panel = child(page, "faultPanel")
        verify(!panel.warning)
        compare([panel.title, panel.description], ["System Check Complete", "All functions active and available."])
    }

    // A fresh page whose animations have started, at animation time 0.
    function createAnimatedPage() {
        animationClock.install()
        // The first step after an install carries the real time since the last frame.
        animationClock.advanceBy(0)
        const page = createPage()
        // Starting an animation takes a few queued calls; the clock must not move before.
        for (let i = 0; i < 5; ++i)
            wait(0)
        animationClock.advanceBy(0)
        return page
    }

    // Moves the clock on in frame-sized steps, as the screen would: animations that loop are
    // not meant to be jumped across their ends.
    function advanceTo(ms) {
        for (let t = 0; t < ms; t += 10)
            animationClock.advanceBy(Math.min(10, ms - t))
    }

    // One beat: 0.85 in 220 ms, 1.1 in 280 ms, 0.95 in 180 ms, 1.0 in 200 ms, then 1100 ms at
    // rest; each step from where the last one ended.
    function test_heartBeat_data() {
        return [
            { tag: "start", at: 0, scale: 1 },
            { tag: "halfway down", at: 110, scale: 0.925 },
            { tag: "down", at: 220, scale: 0.85 },
            { tag: "up", at: 500, scale: 1.1 },
            { tag: "back", at: 680, scale: 0.95 },
            { tag: "settled", at: 880, scale: 1 },
            { tag: "resting", at: 1500, scale: 1 },
            { tag: "next beat halfway down", at: 1980 + 110, scale: 0.925 },
            { tag: "next beat down", at: 1980 + 220, scale: 0.85 }
        ]
    }

    function test_heartBeat(data) {
        const page = createAnimatedPage()
        const heart = child(page, "heart")
        advanceTo(data.at)
        fuzzyCompare(heart.scale, data.scale, 1e-9)
        compare(heart.transformOrigin, Item.Center)
    }

    // The ring turns 180° clockwise in 10 s at an even pace, rests 1 s, and starts again at 0°.
    function test_ringTurn_data() {
        return [
            { tag: "start", at: 0, angle: 0 },
            { tag: "quarter turn", at: 5000, angle: 90 },
            { tag: "half turn", at: 10000, angle: 180 },
            { tag: "resting", at: 10900, angle: 180 },
            { tag: "next pass", at: 11000, angle: 0 },
            { tag: "next quarter", at: 16000, angle: 90 }
        ]
    }

    function test_ringTurn(data) {
        const page = createAnimatedPage()
        const ring = child(page, "cycleRing")
        advanceTo(data.at)
        fuzzyCompare(ring.rotation, data.angle, 1e-9)
        // Round its own centre, which is the rails' centre.
        const centre = ring.mapToItem(child(page, "cycleSymbol"), ring.width / 2, ring.height / 2)
        fuzzyCompare(centre.x, 67.3, 1e-6)
        fuzzyCompare(centre.y, 67.75, 1e-6)
    }
}
