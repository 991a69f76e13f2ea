import QtQuick
import QtTest
import Quorvantine

// The Settings page fed through its handlers, as the service's signals would feed it. No device
// is connected here: the page's own requests and commands go nowhere.
TestCase {
    id: testCase
    name: "SettingsPage"
    visible: true
    width: 1280
    height: 960
    when: windowShown

    property bool startedEn

    Component {
        id: pageComponent
        SettingsPage {
            width: 1280
            height: 960
        }
    }

    function initTestCase() {
        startedEn = I18n.isEn
        simulatedDevice.unplug()
        tryCompare(HidAutoConnect, "connected", false, 10000)
    }

    function cleanup() {
        setEnglish(startedEn)
    }

    function setEnglish(en) {
        if (I18n.isEn !== en)
            I18n.toggleLanguage()
    }

    function createPage(properties) {
        const page = createTemporaryObject(pageComponent, testCase, properties || {})
        verify(page)
        return page
    }

    function child(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    // A row as the list shows it now: rows of a replaced row list may linger until deleted.
    function detailRow(page, index) {
        const list = child(page, "detailList")
        list.forceLayout()
        const rows = () => {
            const found = []
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                if (list.contentItem.children[i].objectName === "detailRow" + index)
                    found.push(list.contentItem.children[i])
            }
            return found
        }
        tryVerify(() => rows().length === 1, 5000, "one row " + index)
        return rows()[0]
    }

    // ---- display settings, from the handlers ----

    // The panel shows only once both settings are non-zero; while hidden, the details take the
    // page top and grow by 80.
    function test_displayVisibility_data() {
        return [
            { tag: "nothing reported", start: [0, 0], reports: [], visible: false },
            { tag: "only the brightness", start: [0, 0], reports: [["b", 50]], visible: false },
            { tag: "only the timeout", start: [0, 0], reports: [["t", 30]], visible: false },
            { tag: "both reported", start: [0, 0], reports: [["b", 50], ["t", 30]], visible: true },
            { tag: "shown at once from the start values", start: [20, 600], reports: [], visible: true },
            { tag: "a brightness of 0 hides it", start: [50, 30], reports: [["b", 0]], visible: false },
            { tag: "a timeout of 0 hides it", start: [50, 30], reports: [["t", 0]], visible: false },
            { tag: "values that are no step", start: [0, 0], reports: [["b", 75], ["t", 120]], visible: true }
        ]
    }

    function test_displayVisibility(data) {
        const page = createPage({ initialBrightness: data.start[0], initialScreenTimeout: data.start[1] })
        for (const report of data.reports) {
            if (report[0] === "b")
                page.onBrightness(report[1])
            else
                page.onScreenTimeout(report[1])
        }
        compare(page.isDisplayVisible, data.visible)
        const display = child(page, "displayPanel")
        compare(display.visible, data.visible)
        compare(display.height, data.visible ? 300 : 0)
        compare([display.x, display.y, display.width], [40, 0, 1180])
        const details = child(page, "detailsPanel")
        compare([details.x, details.width], [40, 1180])
        compare(details.y, data.visible ? 320 : 0)
        compare(details.height, data.visible ? 580 : 660)
        compare(child(page, "detailListFrame").height, data.visible ? 464 : 544)
    }

    // The settings follow the start values until first assigned, then keep what they were given.
    function test_startValues() {
        const page = createPage()
        page.initialBrightness = 20
        page.initialScreenTimeout = 10
        compare([page.brightness, page.timeoutSeconds], [20, 10])
        page.onBrightness(50)
        child(page, "timeoutSlider").selected(395.05)
        page.initialBrightness = 100
        page.initialScreenTimeout = 30
        compare([page.brightness, page.timeoutSeconds], [50, 600])
    }

    // The unit is always the plural word; minutes and hours round halves up.
    function test_timeoutText_data() {
        return [
            { tag: "59 s", secs: 59, en: "59 seconds", zh: "59 秒", place: 0 },
            { tag: "10 s step", secs: 10, en: "10 seconds", zh: "10 秒", place: 28.18 },
            { tag: "30 s step", secs: 30, en: "30 seconds", zh: "30 秒", place: 82.57 },
            { tag: "60 s step", secs: 60, en: "1 minutes", zh: "1 分钟", place: 164.47 },
            { tag: "90 s", secs: 90, en: "2 minutes", zh: "2 分钟", place: 0 },
            { tag: "300 s step", secs: 300, en: "5 minutes", zh: "5 分钟", place: 280.34 },
            { tag: "600 s step", secs: 600, en: "10 minutes", zh: "10 分钟", place: 395.05 },
            { tag: "3599 s", secs: 3599, en: "60 minutes", zh: "60 分钟", place: 0 },
            { tag: "3600 s", secs: 3600, en: "1 hours", zh: "1 小时", place: 0 },
            { tag: "5400 s", secs: 5400, en: "2 hours", zh: "2 小时", place: 0 },
            { tag: "65535 s", secs: 65535, en: "18 hours", zh: "18 小时", place: 0 }
        ]
    }

    function test_timeoutText(data) {
        const page = createPage({ initialBrightness: 50 })
        page.onScreenTimeout(data.secs)
        const caption = child(page, "timeoutCaption")
        for (const en of [true, false]) {
            setEnglish(en)
            compare(caption.valueText.text, en ? data.en : data.zh)
            compare(caption.label, en ? "Screen Timeout" : "屏幕闲置时间")
        }
        compare(child(page, "timeoutSlider").value, data.place)
    }

    // Icons and slider places by the reported brightness; anything that is no step shows the
    // full icon and an empty slider.
    function test_brightnessSteps_data() {
        return [
            { tag: "20 %", percent: 20, icon: "brightness_empty.svg", place: 80 },
            { tag: "50 %", percent: 50, icon: "brightness_half.svg", place: 202.25 },
            { tag: "100 %", percent: 100, icon: "brightness_full.svg", place: 391.77 },
            { tag: "75 %", percent: 75, icon: "brightness_full.svg", place: 0 },
            { tag: "255 %", percent: 255, icon: "brightness_full.svg", place: 0 }
        ]
    }

    function test_brightnessSteps(data) {
        const page = createPage({ initialScreenTimeout: 30 })
        page.onBrightness(data.percent)
        const icon = child(page, "brightnessIcon")
        verify(String(icon.source).endsWith("/assets/" + data.icon), icon.source)
        compare(icon.status, Image.Ready)
        compare([icon.width, icon.height], [81, 81])
        const slider = child(page, "brightnessSlider")
        compare(slider.value, data.place)
        compare(child(page, "brightnessCaption").valueText.text, data.percent + "%")
        // Not a step: the bar and the handle at their minimum.
        if (data.place === 0)
            compare(child(slider, "seek").x, 13.5)
    }

    // Each scope point the sliders report selects its own step; the choice shows at once.
    function test_selection_data() {
        return [
            { tag: "brightness 80", slider: "brightnessSlider", reported: 80, brightness: 20 },
            { tag: "brightness 202.25", slider: "brightnessSlider", reported: 202.25, brightness: 50 },
            { tag: "brightness 391.77", slider: "brightnessSlider", reported: 391.77, brightness: 100 },
            { tag: "timeout 28.18", slider: "timeoutSlider", reported: 28.18, timeout: 10 },
            { tag: "timeout 82.57", slider: "timeoutSlider", reported: 82.57, timeout: 30 },
            { tag: "timeout 164.47", slider: "timeoutSlider", reported: 164.47, timeout: 60 },
            { tag: "timeout 280.34", slider: "timeoutSlider", reported: 280.34, timeout: 300 },
            { tag: "timeout 395.05", slider: "timeoutSlider", reported: 395.05, timeout: 600 }
        ]
    }

    function test_selection(data) {
        const page = createPage({ initialBrightness: 75, initialScreenTimeout: 120 })
        const slider = child(page, data.slider)
        slider.selected(data.reported)
        compare(page.brightness, data.brightness !== undefined ? data.brightness : 75)
        compare(page.timeoutSeconds, data.timeout !== undefined ? data.timeout : 120)
        compare(slider.value, data.reported)
    }

    // The panel's parts where the design puts them.
    function test_displayLayout() {
        const page = createPage({ initialBrightness: 50, initialScreenTimeout: 30 })
        const title = child(page, "displayTitle")
        compare([title.width, title.height], [1180, 70])
        compare(title.title, I18n.isEn ? "Display" : "显示")
        compare(title.titleText.font.bold, true)
        compare(title.titleText.font.pixelSize, Theme.fontLarge)
        compare(child(title, "titleBarFill").gradient.stops[0].color,
                Qt.rgba(0, 0xC8 / 255, 0x39 / 255, 0x4d / 255))

        const reset = child(page, "resetDefault")
        compare(reset.height, 52)
        compare(reset.x + reset.width, 1180 - 10)
        compare(reset.y, 9)
        const face = child(page, "resetFace")
        compare([face.x, face.width, face.height], [reset.x, reset.width, 52])
        verify(Qt.colorEqual(face.color, "#127D31"))
        verify(Qt.colorEqual(face.border.color, "#056922"))
        compare(face.border.width, 4)

        const grid = child(page, "gridRoot")
        compare([grid.x, grid.y], [23, 120])
        for (const name of ["brightnessSlider", "timeoutSlider"]) {
            const slider = child(page, name)
            compare([slider.width, slider.height, slider.from, slider.to, slider.trackRadius],
                    [400, 60, 1, 400, 8], name)
        }
        verify(Qt.colorEqual(child(page, "brightnessSlider").progressColor, Theme.green))
        verify(Qt.colorEqual(child(page, "timeoutSlider").progressColor, "#009647"))
        const brightnessCaption = child(page, "brightnessCaption")
        compare(brightnessCaption.mapToItem(grid, 0, 0).x, child(page, "brightnessSlider").x)
        const timeoutCaption = child(page, "timeoutCaption")
        compare(timeoutCaption.mapToItem(grid, 0, 0).x, child(page, "timeoutSlider").x)
        verify(timeoutCaption.y > child(page, "timeoutSlider").y + 60)
        compare([child(page, "timeoutIcon").width, child(page, "timeoutIcon").height], [74, 75])
    }

    // ---- product details, from the handlers ----

    // The details panel: title, air-travel box and list frame in their places.
    function test_detailsLayout() {
        const page = createPage({ initialBrightness: 50, initialScreenTimeout: 30 })
        const title = child(page, "detailTitle")
        compare([title.width, title.height], [1180, 70])
        compare(title.titleText.font.bold, true)
        verify(Qt.colorEqual(child(title, "titleBarFill").gradient.stops[1].color, Theme.greenDark))

        const box = child(page, "adPortion")
        compare([box.x, box.y, box.width], [1180 - 22 - 260, 90, 260])
        const heading = child(page, "flightCompliant")
        compare([heading.x, heading.y], [20, 20])
        const energy = child(page, "flightEnergy")
        const icon = child(page, "flightIcon")
        compare([icon.x, icon.y, icon.width, icon.height], [260 - 22 - 58, 22, 58, 41])
        compare(icon.status, Image.Ready)
        // 20 above and below the contents.
        const contentBottom = Math.max(energy.parent.y + energy.parent.height, icon.y + icon.height)
        compare(box.height, contentBottom - 20 + 40)

        const frame = child(page, "detailListFrame")
        compare([frame.x, frame.y, frame.width, frame.height], [26, 90, 846, 464])
        const row = detailRow(page, 0)
        compare([row.width, row.height], [846, 40])
        const value = child(row, "detailValue")
        waitForItemPolished(value.parent) // the row places its children when polished
        compare(value.width, 348)
        compare(value.mapToItem(row, 0, 0).x, 460)
        compare(child(row, "detailLabel").width, 360)
        compare(value.lineHeight, 21)
        const bar = child(page, "detailScrollBar")
        compare(bar.width, 18)
        compare(bar.x + bar.width, 846)
    }

    // Rows round their top corners at the top of the visible area and their bottom corners at
    // its bottom; the frame's corners are masked in the panel colour over whatever scrolls there.
    function test_rowCorners() {
        const page = createPage({ initialBrightness: 50, initialScreenTimeout: 30 })
        const list = child(page, "detailList")
        const flags = () => {
            const first = [], last = []
            for (let i = 0; i < 12; ++i) {
                const row = detailRow(page, i)
                if (row.isViewportFirst)
                    first.push(i)
                if (row.isViewportLast)
                    last.push(i)
            }
            return [first, last]
        }
        compare(list.contentHeight, 480)
        compare(flags(), [[0], [11]])
        const fill0 = child(detailRow(page, 0), "rowFill")
        compare([fill0.y, fill0.height, fill0.radius], [0, 56, 16])
        const fill4 = child(detailRow(page, 4), "rowFill")
        compare([fill4.y, fill4.height, fill4.radius], [-16, 72, 0])

        list.contentY = 8
        // Row 1 begins 32 below the top: more than 5, not first.
        compare(flags(), [[0], [11]])
        const fill11 = child(detailRow(page, 11), "rowFill")
        compare([fill11.y, fill11.height, fill11.radius], [-16, 56, 16])
        list.contentY = 16
        compare(flags(), [[0], [11]])
    }

    // The frame's corners are masked in the panel colour over whatever scrolls under them. The
    // page is made smaller, so that the frame fits the test's window.
    function test_cornerMasks() {
        const page = createPage({ width: 1000, height: 800, initialBrightness: 50, initialScreenTimeout: 30 })
        const list = child(page, "detailList")
        const frame = child(page, "detailListFrame")
        compare([frame.width, frame.height], [566, 304])
        const right = frame.width - 1, bottom = frame.height - 1
        const origin = frame.mapToItem(page, 0, 0)
        // Row 0's square middle under the top corners, then row 8's under the bottom ones.
        const views = [{ contentY: 16, corners: [[0, 0], [right, 0]], beside: [20, 4] },
                       { contentY: 40, corners: [[0, bottom], [right, bottom]], beside: [20, bottom - 4] }]
        for (const view of views) {
            list.contentY = view.contentY
            waitForRendering(frame)
            // Qt 6.4 grabs an item at its place in its parent, not in the window: grab the
            // page, which stands at the window's origin.
            const image = grabImage(page)
            const pixel = point => image.pixel(origin.x + point[0], origin.y + point[1])
            for (const corner of view.corners)
                verify(Qt.colorEqual(pixel(corner), Theme.panel), "masked at " + corner + ": " + pixel(corner))
            verify(Qt.colorEqual(pixel(view.beside), Theme.panelDarker), "an even row beside the mask")
        }
    }

    // Cells arrive in any order and are listed by index; a new report for an index replaces
    // its line; missing indices keep their numbers.
    function test_cellLines() {
        const page = createPage()
        page.onCellItemInfo(2, "SN-C", "2026-03-03")
        page.onCellItemInfo(0, "SN-A", "2026-03-01")
        compare(page.sortedCellInfoIndex.map(Number), [0, 2])
        setEnglish(true)
        compare(page.detailRows[10][1], "Cell1:SN-A\nCell3:SN-C")
        page.onCellItemInfo(1, "SN-B", "2026-03-02")
        compare(page.detailRows[10][1], "Cell1:SN-A\nCell2:SN-B\nCell3:SN-C")
        compare(page.detailRows[11][1], "Cell1:2026-03-01\nCell2:2026-03-02\nCell3:2026-03-03")
        page.onCellItemInfo(0, "SN-A2", "2026-03-01")
        compare(page.detailRows[10][1], "Cell1:SN-A2\nCell2:SN-B\nCell3:SN-C")
        setEnglish(false)
        compare(page.detailRows[10][1], "电芯1:SN-A2\n电芯2:SN-B\n电芯3:SN-C")
        // Index 10 sorts after 2 by number, not as text.
        page.onCellItemInfo(10, "SN-K", "2026-03-11")
        compare(page.detailRows[11][1].split("\n")[3], "电芯11:2026-03-11")
        // Three or more lines make their row as tall as they are, centred in it, so that no
        // line runs into the rows beside it; the rows stay one after the other.
        const row = detailRow(page, 10)
        const value = child(row, "detailValue")
        compare(value.lineCount, 4)
        compare(value.height, 4 * 21)
        compare(row.height, 4 * 21)
        compare(value.y + value.height / 2 + value.parent.y, row.height / 2)
        compare(detailRow(page, 11).y, row.y + row.height)
        compare(detailRow(page, 9).height, 40)
    }

    // Rated energy in tenths, halves up, the same in the capacity row and the box.
    function test_energy_data() {
        return [
            { tag: "3850 mV x 5000 mAh", mv: 3850, mah: 5000, row: "5000 mAh / 19.3 Wh", box: "19.3 Wh" },
            { tag: "3700 mV x 10000 mAh", mv: 3700, mah: 10000, row: "10000 mAh / 37.0 Wh", box: "37.0 Wh" },
            { tag: "no voltage", mv: 0, mah: 20000, row: "20000 mAh / 0.0 Wh", box: "0.0 Wh" },
            { tag: "no capacity", mv: 3850, mah: 0, row: "0 mAh / 0.0 Wh", box: "0.0 Wh" },
            { tag: "0.05 rounds up", mv: 1000, mah: 50, row: "50 mAh / 0.1 Wh", box: "0.1 Wh" },
            { tag: "the largest capacity", mv: 1, mah: 4294967295, row: "4294967295 mAh / 4295.0 Wh",
              box: "4295.0 Wh" }
        ]
    }

    function test_energy(data) {
        const page = createPage()
        compare(page.detailRows[6][1], "0 mAh / 0.0 Wh")
        page.onBatteryInfo(4, data.mah, data.mv, 65, 500, 4200)
        compare(page.detailRows[6][1], data.row)
        compare(child(page, "flightEnergy").text, data.box)
    }
}
