import QtQuick
import QtQuick.Controls
import Quorvantine
import "CornerMask.js" as CornerMask

// One of the device's two event logs, newest first: date, time, event and value. Activity
// records arrive one signal at a time after a request; the abnormal log is read from the
// service's cache as a frozen snapshot, in small batches, whenever the cache's revision moves.
Rectangle {
    id: root

    // {isActivity, no, count}, replaced as a whole on every change.
    required property var logEvent

    readonly property ListModel dataList: ListModel {}
    readonly property int rowHeight: 40
    // Rows read from the snapshot per step, and the pause between steps: a long log is never
    // moved into the list in one go.
    readonly property int snapshotBatchSize: 50

    // Sequence numbers of the activity rows shown, as keys: a repeat is dropped without a scan.
    property var _uniqueSet: new Set()
    property int _displayedEventType: -1
    property bool _probeOnNextRequest: false
    property double _renderedRevision: -1
    property double _snapshotRevision: -1
    property int _snapshotSize: 0
    property int _snapshotOffset: 0
    property bool _snapshotRendering: false
    property bool _positionAtBeginningOnNextSnapshot: false
    property bool _snapshotShouldPositionAtBeginning: false
    property int _scrollAnchorSeq: -1
    property real _scrollAnchorOffset: 0

    color: Theme.panelDark
    radius: Theme.panelRadius
    clip: true
    height: parent ? parent.height : 0

    onLogEventChanged: requireDataOnChange()

    function requireDataOnChange() {
        const eventType = logEvent.isActivity ? 0 : 1
        const typeChanged = eventType !== _displayedEventType
        if (typeChanged) {
            cancelAbnormalSnapshot()
            resetTable()
            _displayedEventType = eventType
            _positionAtBeginningOnNextSnapshot = eventType === 1
            _probeOnNextRequest = true
        }
        if (eventType === 1) {
            if (typeChanged)
                checkAbnormalCache()
            return
        }
        // Before the page's first statistics the count is a placeholder 0, which the service
        // would take for an emptied log and drop its cache.
        if (logEvent.no < 0)
            return
        if (logEvent.count > 0)
            listView.positionViewAtBeginning()
        const withProbe = _probeOnNextRequest && logEvent.count > 0
        _probeOnNextRequest = false
        request()
        if (withProbe)
            probe()
    }

    function request() {
        HidServiceApi.requestActivityEvents(logEvent.no, logEvent.count)
    }

    function probe() {
        HidServiceApi.probeActivityEvents(logEvent.no, logEvent.count)
    }

    function resetTable() {
        _uniqueSet = new Set()
        dataList.clear()
    }

    // Binary search for the place of `item` by `role`; among equal keys the new item goes
    // first, so the latest arrival of one second is shown on top.
    function insertSorted(model, item, role, order) {
        const key = item[role]
        let low = 0
        let high = model.count
        while (low < high) {
            const mid = Math.floor((low + high) / 2)
            const other = model.get(mid)[role]
            if (order === Qt.DescendingOrder ? other > key : other < key)
                low = mid + 1
            else
                high = mid
        }
        model.insert(low, item)
    }

    function formatDate(date) {
        return Qt.formatDateTime(date, "yyyy/MM/dd")
    }

    function formatTime(date) {
        return Qt.formatDateTime(date, "HH:mm")
    }

    function onActivityEvent(seq, ts, status, info, code) {
        if (!logEvent.isActivity || _uniqueSet.has(seq))
            return
        _uniqueSet.add(seq)
        const t = ts * 1000
        const date = new Date(t)
        insertSorted(dataList, {
            seq: seq,
            date: formatDate(date),
            time: formatTime(date),
            state: status,
            event: info,
            value: String(code),
            sort: t
        }, "sort", Qt.DescendingOrder)
    }

    function onEventCacheReset(eventType) {
        if (eventType === _displayedEventType)
            resetTable()
    }

    function checkAbnormalCache() {
        if (logEvent.isActivity)
            return
        const revision = Number(HidServiceApi.abnormalLogCacheMeta().revision)
        // A revision that moves during a reading is taken up by the first check after it.
        if (_snapshotRendering || revision === _renderedRevision)
            return
        beginAbnormalSnapshot()
    }

    function beginAbnormalSnapshot() {
        _snapshotShouldPositionAtBeginning = _positionAtBeginningOnNextSnapshot
        _positionAtBeginningOnNextSnapshot = false
        if (_snapshotShouldPositionAtBeginning) {
            _scrollAnchorSeq = -1
            _scrollAnchorOffset = 0
        } else {
            captureScrollAnchor()
        }
        const info = HidServiceApi.beginAbnormalLogSnapshot()
        // The linter does not know the keys of a map.
        // qmllint disable type
        _snapshotRevision = Number(info.snapshotRevision)
        _snapshotSize = Number(info.available)
        // qmllint enable type
        _snapshotOffset = 0
        _snapshotRendering = true
        dataList.clear()
        if (_snapshotSize === 0)
            finishAbnormalSnapshot()
        else
            abnormalBatchTimer.start()
    }

    function appendAbnormalSnapshotBatch() {
        if (!_snapshotRendering || logEvent.isActivity)
            return
        const rows = HidServiceApi.readAbnormalLogSnapshot(_snapshotOffset, snapshotBatchSize)
        if (rows.length > 0)
            dataList.append(rows)
        _snapshotOffset += rows.length
        if (rows.length === 0 || _snapshotOffset >= _snapshotSize)
            finishAbnormalSnapshot()
        else
            abnormalBatchTimer.start()
    }

    function finishAbnormalSnapshot() {
        _renderedRevision = _snapshotRevision
        _snapshotRendering = false
        if (_snapshotShouldPositionAtBeginning)
            listView.positionViewAtBeginning()
        else
            restoreScrollAnchor()
        _snapshotShouldPositionAtBeginning = false
    }

    function cancelAbnormalSnapshot() {
        abnormalBatchTimer.stop()
        _snapshotRendering = false
        _snapshotRevision = -1
        _snapshotSize = 0
        _snapshotOffset = 0
        _renderedRevision = -1
        _snapshotShouldPositionAtBeginning = false
        _scrollAnchorSeq = -1
        _scrollAnchorOffset = 0
    }

    // The row at the top of the view and how far it is scrolled into, to bring it back after
    // the list is rebuilt. Positions count from the list's origin, which moves away from 0
    // when rows arrive in an emptied list that was scrolled.
    function captureScrollAnchor() {
        _scrollAnchorSeq = -1
        _scrollAnchorOffset = 0
        if (dataList.count === 0)
            return
        const position = listView.contentY - listView.originY
        let index = listView.indexAt(1, listView.contentY + 1)
        if (index < 0)
            index = Math.max(0, Math.min(dataList.count - 1, Math.floor(position / rowHeight)))
        _scrollAnchorSeq = dataList.get(index).seq
        _scrollAnchorOffset = position - index * rowHeight
    }

    function restoreScrollAnchor() {
        if (_scrollAnchorSeq < 0)
            return
        for (let i = 0; i < dataList.count; ++i) {
            if (dataList.get(i).seq !== _scrollAnchorSeq)
                continue
            listView.positionViewAtIndex(i, ListView.Beginning)
            // The list keeps the view within its rows, also near the end, where the row cannot
            // reach the top.
            listView.contentY = Math.max(listView.originY, listView.contentY + _scrollAnchorOffset)
            break
        }
        _scrollAnchorSeq = -1
        _scrollAnchorOffset = 0
    }

    function paintCornerMask(canvas, corner) {
        CornerMask.paintCornerMask(canvas, corner, Theme.panel)
    }

    Connections {
        target: HidServiceApi

        function onActivityEvent(seq: int, ts: double, status: int, info: int, code: int) {
            root.onActivityEvent(seq, ts, status, info, code)
        }
        function onEventCacheReset(eventType: int) {
            root.onEventCacheReset(eventType)
        }
    }

    Timer {
        id: abnormalPollTimer
        objectName: "abnormalPollTimer"
        interval: 2000
        repeat: true
        triggeredOnStart: true
        running: !root.logEvent.isActivity
        onTriggered: root.checkAbnormalCache()
    }

    Timer {
        id: abnormalBatchTimer
        objectName: "abnormalBatchTimer"
        interval: 16
        repeat: false
        onTriggered: root.appendAbnormalSnapshotBatch()
    }

    // Column widths share what the margins (2 × 20) and the three gaps (3 × 53) leave, by weight.
    readonly property real columnUnit: Math.max(0, width - 199) / 4.8
    readonly property var columnWeights: [0.8, 1, 2, 1]

    Rectangle {
        id: header
        objectName: "tableHeader"
        z: 3
        width: parent.width
        height: root.rowHeight
        color: Theme.panelDarker

        Row {
            x: 20
            anchors.verticalCenter: parent.verticalCenter

            ColumnTitle {
                width: root.columnUnit * root.columnWeights[0]
                //% "Date"
                text: qsTrId("date_u")
            }
            ColumnSeparator {}
            ColumnTitle {
                width: root.columnUnit * root.columnWeights[1]
                //% "Time"
                text: qsTrId("time_u")
            }
            ColumnSeparator {}
            ColumnTitle {
                width: root.columnUnit * root.columnWeights[2]
                //% "Event"
                text: qsTrId("event_u")
            }
            ColumnSeparator {}
            ColumnTitle {
                width: root.columnUnit * root.columnWeights[3]
                //% "Value"
                text: qsTrId("value_u")
            }
        }
    }

    component ColumnTitle: AppText {
        objectName: "columnTitle"
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        font.pixelSize: 20
    }

    // A bar between two titles and the gap after it: 53 in all, as between the row texts.
    component ColumnSeparator: Item {
        width: 53
        height: 30
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        Rectangle {
            width: 3
            height: 30
            color: Theme.panel
        }
    }

    Rectangle {
        id: headerRule
        z: 3
        anchors.top: header.bottom
        width: parent.width
        height: 3
        color: Theme.panel
    }

    ListView {
        id: listView
        objectName: "listView"
        anchors.top: headerRule.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 26
        model: root.dataList
        boundsBehavior: Flickable.StopAtBounds
        boundsMovement: Flickable.StopAtBounds

        // Qt 6.4's linter takes every name from outside a delegate for an unqualified one.
        // qmllint disable unqualified
        delegate: Item {
            id: row
            required property var model
            required property int index
            // A row being removed has lost its data while its texts are still bound.
            readonly property int eventCode: model.event !== undefined ? model.event : 0
            readonly property int eventState: model.state !== undefined ? model.state : 0
            // The last row in sight rounds its bottom corners.
            readonly property bool atBottom: y + root.rowHeight >= listView.contentY + listView.height - 1

            objectName: "tableRow"
            width: listView.width
            height: root.rowHeight

            Rectangle {
                objectName: "rowFill"
                anchors.fill: parent
                visible: row.index % 2 === 1
                color: Theme.panelDarker
                radius: row.atBottom ? Theme.panelRadius : 0
                // Square top corners over a rounded bottom.
                Rectangle {
                    width: parent.width
                    height: parent.height / 2
                    color: parent.color
                }
            }

            Row {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 53

                AppText {
                    objectName: "dateText"
                    width: root.columnUnit * root.columnWeights[0]
                    skipLangCheck: true
                    text: row.model.date
                }
                AppText {
                    objectName: "timeText"
                    width: root.columnUnit * root.columnWeights[1]
                    skipLangCheck: true
                    text: row.model.time
                }
                AppText {
                    objectName: "eventText"
                    width: root.columnUnit * root.columnWeights[2]
                    // Resolved here, never stored: a language switch needs no rebuild.
                    // QLocale has no QML type description for qmllint on Qt 6.4.
                    // qmllint disable type
                    text: root._displayedEventType === 0
                          ? I18n.resolveActivityEvent(row.eventCode, I18n.language)
                          : I18n.resolveAbnormalEvent(row.eventCode, row.eventState, I18n.language)
                    // qmllint enable type
                }
                AppText {
                    objectName: "valueText"
                    width: root.columnUnit * root.columnWeights[3]
                    skipLangCheck: true
                    text: row.model.value
                }
            }
        }
        // qmllint enable unqualified

        ScrollBar.vertical: PanelScrollBar {
            id: scrollBar
            objectName: "scrollBar"
        }
    }

    Canvas {
        objectName: "cornerMaskBottomLeft"
        z: 10
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: Theme.panelRadius
        height: Theme.panelRadius
        onPaint: root.paintCornerMask(this, 2)
    }

    Canvas {
        objectName: "cornerMaskBottomRight"
        z: 10
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: Theme.panelRadius
        height: Theme.panelRadius
        onPaint: root.paintCornerMask(this, 3)
    }
}
