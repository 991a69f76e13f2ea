import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtTest
import Quorvantine
import "OpenDialog.js" as OpenDialog

// The Diagnostics page fed through the service's signals, with no device connected. What the
// page and its table ask of the activity log is read back from the process log, where the
// service writes one line per request or probe with its number and count.
TestCase {
    id: testCase
    name: "DiagnosticsPage"
    visible: true
    width: 800
    height: 800
    when: windowShown

    Component {
        id: pageComponent
        DiagnosticsPage {
            width: 1280
            height: 960
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    property bool startedEn

    function initTestCase() {
        startedEn = I18n.isEn
        if (!startedEn)
            I18n.toggleLanguage()
    }

    function cleanupTestCase() {
        if (I18n.isEn !== startedEn)
            I18n.toggleLanguage()
    }

    // Tests that switch to Chinese leave English behind them.
    function cleanup() {
        if (!I18n.isEn)
            I18n.toggleLanguage()
    }

    function init() {
        simulatedDevice.unplug()
        tryCompare(HidAutoConnect, "connected", false, 10000)
        // The last test's page goes at the next turn of the event loop; until then it would
        // answer the statistics too.
        wait(0)
        // A service that holds an activity log of 0 records answers a longer request with a
        // second, internal one. Without a device this fetch fails at once, and the service
        // holds nothing.
        HidServiceApi.requestActivityEvents(0, 1)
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

    // Every item below `item` with this object name, in creation order.
    function children(item, name) {
        const out = []
        const visit = node => {
            for (let i = 0; i < node.children.length; ++i) {
                const c = node.children[i]
                if (c.objectName === name)
                    out.push(c)
                visit(c)
            }
        }
        visit(item)
        return out
    }

    // Statistics as the service delivers them; the extremes are dull unless given.
    function stats(abnormalNo, activityNo, abnormalCount, activityCount, extremes) {
        const e = extremes || [250, 150, 4100, 3300, 1000, 2000]
        HidServiceApi.staticsEvent(abnormalNo, activityNo, abnormalCount, activityCount, e[0], e[1], e[2], e[3],
                                   e[4], e[5])
    }

    // "no count" of every activity request or probe the service received since markLog().
    function activityCalls() {
        const out = []
        for (const line of simulatedDevice.logLines()) {
            if (!line.startsWith("requestActivityEvents:"))
                continue
            const m = /[ ,:]no=(\d+),amount=(\d+)/.exec(line)
            if (m)
                out.push(m[1] + " " + m[2])
        }
        return out
    }

    function statisticValues(page) {
        return children(page, "statisticValue").map(t => t.text)
    }

    // Before any statistics: the placeholders, the activity tab chosen, nothing asked.
    function test_firstOpening() {
        simulatedDevice.markLog()
        const page = createPage()
        compare(statisticValues(page), ["0°F", "0°F", "0 V", "0 V", "0 A", "0 A"])
        compare(page.logEvent, { isActivity: true, no: -1, count: 0 })
        compare(child(page, "activityTab").opacity, 1)
        compare(child(page, "abnormalTab").opacity, 0.7)
        compare(activityCalls(), [])
    }

    // Whole numbers by toFixed(0), halves away from zero, a space and the unit; the cells show
    // the page's texts as they stand.
    function test_statisticsTexts_data() {
        return [
            { tag: "halves", extremes: [235, -45, 20000, 3700, 2999, 0],
              texts: ["-5 °C", "24 °C", "4 V", "20 V", "3 A", "0 A"] },
            { tag: "whole values", extremes: [356, 100, 20480, 3000, 3200, 65535],
              texts: ["10 °C", "36 °C", "3 V", "20 V", "3 A", "66 A"] },
            { tag: "below zero, rounding to zero", extremes: [-4, -5, 499, 500, 499, 500],
              texts: ["-1 °C", "0 °C", "1 V", "0 V", "0 A", "1 A"] }
        ]
    }

    function test_statisticsTexts(data) {
        const page = createPage()
        stats(2, 7, 5, 120, data.extremes)
        compare([page.minTemp, page.maxTemp, page.minVol, page.maxVol, page.maxCharge, page.maxDischarge],
                data.texts)
        compare(statisticValues(page), data.texts)
    }

    // The requests and probes of the activity log as statistics arrive and tabs are clicked,
    // and the record the table is left with.
    function test_activityTraffic_data() {
        const s = (aNo, acNo, aCount, acCount) => ["stats", aNo, acNo, aCount, acCount]
        const activity = ["tab", true]
        const abnormal = ["tab", false]
        return [
            { tag: "first statistics: request and probe", steps: [s(2, 7, 5, 120)],
              calls: ["7 120", "7 120"], record: [true, 7, 120] },
            { tag: "a later count: request only", steps: [s(2, 7, 5, 120), s(2, 7, 5, 121)],
              calls: ["7 120", "7 120", "7 121"], record: [true, 7, 121] },
            { tag: "repeated statistics: the page probes", steps: [s(2, 7, 5, 120), s(2, 7, 5, 120)],
              calls: ["7 120", "7 120", "7 120"], record: [true, 7, 120] },
            { tag: "first statistics with an empty log", steps: [s(2, 7, 5, 0)], calls: ["7 0"],
              record: [true, 7, 0] },
            { tag: "activity, abnormal, activity", steps: [s(2, 7, 5, 120), abnormal, activity],
              calls: ["7 120", "7 120", "7 120", "7 120"], record: [true, 7, 120] },
            { tag: "clicks on the chosen activity tab", steps: [s(2, 7, 5, 120), activity, activity],
              calls: ["7 120", "7 120", "7 120", "7 120"], record: [true, 7, 120] },
            { tag: "clicks before any statistics", steps: [activity, activity, abnormal, activity], calls: [],
              record: [true, -1, 0] },
            { tag: "tab clicks wait for the first statistics", steps: [abnormal, activity, s(2, 7, 5, 120)],
              calls: ["7 120", "7 120"], record: [true, 7, 120] },
            { tag: "clicks on the chosen abnormal tab", steps: [s(2, 7, 5, 120), abnormal, abnormal, abnormal],
              calls: ["7 120", "7 120"], record: [false, 2, 5] },
            { tag: "statistics while abnormal is shown", steps: [s(2, 7, 5, 120), abnormal, s(2, 7, 5, 120),
                                                                s(2, 8, 6, 3)],
              calls: ["7 120", "7 120"], record: [false, 2, 6] },
            { tag: "a change of the hidden log only updates its numbers",
              steps: [s(2, 7, 5, 120), s(3, 7, 9, 120)], calls: ["7 120", "7 120", "7 120"],
              record: [true, 7, 120] },
            { tag: "switching to activity with an empty log", steps: [s(2, 7, 5, 0), abnormal, activity],
              calls: ["7 0", "7 0"], record: [true, 7, 0] }
        ]
    }

    function test_activityTraffic(data) {
        const page = createPage()
        simulatedDevice.markLog()
        for (const step of data.steps) {
            if (step[0] === "stats")
                stats(step[1], step[2], step[3], step[4])
            else
                mouseClick(child(page, step[1] ? "activityTab" : "abnormalTab"))
        }
        compare(activityCalls(), data.calls)
        compare(page.logEvent, { isActivity: data.record[0], no: data.record[1], count: data.record[2] })
    }

    // Every click replaces the record, also with equal values; statistics replace it only when
    // the shown log's number or count changed. The tab opacities follow the record.
    function test_recordReplacement() {
        const page = createPage()
        const replaced = createTemporaryObject(spyComponent, testCase, { target: page, signalName: "logEventChanged" })
        stats(2, 7, 5, 120)
        compare(replaced.count, 1)
        stats(2, 7, 5, 120)
        compare(replaced.count, 1)
        stats(3, 7, 9, 120)
        compare(replaced.count, 1)
        compare([page.abnormalNo, page.activityNo, page.abnormalCount, page.activityCount], [3, 7, 9, 120])
        mouseClick(child(page, "activityTab"))
        compare(replaced.count, 2)
        mouseClick(child(page, "abnormalTab"))
        compare(replaced.count, 3)
        compare(page.logEvent, { isActivity: false, no: 3, count: 9 })
        compare(child(page, "activityTab").opacity, 0.7)
        compare(child(page, "abnormalTab").opacity, 1)
        mouseClick(child(page, "abnormalTab"))
        compare(replaced.count, 4)
        stats(4, 7, 9, 120)
        compare(replaced.count, 5)
        compare(page.logEvent, { isActivity: false, no: 4, count: 9 })
    }

    // The identity texts for the report, as the device sends them; a later text replaces.
    function test_identity() {
        const page = createPage()
        HidServiceApi.model("QV-20K")
        HidServiceApi.productSn("SN0001")
        HidServiceApi.hardwareVersion("H1.2")
        HidServiceApi.softwareVersion("S3.4")
        compare([page.model, page.productSn, page.hardwareVersion, page.softwareVersion],
                ["QV-20K", "SN0001", "H1.2", "S3.4"])
        HidServiceApi.softwareVersion("S3.5")
        compare(page.softwareVersion, "S3.5")
    }

    // The labels follow the language; the values never do.
    function test_language() {
        const page = createPage()
        stats(2, 7, 5, 120, [356, 100, 20480, 3000, 3200, 0])
        const labels = () => children(page, "statisticLabel").map(t => t.text)
        const tabs = () => children(page, "tabLabel").map(t => t.text)
        compare(labels(), ["Min Temperature", "Max Temperature", "Min Voltage", "Max Voltage",
                           "Max Charge Current", "Max Discharge Current"])
        compare(tabs(), ["Activity Logs", "Abnormal Logs"])
        const values = statisticValues(page)
        I18n.toggleLanguage()
        try {
            compare(labels(), ["最低温度", "最高温度", "最低电压", "最高电压", "最大充电电流", "最大放电电流"])
            compare(tabs(), ["运行日志", "异常日志"])
            compare(children(page, "columnTitle").map(t => t.text), ["日期", "时间", "事件", "数值"])
            compare(children(page, "helpLabel").map(t => t.text), ["注册你的产品", "塔弗雷支持服务"])
            compare(statisticValues(page), values)
        } finally {
            I18n.toggleLanguage()
        }
    }

    // The two support links: the maker's secure address with their paths, each on a pill as
    // wide as its text and arrow.
    function test_supportLinks() {
        const page = createPage()
        const links = children(page, "helpLink")
        compare(links.map(l => l.address), [page.makerSite + "/product-registration/",
                                             page.makerSite + "/support-center/"])
        verify(/^https:\/\/[a-z0-9.-]+[a-z]$/.test(page.makerSite), page.makerSite)
        compare(children(page, "helpLabel").map(t => t.text), ["Register your product", "Tavrel support"])
        for (const link of links) {
            const pill = child(link, "helpPill")
            const content = child(link, "helpContent")
            compare(pill.width, content.width)
            verify(content.width > 20 + 30 + 42 + 20)
        }
    }

    // The button presets a file named by the moment in the Documents folder and opens the
    // save dialog.
    function test_generateReportPresetsTheFile() {
        const page = createPage()
        const dialog = child(page, "pdfSaveDialog")
        compare(dialog.title, "Export Diagnostic Report")
        compare(dialog.nameFilters, ["PDF files (*.pdf)"])
        verify(!dialog.visible)
        mouseClick(child(page, "generateReportButton"))
        tryCompare(dialog, "visible", true)
        const file = dialog.currentFile.toString()
        const documents = StandardPaths.writableLocation(StandardPaths.DocumentsLocation).toString()
        verify(file.startsWith(documents + "/diagnostic_report_"), file)
        verify(/\/diagnostic_report_\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d$/.test(file), file)
        dialog.close()
    }

    // The report dialog saves: its accept button reads Save beside Qt's Cancel, both in Qt's
    // language whatever the application's, and accepting it writes the report into the file it
    // was opened on.
    function test_reportDialogSaves_data() {
        return [
            { tag: "English", english: true, title: "Export Diagnostic Report" },
            { tag: "Chinese", english: false, title: "导出诊断报告" }
        ]
    }

    function test_reportDialogSaves(data) {
        if (I18n.isEn !== data.english) {
            I18n.toggleLanguage()
            // The change reaches Qt's own texts at the next turn of the event loop.
            wait(0)
        }
        const page = createPage()
        const dialog = child(page, "pdfSaveDialog")
        mouseClick(child(page, "generateReportButton"))
        tryCompare(dialog, "visible", true)
        waitForRendering(page)
        compare(dialog.title, data.title)
        const boxes = OpenDialog.buttonBoxes(page.Overlay.overlay)
        compare(boxes.length, 1, "one dialog open")
        const buttons = boxes[0]
        const accept = buttons.standardButton(T.Dialog.Open)
        compare([accept.text, buttons.standardButton(T.Dialog.Cancel).text], ["Save", "Cancel"])

        mouseClick(accept)
        tryCompare(dialog, "visible", false)
        const report = testFiles.readText(dialog.selectedFile + ".pdf")
        verify(report.startsWith("%PDF-"), dialog.selectedFile)
    }

    // Qt Quick's dialog goes with its page, open or not: a page that comes and goes with a device
    // leaves no dialog behind in the window, on screen or off.
    function test_reportDialogGoesWithThePage_data() {
        return [
            { tag: "closed", closeFirst: true },
            { tag: "open", closeFirst: false }
        ]
    }

    function test_reportDialogGoesWithThePage(data) {
        const before = quickDialogs.countIn(testCase)
        const page = pageComponent.createObject(testCase)
        const dialog = child(page, "pdfSaveDialog")
        mouseClick(child(page, "generateReportButton"))
        tryCompare(dialog, "visible", true)
        if (data.closeFirst)
            dialog.close()
        compare(quickDialogs.countIn(testCase), before + 1)
        page.destroy()
        tryVerify(() => quickDialogs.countIn(testCase) === before, 5000, "the dialog went with its page")
    }

    // Where the parts stand on a 1280 x 960 page.
    function test_layout() {
        const page = createPage()
        const at = (item) => item.mapToItem(page, 0, 0)
        const support = child(page, "supportPanel")
        compare([at(support).x, at(support).y, support.width, support.height], [40, 0, 1180, 300])
        const log = child(page, "logPanel")
        compare([at(log).x, at(log).y, log.width, log.height], [40, 320, 1180, 580])
        const inLog = (item) => item.mapToItem(log, 0, 0)
        const strip = child(page, "logStatistic")
        compare([inLog(strip).x, inLog(strip).y, strip.width, strip.height], [24, 90, 1132, 70])
        compare(children(page, "statisticGroup").map(g => inLog(g).x - 24 - 60), [0, 420, 740])
        const tabs = child(page, "diagnosticTab")
        compare([inLog(tabs).x, inLog(tabs).y, tabs.height], [24, 178, 45])
        compare(children(page, "abnormalTab").map(t => inLog(t).x), [24 + 195])
        const table = child(page, "diagnosticTable")
        compare([inLog(table).x, inLog(table).y, table.width, table.height], [24, 223, 1132, 331])
        const button = child(page, "generateReportButton")
        compare(button.height, 52)
        compare(Math.round(button.mapToItem(log, button.width, 0).x), 1180 - 10)
    }
}
