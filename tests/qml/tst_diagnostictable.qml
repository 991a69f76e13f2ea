import QtQuick
import QtTest
import Quorvantine

Item {
    id: top
    width: 1200
    height: 400

    // The table as the log panel places it. Its two service calls of the activity log are
    // recorded instead of sent, so a test sees exactly what the table asked for and in which
    // order; everything else is the table's own code. Records are fed as the service's signals.
    Component {
        id: tableComponent
        DiagnosticTable {
            property var calls: []
            width: 1132
            height: 331
            logEvent: ({ isActivity: true, no: -1, count: 0 })

            function request() {
                calls.push("request " + logEvent.no + " " + logEvent.count)
            }
            function probe() {
                calls.push("probe " + logEvent.no + " " + logEvent.count)
            }
        }
    }

    function record(isActivity, no, count) {
        return { isActivity: isActivity, no: no, count: count }
    }

    // Seconds since 1970 of a local time; months count from 1.
    function localSeconds(year, month, day, hours, minutes, seconds) {
        return new Date(year, month - 1, day, hours, minutes, seconds).getTime() / 1000
    }

    // The delegate of row `index`, laid out now.
    function rowItem(table, index) {
        const list = tableCase.findChild(table, "listView")
        list.forceLayout()
        return list.itemAtIndex(index)
    }

    // The table's two timers, held: they fire only when a test fires them, as they would after
    // 16 ms and 2000 ms.
    function holdTimers(table) {
        const timers = { batch: tableCase.findChild(table, "abnormalBatchTimer"),
                         poll: tableCase.findChild(table, "abnormalPollTimer") }
        timers.batch.interval = 24 * 3600 * 1000
        timers.poll.interval = 24 * 3600 * 1000
        return timers
    }

    // One firing of the batch timer, which the table must have started.
    function nextBatch(timers) {
        tableCase.verify(timers.batch.running, "a batch is due")
        timers.batch.stop()
        timers.batch.triggered()
    }

    function seqs(table) {
        const out = []
        for (let i = 0; i < table.dataList.count; ++i)
            out.push(table.dataList.get(i).seq)
        return out
    }

    TestCase {
        id: tableCase
        name: "DiagnosticTable"
        visible: true
        anchors.fill: parent
        when: windowShown

        function init() {
            simulatedDevice.unplug()
            tryCompare(HidAutoConnect, "connected", false, 10000)
        }

        function createTable() {
            const table = createTemporaryObject(tableComponent, tableCase)
            verify(table)
            return table
        }

        // An activity record as the service sends it: [seq, ts, status, info, code].
        function feed(records) {
            for (const r of records)
                HidServiceApi.activityEvent(r[0], r[1], r[2], r[3], r[4])
        }

        // What the table asks the service for as records replace each other. The probe follows
        // only the first request after a change of log type, and only with records to probe.
        function test_activityRequests_data() {
            return [
                { tag: "the page's first record asks nothing", records: [record(true, -1, 0)], calls: [] },
                { tag: "first statistics probe once, later ones only request",
                  records: [record(true, -1, 0), record(true, 7, 120), record(true, 7, 121)],
                  calls: ["request 7 120", "probe 7 120", "request 7 121"] },
                { tag: "an equal record requests again", records: [record(true, 7, 120), record(true, 7, 120)],
                  calls: ["request 7 120", "probe 7 120", "request 7 120"] },
                { tag: "count 0 spends the probe", records: [record(true, 7, 0), record(true, 7, 5)],
                  calls: ["request 7 0", "request 7 5"] },
                { tag: "the abnormal log asks nothing", records: [record(false, 3, 10), record(false, 3, 11)],
                  calls: [] },
                { tag: "back from the abnormal log probes again",
                  records: [record(true, 7, 120), record(false, 3, 10), record(true, 7, 120)],
                  calls: ["request 7 120", "probe 7 120", "request 7 120", "probe 7 120"] },
                { tag: "the probe waits for the first statistics",
                  records: [record(true, -1, 0), record(false, -1, 0), record(true, -1, 0), record(true, 7, 120)],
                  calls: ["request 7 120", "probe 7 120"] }
            ]
        }

        function test_activityRequests(data) {
            const table = createTable()
            for (const r of data.records)
                table.logEvent = r
            compare(table.calls, data.calls)
        }

        // A request with records goes with the view at the top; one without leaves it alone.
        function test_scrollOnRequest_data() {
            return [
                { tag: "with records", count: 31, contentY: 0 },
                { tag: "without records", count: 0, contentY: 200 },
                { tag: "before the first statistics", no: -1, count: 31, contentY: 200 }
            ]
        }

        function test_scrollOnRequest(data) {
            const table = createTable()
            table.logEvent = record(true, 7, 30)
            const rows = []
            for (let i = 1; i <= 30; ++i)
                rows.push([i, 1700000000 + i * 60, 0, 1, 0])
            feed(rows)
            const list = findChild(table, "listView")
            list.contentY = 200
            table.logEvent = record(true, data.no === undefined ? 7 : data.no, data.count)
            compare(list.contentY, data.contentY)
        }

        // Newest first by time; among equal times the latest arrival on top.
        function test_rowOrder_data() {
            const t = 1700000000
            return [
                { tag: "equal times a, b, c show c, b, a", records: [[1, t], [2, t], [3, t]], order: [3, 2, 1] },
                { tag: "older goes to the end", records: [[1, t], [2, t - 60], [3, t - 120]], order: [1, 2, 3] },
                { tag: "newer goes to the top", records: [[1, t], [2, t + 60], [3, t + 120]], order: [3, 2, 1] },
                { tag: "between its neighbours", records: [[1, t + 120], [2, t], [3, t + 60], [4, t + 60], [5, t - 1]],
                  order: [1, 4, 3, 2, 5] }
            ]
        }

        function test_rowOrder(data) {
            const table = createTable()
            table.logEvent = record(true, 7, data.records.length)
            feed(data.records.map(r => [r[0], r[1], 0, 2, 0]))
            compare(seqs(table), data.order)
        }

        // A sequence number already shown is dropped whatever its fields; records are ignored,
        // and not remembered, while the abnormal log is shown.
        function test_duplicates() {
            const table = createTable()
            table.logEvent = record(true, 7, 3)
            feed([[5, 1700000000, 0, 2, 10], [5, 1800000000, 1, 3, 20], [6, 1700000060, 0, 2, 0]])
            compare(seqs(table), [6, 5])
            compare(table.dataList.get(1).value, "10")

            table.logEvent = record(false, 3, 0)
            feed([[8, 1700000000, 0, 2, 0]])
            compare(table.dataList.count, 0)
            table.logEvent = record(true, 7, 3)
            feed([[8, 1700000000, 0, 2, 0], [5, 1700000000, 0, 2, 0]])
            compare(seqs(table), [5, 8])
        }

        // What a row holds: local date and time of the record, its value as a plain integer.
        function test_rowTexts_data() {
            return [
                { tag: "morning", ts: localSeconds(2024, 3, 5, 7, 8, 30), code: 0,
                  date: "2024/03/05", time: "07:08", value: "0" },
                { tag: "last minute of a year", ts: localSeconds(2023, 12, 31, 23, 59, 59), code: -12,
                  date: "2023/12/31", time: "23:59", value: "-12" },
                { tag: "afternoon", ts: localSeconds(2025, 10, 1, 13, 0, 0), code: 345,
                  date: "2025/10/01", time: "13:00", value: "345" }
            ]
        }

        function test_rowTexts(data) {
            const table = createTable()
            table.logEvent = record(true, 7, 1)
            feed([[9, data.ts, 2, 4, data.code]])
            const row = table.dataList.get(0)
            compare(row.date, data.date)
            compare(row.time, data.time)
            compare(row.value, data.value)
            compare(row.state, 2)
            compare(row.event, 4)
            compare(row.sort, data.ts * 1000)

            const item = rowItem(table, 0)
            verify(item)
            compare(findChild(item, "dateText").text, data.date)
            compare(findChild(item, "timeText").text, data.time)
            compare(findChild(item, "valueText").text, data.value)
        }

        // The service's cache reset empties the table only for the log shown; after it the same
        // sequence numbers are welcome again.
        function test_cacheReset_data() {
            return [
                { tag: "activity reset while activity is shown", isActivity: true, type: 0, emptied: true },
                { tag: "abnormal reset while activity is shown", isActivity: true, type: 1, emptied: false },
                { tag: "activity reset while abnormal is shown", isActivity: false, type: 0, emptied: false }
            ]
        }

        function test_cacheReset(data) {
            const table = createTable()
            table.logEvent = record(data.isActivity, 7, 2)
            if (data.isActivity) {
                feed([[1, 1700000000, 0, 2, 0], [2, 1700000060, 0, 2, 0]])
            } else {
                // Rows as a finished snapshot leaves them.
                tryCompare(table, "_snapshotRendering", false)
                table.dataList.append([{ seq: 2, date: "", time: "", state: 0, event: 1, value: "", sort: 2 },
                                       { seq: 1, date: "", time: "", state: 0, event: 1, value: "", sort: 1 }])
            }
            HidServiceApi.eventCacheReset(data.type)
            compare(table.dataList.count, data.emptied ? 0 : 2)
            if (data.emptied) {
                feed([[2, 1700000060, 0, 2, 0]])
                compare(seqs(table), [2])
            }
        }

        // Event texts are resolved while shown, by the log's own vocabulary, and follow the
        // language at once; dates and values stay as built.
        function test_eventTexts() {
            const wasEnglish = I18n.isEn
            if (!wasEnglish)
                I18n.toggleLanguage()
            const table = createTable()
            table.logEvent = record(true, 7, 1)
            feed([[1, 1700000000, 1, 6, 0]])
            const eventText = () => findChild(rowItem(table, 0), "eventText").text
            compare(eventText(), "A Port Connected")
            I18n.toggleLanguage()
            compare(eventText(), "A端口连接成功")
            I18n.toggleLanguage()

            table.logEvent = record(false, 3, 1)
            tryCompare(table, "_snapshotRendering", false)
            table.dataList.append({ seq: 4, date: "2024/01/01", time: "10:00", state: 1, event: 0, value: "45 °C",
                                    sort: 4 })
            compare(eventText(), "OTP Discharging Overtemperature Protection")
            I18n.toggleLanguage()
            compare(eventText(), "高温放电保护已激活")
            compare(findChild(rowItem(table, 0), "valueText").text, "45 °C")
            I18n.toggleLanguage()
            compare(I18n.isEn, true)
        }

        // With nothing in the service's abnormal cache (revision 0 without a device) the first
        // check reads one empty snapshot at once; later checks see the same revision and read
        // nothing more.
        function test_emptyAbnormalCache() {
            const table = createTable()
            const timers = holdTimers(table)
            const readings = createTemporaryObject(signalSpy, tableCase, { target: table,
                                                                          signalName: "_snapshotRenderingChanged" })
            table.logEvent = record(false, 3, 0)
            compare(readings.count, 2, "one reading, begun and finished")
            compare(table._renderedRevision, 0)
            compare(table._snapshotRendering, false)
            compare(table.dataList.count, 0)
            verify(!timers.batch.running)
            for (let i = 0; i < 3; ++i)
                timers.poll.triggered()
            compare(readings.count, 2)
        }

        // A vanished anchor row leaves the view where it is; a found one is brought back to the
        // top with its offset, and never past the last row.
        function test_restoreScrollAnchor_data() {
            return [
                { tag: "found", anchor: 20, offset: 13, contentY: 20 * 40 + 13 },
                { tag: "gone", anchor: 999, offset: 13, contentY: 77 },
                { tag: "near the end", anchor: 99, offset: 13, contentY: 100 * 40 - 262 }
            ]
        }

        function test_restoreScrollAnchor(data) {
            const table = createTable()
            table.logEvent = record(true, 7, 100)
            const rows = []
            for (let i = 0; i < 100; ++i)
                rows.push([i, 1700000000 - i * 60, 0, 1, 0])
            feed(rows)
            const list = findChild(table, "listView")
            compare(list.height, 331 - 43 - 26)
            list.contentY = 77
            table._scrollAnchorSeq = data.anchor
            table._scrollAnchorOffset = data.offset
            table.restoreScrollAnchor()
            compare(list.contentY, data.contentY)
            compare(table._scrollAnchorSeq, -1)
            compare(table._scrollAnchorOffset, 0)
        }

        // The last row in sight rounds its bottom corners, to within a pixel of the list's
        // bottom edge; the rows above are square. (Those below are out of sight.)
        function test_bottomRowRounded_data() {
            // The list is 262 high.
            return [
                { tag: "at the top", contentY: 0, firstRounded: 6 },
                { tag: "a row ending on the last pixel", contentY: 99, firstRounded: 8 },
                { tag: "a row ending two pixels above it", contentY: 100, firstRounded: 9 }
            ]
        }

        function test_bottomRowRounded(data) {
            const table = createTable()
            table.logEvent = record(true, 7, 20)
            const rows = []
            for (let i = 0; i < 20; ++i)
                rows.push([i, 1700000000 - i * 60, 0, 1, 0])
            feed(rows)
            const list = findChild(table, "listView")
            list.contentY = data.contentY
            for (let i = Math.floor(data.contentY / 40); i <= data.firstRounded; ++i) {
                const item = rowItem(table, i)
                verify(item, "row " + i)
                compare(item.atBottom, i >= data.firstRounded, "row " + i)
                compare(findChild(item, "rowFill").radius, i >= data.firstRounded ? 16 : 0, "row " + i)
            }
        }

        // The body's bottom corners are cut round in the colour of the panel around it.
        function test_cornerMasks() {
            const table = createTable()
            const masks = [findChild(table, "cornerMaskBottomLeft"), findChild(table, "cornerMaskBottomRight")]
            for (const mask of masks) {
                tryVerify(() => mask.available)
                mask.requestPaint()
            }
            waitForRendering(table)
            const image = grabImage(table)
            const w = table.width, h = table.height
            verify(Qt.colorEqual(image.pixel(0, h - 1), Theme.panel), "bottom left corner")
            verify(Qt.colorEqual(image.pixel(w - 1, h - 1), Theme.panel), "bottom right corner")
            verify(Qt.colorEqual(image.pixel(8, h - 8), Theme.panelDark), "inside the bottom left curve")
            verify(Qt.colorEqual(image.pixel(w - 9, h - 8), Theme.panelDark), "inside the bottom right curve")
        }

        // The columns take what the margins and gaps leave, by their weights, and the row texts
        // stand under their titles.
        function test_columns() {
            const table = createTable()
            table.logEvent = record(true, 7, 1)
            feed([[1, 1700000000, 0, 1, 0]])
            const unit = (1132 - 199) / 4.8
            const titles = []
            const headerRow = findChild(table, "tableHeader").children[0]
            for (let i = 0; i < headerRow.children.length; ++i) {
                if (headerRow.children[i].objectName === "columnTitle")
                    titles.push(headerRow.children[i])
            }
            compare(titles.length, 4)
            const weights = [0.8, 1, 2, 1]
            let x = 0
            for (let i = 0; i < 4; ++i) {
                fuzzyCompare(titles[i].width, unit * weights[i], 0.01)
                fuzzyCompare(titles[i].x, x, 0.01)
                x += unit * weights[i] + 53
            }
            const row = rowItem(table, 0)
            const texts = ["dateText", "timeText", "eventText", "valueText"]
            for (let i = 0; i < 4; ++i)
                fuzzyCompare(findChild(row, texts[i]).x, titles[i].x, 0.01)
        }
    }

    // The abnormal log read from the service's cache, filled by the simulated bank through the
    // real bridge and service. The table's timers are held: each 16 ms batch and each 2000 ms
    // check happens when the test fires it.
    TestCase {
        id: deviceCase
        name: "DiagnosticTableDevice"
        visible: true
        anchors.fill: parent
        when: windowShown

        function initTestCase() {
            // The service must be listening to the bridge before the first connection.
            verify(HidServiceApi.abnormalLogCacheMeta())
        }

        function init() {
            simulatedDevice.unplug()
            tryCompare(HidAutoConnect, "connected", false, 10000)
        }

        function cleanupTestCase() {
            simulatedDevice.unplug()
        }

        function meta() {
            return HidServiceApi.abnormalLogCacheMeta()
        }

        function waitForAbnormalCache(count) {
            tryVerify(() => meta().complete && !meta().syncing && meta().available === count, 60000,
                      "abnormal cache of " + count)
        }

        // A bank whose abnormal log holds `count` records, connected and read by the service.
        function connectWithAbnormal(count) {
            simulatedDevice.plugDevice()
            simulatedDevice.startNewLog(1, 1)
            simulatedDevice.appendEvents(1, count)
            tryCompare(HidAutoConnect, "connected", true, 15000)
            waitForAbnormalCache(count)
        }

        // The bank logs `count` newer abnormal records and the service takes them in.
        function growAbnormal(count) {
            const before = meta().revision
            const total = meta().available + count
            simulatedDevice.appendEvents(1, count)
            HidServiceApi.requestStatisticEvents()
            tryVerify(() => meta().revision > before, 30000, "revision moved")
            waitForAbnormalCache(total)
        }

        function createTable() {
            const table = createTemporaryObject(tableComponent, deviceCase)
            verify(table)
            return table
        }

        // The rows of the service's current snapshot, in its order.
        function snapshotSeqs() {
            const out = []
            for (let offset = 0; ; offset += 50) {
                const rows = HidServiceApi.readAbnormalLogSnapshot(offset, 50)
                if (rows.length === 0)
                    return out
                for (const row of rows)
                    out.push(row.seq)
            }
        }

        // The first snapshot after the switch: 50 rows a batch, read at offsets 0, 50 and 100,
        // in the snapshot's order; then the view at the top.
        function test_firstSnapshotInBatches() {
            connectWithAbnormal(120)
            const table = createTable()
            const timers = holdTimers(table)
            const list = findChild(table, "listView")
            table.logEvent = record(true, 1, 30)
            const rows = []
            for (let i = 1; i <= 30; ++i)
                rows.push([i, 1700000000 + i * 60, 0, 1, 0])
            tableCase.feed(rows)
            list.contentY = 500

            table.logEvent = record(false, 1, 120)
            compare(table._snapshotRendering, true)
            compare(table._snapshotSize, 120)
            compare(table.dataList.count, 0)
            const counts = []
            for (let i = 0; i < 3; ++i) {
                nextBatch(timers)
                counts.push(table.dataList.count)
            }
            compare(counts, [50, 100, 120])
            verify(!timers.batch.running, "no batch after the last")
            compare(table._snapshotRendering, false)
            compare(table._renderedRevision, meta().revision)
            compare(seqs(table), snapshotSeqs())
            compare(list.contentY, 0)
            compare(table.calls, ["request 1 30", "probe 1 30"], "no activity request for the abnormal log")
        }

        // A log that grows while shown is read again at the next check; the row that was at the
        // top of the view is at the top again, scrolled into by the same amount. Twice: a list
        // refilled while scrolled no longer starts at 0.
        function test_growthKeepsTheAnchor_data() {
            return [
                { tag: "inside a row", row: 30, offset: 13, added: 5 },
                { tag: "at a row's top", row: 61, offset: 0, added: 7 }
            ]
        }

        function test_growthKeepsTheAnchor(data) {
            connectWithAbnormal(120)
            const table = createTable()
            const timers = holdTimers(table)
            const list = findChild(table, "listView")
            table.logEvent = record(false, 1, 120)
            for (let i = 0; i < 3; ++i)
                nextBatch(timers)
            compare(table.dataList.count, 120)

            list.contentY = list.originY + data.row * 40 + data.offset
            const anchor = table.dataList.get(data.row).seq
            timers.poll.triggered()
            compare(table._snapshotRendering, false, "nothing new, nothing read")
            for (let growth = 1; growth <= 2; ++growth) {
                growAbnormal(data.added)
                timers.poll.triggered()
                compare(table._snapshotRendering, true, "the check found the new revision")
                compare(table.dataList.count, 0)
                for (let i = 0; i < 3; ++i)
                    nextBatch(timers)
                compare(table._snapshotRendering, false)
                compare(table.dataList.count, 120 + growth * data.added)

                const top = list.indexAt(1, list.contentY + 1)
                compare(top, data.row + growth * data.added)
                compare(table.dataList.get(top).seq, anchor)
                compare(list.contentY - list.itemAtIndex(top).y, data.offset)
            }
        }

        // A revision that moves during a reading does not stop it; the next check reads the
        // new snapshot.
        function test_revisionDuringReading() {
            connectWithAbnormal(120)
            const table = createTable()
            const timers = holdTimers(table)
            table.logEvent = record(false, 1, 120)
            nextBatch(timers)
            compare(table.dataList.count, 50)
            const first = table._snapshotRevision

            growAbnormal(5)
            timers.poll.triggered()
            compare(table._snapshotSize, 120, "the reading goes on")
            nextBatch(timers)
            nextBatch(timers)
            compare(table._snapshotRendering, false)
            compare(table.dataList.count, 120)
            compare(table._renderedRevision, first)

            timers.poll.triggered()
            compare(table._snapshotSize, 125)
            for (let i = 0; i < 3; ++i)
                nextBatch(timers)
            compare(table.dataList.count, 125)
            compare(table._renderedRevision, meta().revision)
        }

        // On the animation clock, which the table's timers follow: the snapshot taken as the
        // abnormal log is chosen comes in 50 rows every 16 ms, and a log that grows meanwhile is
        // read at the next check, two seconds after the first and not sooner.
        function test_checksAndBatchesOnTheClock() {
            connectWithAbnormal(120)
            animationClock.install()
            // The first step after an install carries the real time since the last frame.
            animationClock.advanceBy(0)
            clockKeeper.start()
            try {
                const table = createTable()
                table.logEvent = record(false, 1, 120)
                settle()
                const counts = []
                for (const ms of [15, 1, 15, 1, 15, 1]) {
                    step(ms)
                    counts.push(table.dataList.count)
                }
                compare(counts, [0, 50, 50, 100, 100, 120])
                compare(table._snapshotRendering, false)

                // In real time, while the clock stands: no check comes meanwhile.
                growAbnormal(5)
                step(2000 - 48 - 1)
                compare(table._snapshotRendering, false, "no check before two seconds")
                step(1)
                compare(table._snapshotRendering, true, "the check two seconds after the first")
                compare(table._snapshotSize, 125)
            } finally {
                clockKeeper.stop()
                animationClock.uninstall()
            }
        }

        // Lets timers started by the last step register with the clock, which stands meanwhile.
        function settle() {
            for (let i = 0; i < 5; ++i)
                wait(0)
        }

        function step(ms) {
            animationClock.advanceBy(ms)
            settle()
        }

        // Choosing the activity log in the middle of a reading ends it: the abnormal rows go,
        // no further batch arrives and the checks stop.
        function test_switchEndsTheReading() {
            connectWithAbnormal(120)
            const table = createTable()
            const timers = holdTimers(table)
            table.logEvent = record(false, 1, 120)
            verify(timers.poll.running)
            nextBatch(timers)
            compare(table.dataList.count, 50)
            table.logEvent = record(true, 1, 40)
            compare(table.dataList.count, 0)
            verify(!timers.batch.running)
            verify(!timers.poll.running)
            timers.batch.triggered()
            growAbnormal(5)
            timers.poll.triggered()
            compare(table.dataList.count, 0)
            compare(table._snapshotRendering, false)
            compare(table.calls, ["request 1 40", "probe 1 40"])
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }

    // Keeps the animation clock in charge of the table's timers while a test moves it: with only
    // pauses running (QML timers are), Qt times them on real time.
    NumberAnimation {
        id: clockKeeper
        target: top
        property: "opacity"
        loops: Animation.Infinite
        from: 1
        to: 1
        duration: 1000
    }
}
