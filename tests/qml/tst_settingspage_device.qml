import QtQuick
import QtTest
import Quorvantine

// The Settings page against the simulated power bank, through the real bridge and service:
// what it reads, what its presses and its reset set on the device, and the product details.
TestCase {
    id: testCase
    name: "SettingsPageDevice"
    visible: true
    width: 1280
    height: 960
    when: windowShown

    property bool startedEn

    // Static-information subcommands of the texts the tests change.
    readonly property int textBatteryManufacturer: 0x03
    readonly property int textModel: 0x09
    readonly property int textBatteryManufacturerCn: 0x12

    Component {
        id: pageComponent
        SettingsPage {
            width: 1280
            height: 960
        }
    }

    // Counts the service's acknowledgements; a SignalSpy would stay connected to the
    // singleton after the test.
    Component {
        id: resultCounter
        QtObject {
            property int brightnessResult: 0
            property int screenTimeoutResult: 0
            readonly property Connections connections: Connections {
                target: HidServiceApi
                function onBrightnessResult() {
                    ++brightnessResult
                }
                function onScreenTimeoutResult() {
                    ++screenTimeoutResult
                }
            }
        }
    }

    function initTestCase() {
        startedEn = I18n.isEn
    }

    function cleanup() {
        setEnglish(startedEn)
    }

    function cleanupTestCase() {
        simulatedDevice.unplug()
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

    function offline() {
        simulatedDevice.unplug()
        tryCompare(HidAutoConnect, "connected", false, 10000)
    }

    // A fresh simulated bank, changed by `prepare` before the service first reads it: the
    // service keeps what it reads until the device goes.
    function online(prepare) {
        offline()
        simulatedDevice.plugDevice()
        if (prepare)
            prepare()
        tryCompare(HidAutoConnect, "connected", true, 10000)
    }

    // The bank as it is (or a fresh one), reporting these display settings and taking every
    // write: nothing the service keeps depends on them.
    function onlineWithDisplay(brightness, timeoutSeconds) {
        if (!HidAutoConnect.connected)
            online()
        simulatedDevice.setDisplay(brightness, timeoutSeconds)
        simulatedDevice.setForcedConfigStatus(2, -1)
        simulatedDevice.setForcedConfigStatus(3, -1)
    }

    // Config writes the bank received, in order.
    function configWrites() {
        return simulatedDevice.requests().filter(r => r.startsWith("a1/"))
    }

    // Requests queued so far have reached the bank once a later one has: one queue, in order.
    function drainRequests() {
        const before = simulatedDevice.requestCount(0x30, 0x00)
        HidServiceApi.requestCellDetailInfo()
        tryVerify(() => simulatedDevice.requestCount(0x30, 0x00) > before, 10000)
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


    // ---- the whole page against the simulated bank ----

    // Presses at the ends of the tracks set the ends' steps on the device; every press sends,
    // the same step again included, releasing sends nothing, and a drag within one step sends
    // the same command on every move.
    function test_pressesReachTheBank() {
        onlineWithDisplay(50, 300)
        const page = createPage()
        tryCompare(page, "brightness", 50, 10000)
        tryCompare(page, "timeoutSeconds", 300, 10000)
        drainRequests()
        simulatedDevice.clearRequests()

        const brightness = child(page, "brightnessSlider")
        const timeout = child(page, "timeoutSlider")
        mousePress(brightness, 0, 30)
        compare(page.brightness, 20, "shown before the device answers")
        mouseRelease(brightness, 0, 30)
        mouseClick(brightness, 10, 30) // the same step again
        mouseClick(brightness, 399, 30)
        mouseClick(timeout, 0, 30)
        compare(page.timeoutSeconds, 10)
        mousePress(timeout, 399, 30)
        mouseMove(timeout, 390, 30, -1, Qt.LeftButton)
        mouseMove(timeout, 395, 30, -1, Qt.LeftButton)
        mouseRelease(timeout, 395, 30)
        compare(page.timeoutSeconds, 600)
        drainRequests()
        compare(configWrites(), ["a1/02:14", "a1/02:14", "a1/02:64", "a1/03:0a00", "a1/03:5802", "a1/03:5802", "a1/03:5802"])
        compare([simulatedDevice.deviceBrightness(), simulatedDevice.deviceScreenTimeout()], [100, 600])
    }

    // The reset sends both defaults, brightness first, whatever the values are.
    function test_resetReachesTheBank_data() {
        return [
            { tag: "from other values", start: [20, 10] },
            { tag: "already the defaults", start: [100, 30] }
        ]
    }

    function test_resetReachesTheBank(data) {
        onlineWithDisplay(data.start[0], data.start[1])
        const page = createPage()
        tryCompare(page, "timeoutSeconds", data.start[1], 10000)
        drainRequests()
        simulatedDevice.clearRequests()
        mouseClick(child(page, "resetFace"))
        compare([page.brightness, page.timeoutSeconds], [100, 30])
        drainRequests()
        compare(configWrites(), ["a1/02:64", "a1/03:1e00"])
        compare([simulatedDevice.deviceBrightness(), simulatedDevice.deviceScreenTimeout()], [100, 30])
    }

    // A write the device turns down: the page asks for the settings again, and the device's own
    // value returns. An accepted write asks for nothing.
    function test_refusedWrite_data() {
        return [
            { tag: "brightness failed", subcommand: 2, status: 1, slider: "brightnessSlider",
              signalName: "brightnessResult" },
            { tag: "timeout not supported", subcommand: 3, status: 2, slider: "timeoutSlider",
              signalName: "screenTimeoutResult" },
            { tag: "brightness accepted", subcommand: 2, status: -1, slider: "brightnessSlider",
              signalName: "brightnessResult" },
            { tag: "timeout accepted", subcommand: 3, status: -1, slider: "timeoutSlider",
              signalName: "screenTimeoutResult" }
        ]
    }

    function test_refusedWrite(data) {
        onlineWithDisplay(50, 300)
        simulatedDevice.setForcedConfigStatus(data.subcommand, data.status)
        const page = createPage()
        tryCompare(page, "brightness", 50, 10000)
        tryCompare(page, "timeoutSeconds", 300, 10000)
        drainRequests()
        simulatedDevice.clearRequests()
        const results = createTemporaryObject(resultCounter, testCase)
        verify(results)

        mouseClick(child(page, data.slider), 0, 30)
        const chosen = data.subcommand === 2 ? ["brightness", 20] : ["timeoutSeconds", 10]
        compare(page[chosen[0]], chosen[1])
        tryCompare(results, data.signalName, 1, 10000)
        drainRequests()
        const asked = simulatedDevice.requestCount(0x12, data.subcommand)
        if (data.status < 0) {
            compare(asked, 0)
            compare(page[chosen[0]], chosen[1])
        } else {
            compare(asked, 1)
            tryCompare(page, chosen[0], data.subcommand === 2 ? 50 : 300, 10000)
        }
    }

    // The twelve rows as the bank's replies fill them, in both languages.
    function test_detailsFromTheBank_data() {
        const markup = "<b>QV</b><br>20K"
        return [
            { tag: "19.3 Wh, APPLE2.4 PD2.0 BC1.2, markup, no Chinese cell maker",
              battery: [4, 5000, 3850], mask: 1 + 2048 + 65536, texts: [[textModel, markup], [textBatteryManufacturerCn, ""]],
              model: markup, protocols: "APPLE2.4, PD2.0, BC1.2", capacity: "5000 mAh / 19.3 Wh",
              makerEn: "Tavrel Cell Technology", makerZh: "", cells: 4 },
            { tag: "37.0 Wh, PD QC BC1.2, no English cell maker",
              battery: [2, 10000, 3700], mask: 65536 + 131072 + 262144, texts: [[textBatteryManufacturer, ""]],
              model: "QV-PB20K", protocols: "PD, QC, BC1.2", capacity: "10000 mAh / 37.0 Wh",
              makerEn: "", makerZh: "塔夫雷尔新能源电池科技有限公司", cells: 2 },
            { tag: "only unnamed bits, no cells",
              battery: [0, 20000, 3850], mask: 524288 + 1048576, texts: [],
              model: "QV-PB20K", protocols: "", capacity: "20000 mAh / 77.0 Wh",
              makerEn: "Tavrel Cell Technology", makerZh: "塔夫雷尔新能源电池科技有限公司", cells: 0 },
            { tag: "bit 31 and bit 0",
              battery: [1, 20000, 3850], mask: 2147483649, texts: [],
              model: "QV-PB20K", protocols: "APPLE2.4", capacity: "20000 mAh / 77.0 Wh",
              makerEn: "Tavrel Cell Technology", makerZh: "塔夫雷尔新能源电池科技有限公司", cells: 1 }
        ]
    }

    function test_detailsFromTheBank(data) {
        online(() => {
            simulatedDevice.setBatteryInfo(data.battery[0], data.battery[1], data.battery[2])
            simulatedDevice.setSupportedProtocols(data.mask)
            for (const text of data.texts)
                simulatedDevice.setDeviceText(text[0], text[1])
        })
        const page = createPage()
        tryCompare(page, "productionDate", "2026-03-18", 10000)
        tryCompare(page, "capacity", data.battery[1], 10000)
        tryCompare(page, "batteryModel", "TC-21700-50", 10000)
        tryVerify(() => page.sortedCellInfoIndex.length === data.cells, 10000)
        compare(page.protocol, data.mask)

        const serials = ["TC2603110041", "TC2603110042", "TC2603110057", "TC2603110058"].slice(0, data.cells)
        const dates = ["2026-03-18 09:12:40", "2026-03-18 09:12:41", "2026-03-18 09:12:43",
                       "2026-03-18 09:12:44"].slice(0, data.cells)
        const lines = (word, texts) => texts.map((text, i) => word + (i + 1) + ":" + text).join("\n")
        for (const en of [true, false]) {
            setEnglish(en)
            const expected = [
                [en ? "Power Bank Manuafacturer" : "移动电源制造商", "Quorvantine"],
                [en ? "Power Bank Model No." : "移动电源型号", data.model],
                [en ? "Power Bank Serial No." : "移动电源编码", "QV20K4C260318A0417"],
                [en ? "Power Bank Firmware Version" : "移动电源固件版本", "V1.0.8"],
                [en ? "Power Bank Charging Protocols" : "移动电源充电协议", data.protocols],
                [en ? "Power Bank Production Date" : "移动电源生产日期", "2026-03-18"],
                [en ? "Power Bank Capacity/Energy" : "移动电源额定容量/额定能量", data.capacity],
                [en ? "Battery Cell Manufacturer" : "电芯生产厂", en ? data.makerEn : data.makerZh],
                [en ? "Battery Cell Composition" : "电芯类型", "Li-ion"],
                [en ? "Battery Cell Model No." : "电芯型号", "TC-21700-50"],
                [en ? "Battery Cell Serial No." : "电芯编码", lines(en ? "Cell" : "电芯", serials)],
                [en ? "Battery Cell Production Date" : "电芯生产日期", lines(en ? "Cell" : "电芯", dates)]
            ]
            compare(page.detailRows.length, 12)
            for (let i = 0; i < 12; ++i) {
                const row = detailRow(page, i)
                compare(child(row, "detailLabel").text, expected[i][0], "label " + i)
                compare(child(row, "detailValue").text, expected[i][1], "value " + i)
                // Only the rows that may hold Chinese take the language's face.
                compare(child(row, "detailValue").skipLangCheck,
                        !(!en && Qt.platform.os === "windows" && [7, 10, 11].indexOf(i) >= 0), "face " + i)
            }
            compare(child(page, "flightEnergy").text, data.capacity.split(" / ")[1])
            compare(child(page, "flightCompliant").text, en ? "Flight Compliant" : "符合航空标准")
            compare(child(page, "detailTitle").title, en ? "Product Details" : "产品详情")
        }
        // What looks like markup is shown as it came: one line, tags and all.
        const model = child(detailRow(page, 1), "detailValue")
        compare(model.textFormat, Text.PlainText)
        compare(model.lineCount, 1)
    }

    // Cells as the device reports them, in any order, and a serial replaced later.
    function test_cellsFromTheBank() {
        online(() => simulatedDevice.setBatteryInfo(0, 20000, 3850))
        const page = createPage()
        tryCompare(page, "capacity", 20000, 10000)
        setEnglish(true)
        simulatedDevice.pushCellTexts(2, "SN-C", "D-C")
        simulatedDevice.pushCellTexts(0, "SN-A", "D-A")
        simulatedDevice.pushCellTexts(1, "SN-B", "D-B")
        tryVerify(() => page.sortedCellInfoIndex.length === 3, 10000)
        compare(page.detailRows[10][1], "Cell1:SN-A\nCell2:SN-B\nCell3:SN-C")
        compare(page.detailRows[11][1], "Cell1:D-A\nCell2:D-B\nCell3:D-C")
        simulatedDevice.pushCellTexts(0, "SN-A2", "D-A")
        tryVerify(() => page.detailRows[10][1] === "Cell1:SN-A2\nCell2:SN-B\nCell3:SN-C", 10000)
        compare(child(detailRow(page, 10), "detailValue").text, "Cell1:SN-A2\nCell2:SN-B\nCell3:SN-C")
        setEnglish(false)
        compare(child(detailRow(page, 11), "detailValue").text, "电芯1:D-A\n电芯2:D-B\n电芯3:D-C")
    }
}
