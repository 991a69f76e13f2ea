// The device's two event logs: the statistics poll that announces them, the page requests that
// fetch their records, and the synchronisation that keeps one cache per log in step with the
// device; then the rows that the Diagnostics page and the report read from those caches.

#include "HidServiceApi.h"

#include "common/I18n.h"
#include "common/LoggerManager.h"
#include "transport/HidBridge.h"
#include "transport/ReplyFrame.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace quorvantine::transport {

using common::I18n;
using common::LoggerManager;

namespace {

// These event-type values appear as the first byte of each page request and as bits 4–5 of a
// record's flags byte; a reply record with any type above kAbnormal is skipped.
constexpr uint8_t kActivity = 0;
constexpr uint8_t kAbnormal = 1;
// A statistic reply must carry this many bytes: two one-byte log numbers, then eight 16-bit fields
// at offsets 2 through 16.
constexpr size_t kStatisticSize = 18;
// A page request asks for at most this many records, and a records reply holding more than this
// many is rejected.
constexpr int kRecordsPerPage = 3;
// A request or a sync that has heard nothing for this long is given up.
constexpr qint64 kResponseTimeoutMs = 30000;

LoggerManager& logger()
{
    return LoggerManager::instance();
}

// The same string serves as the log prefix and as the request name for that type; any type other
// than kAbnormal counts as activity.
const char* logName(uint8_t eventType)
{
    return eventType == kAbnormal ? "requestAbnormalEvents" : "requestActivityEvents";
}

QDateTime localTime(uint64_t ts)
{
    return QDateTime::fromSecsSinceEpoch(qint64(ts));
}

// Value of an abnormal record as the report prints it.
QString reportValueText(uint8_t info, int16_t code)
{
    // Info values 0 and 1 scale the code by 0.1 and print it in °C, 2, 3 and 5 scale by 0.001 in
    // V, and 4 scales by 0.001 in A, with up to six significant digits. For example, code 253 with
    // info 0 prints "25.3 °C", and code -1200 with info 4 prints "-1.2 A".
    switch (info) {
    case 0:
    case 1:
        return QString::number(code * 0.1, 'g', 6) + QStringLiteral(" \u00B0C");
    case 2:
    case 3:
    case 5:
        return QString::number(code * 0.001, 'g', 6) + QStringLiteral(" V");
    case 4:
        return QString::number(code * 0.001, 'g', 6) + QStringLiteral(" A");
    // For any other info value the raw code is printed, and only 0 shows as N/A.
    default:
        return code == 0 ? QStringLiteral("N/A") : QString::number(code);
    }
}

// Value of an abnormal record as the Diagnostics table shows it.
QString tableValueText(uint8_t info, int16_t code)
{
    // Unlike the report, temperatures are rounded to whole degrees and V or A always get three
    // decimals. For example, code 255 with info 0 shows "26 °C", code -4 shows "0 °C", and code
    // 1500 with info 2 shows "1.500 V". For other info values, negative codes also show N/A.
    switch (info) {
    case 0:
    case 1:
        // std::round takes halves away from zero; adding 0.0 turns a rounded -0 into 0.
        return QString::number(std::round(code * 0.1) + 0.0, 'f', 0) + QStringLiteral(" \u00B0C");
    case 2:
    case 3:
    case 5:
        return QString::number(code * 0.001, 'f', 3) + QStringLiteral(" V");
    case 4:
        return QString::number(code * 0.001, 'f', 3) + QStringLiteral(" A");
    default:
        return code < 1 ? QStringLiteral("N/A") : QString::number(code);
    }
}

} // namespace

// The u16 at offset 0, the u64 at 2, the low nibble of byte 10, byte 12 and the i16 at 14 fill the
// record. Bits 4–5 of byte 10 give the event type, which is returned beside the record rather than
// stored in it.
EventRecord readEventRecord(const ReplyFrame& frame, size_t at)
{
    const uint8_t flags = frame.u8(at + 10);
    return {CacheEvtInfo{frame.u16(at), frame.u64(at + 2), uint8_t(flags & 0x0F), frame.u8(at + 12),
                         frame.i16(at + 14)},
            uint8_t((flags >> 4) & 3)};
}

// Builds one row per cached record, with its event and value text taken from the callbacks, and
// returns the rows newest first. The callers hold the cache's shared lock for the whole call,
// because cache is read by reference.
QVariantList resortCachedEventLogs(I18n& i18n, const QList<CacheEvtInfo>& cache, bool,
                                   const std::function<QString(uint8_t, uint8_t)>& eventText,
                                   const std::function<QString(uint8_t, int16_t)>& valueText)
{
    std::vector<std::pair<uint64_t, QVariantMap>> rows;
    rows.reserve(size_t(cache.size()));
    for (const CacheEvtInfo& record : cache) {
        const QDateTime dt = localTime(record.ts);
        // The zone offset in force at that moment, in minutes, chooses the abbreviation; for
        // example, UTC+05:30 gives 19800 / 60 = 330.
        const auto offsetMinutes = int16_t(dt.offsetFromUtc() / 60);
        rows.emplace_back(record.ts,
                          QVariantMap{{QStringLiteral("date"), dt.toString(QStringLiteral("yyyy/MM/dd"))},
                                      {QStringLiteral("ts"), qlonglong(record.ts)},
                                      {QStringLiteral("time"), dt.toString(QStringLiteral("HH:mm")) + ' ' +
                                                                   i18n.offsetToAbbreviation(offsetMinutes)},
                                      {QStringLiteral("event"), eventText(record.status, record.info)},
                                      {QStringLiteral("value"), valueText(record.info, record.code)},
                                      {QStringLiteral("status"), int(record.status)}});
    }
    // Newest first; records of the same second keep their cache order. One sort, not an
    // insertion per row: a full log would otherwise take quadratic time.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QVariantList out;
    out.reserve(qsizetype(rows.size()));
    for (auto& row : rows)
        out.append(std::move(row.second));
    return out;
}

// ---- state accessors ----

EventSyncState& HidServiceApi::eventSyncState(uint8_t eventType)
{
    // Any type other than kAbnormal selects the activity log; eventCache and eventCacheMutex
    // dispatch the same way, so a state, its cache and its lock always belong to one log.
    return eventType == kAbnormal ? abnormalSyncState : activitySyncState;
}

QList<CacheEvtInfo>& HidServiceApi::eventCache(uint8_t eventType)
{
    return eventType == kAbnormal ? abnormalCache : activityCache;
}

std::shared_mutex& HidServiceApi::eventCacheMutex(uint8_t eventType)
{
    return eventType == kAbnormal ? abnormalCacheMutex : activityCacheMutex;
}

// The caches are cleared under their write locks. Resetting the sync states leaves both logs
// unavailable, so the next requestEvents for either log takes the Full path. The statistic poll
// flags are left as they are.
void HidServiceApi::resetEventLogs()
{
    {
        std::unique_lock lock(abnormalCacheMutex);
        abnormalCache.clear();
    }
    abnormalSyncState = {};
    abnormalCacheRevision = 0;
    snapshotRevision = 0;
    abnormalSnapshot.clear();
    {
        std::unique_lock lock(activityCacheMutex);
        activityCache.clear();
    }
    activitySyncState = {};
}

// ---- statistics ----

bool HidServiceApi::requestStatisticEvents(HidRequestPriority priority)
{
    // If queueRequest gives no answer, this counts as not queued.
    return queueRequest("requestStatisticEvents", CmdDeviceEvents, SubEventStatistic, {}, priority)
        .value_or(false);
}

// A user-triggered request at Normal priority. The send time is stored only when the request was
// queued, so that pollStatisticEvents can time it out and retry.
void HidServiceApi::requestStatisticEvents()
{
    if (statisticInFlight || !HidBridge::instance()->connected())
        return;
    if (requestStatisticEvents(Normal)) {
        statisticInFlight = true;
        statisticRequestMs = nowMs();
    }
}

void HidServiceApi::setStatisticPollInterval(int ms)
{
    statisticPollTimer.setInterval(ms);
}

// This is the timer's background poll. An outstanding request is waited on while background frames
// remain queued, or for up to kResponseTimeoutMs; after that it is dropped and sent again. While
// the abnormal log is syncing, the poll is deferred until finishEventResponse calls it again,
// unless recoverEventSyncTimeout gives that sync up first.
void HidServiceApi::pollStatisticEvents()
{
    HidBridge* bridge = HidBridge::instance();
    if (!bridge->connected())
        return;
    const qint64 now = nowMs();
    if (statisticInFlight) {
        // The reply is still due while our own request waits in the queue.
        if (bridge->backgroundQueueDepth() != 0 || now - statisticRequestMs < kResponseTimeoutMs)
            return;
        logger() << "requestStatisticEvents: background response timeout, retry" << std::endl;
        statisticInFlight = false;
        statisticRequestMs = 0;
    }
    if (abnormalSyncState.busy() && !recoverEventSyncTimeout(kAbnormal, now)) {
        statisticDeferred = true; // run when the abnormal log's response ends
        return;
    }
    if (requestStatisticEvents(Background)) {
        statisticInFlight = true;
        statisticRequestMs = now;
        statisticDeferred = false;
    }
}

// Splits the range into page requests of at most kRecordsPerPage records. For example, start 10
// and amount 7 send (10,3), (13,3) and (16,1). Each request carries the type, the 16-bit index low
// byte first, and the count. It stops at the first page that is not queued, and pages already
// queued stay queued.
bool HidServiceApi::enqueueEventRequests(uint8_t eventType, uint16_t start, uint16_t amount)
{
    const char* name = logName(eventType);
    // The abnormal log is synchronised in the background, behind the user's own requests.
    const HidRequestPriority priority = eventType == kAbnormal ? Background : Normal;
    for (int i = 0; i < amount; i += kRecordsPerPage) {
        const auto index = uint16_t(start + i);
        const uint8_t data[] = {eventType, uint8_t(index), uint8_t(index >> 8),
                                uint8_t(std::min(int(amount) - i, kRecordsPerPage))};
        const std::optional<bool> queued =
            queueRequest(name, CmdDeviceEvents, SubEventRecords, QByteArrayView(data, sizeof data), priority);
        if (!queued)
            return false;
        if (!*queued) {
            logger() << name << ": enqueue failed" << std::endl;
            return false;
        }
    }
    return true;
}

void HidServiceApi::handleDeviceEvents(const ReplyFrame& frame)
{
    // The statistic reply announces each log's number and record count, together with the device's
    // extreme readings.
    if (frame.subcommand() == SubEventStatistic) {
        if (!hasReplyFields(frame, kStatisticSize, "handleDeviceEvents"))
            return;
        const uint8_t abnormalNo = frame.u8(0);
        const uint8_t activityNo = frame.u8(1);
        const uint16_t abnormalCount = frame.u16(2);
        const uint16_t activityCount = frame.u16(4);
        const int16_t maxTemp = frame.i16(6);
        const int16_t minTemp = frame.i16(8);
        const uint16_t maxVoltage = frame.u16(10);
        const uint16_t minVoltage = frame.u16(12);
        const uint16_t maxCharge = frame.u16(14);
        const uint16_t maxDischarge = frame.u16(16);
        logger() << "handleDeviceEvents: statistic abnormalNo(" << ushort(abnormalNo) << "), activityNo("
                 << ushort(activityNo) << "), abnormalCount(" << abnormalCount << "), activityCount("
                 << activityCount << "), maxTemp(" << maxTemp << "), minTemp(" << minTemp << "), maxVoltage("
                 << maxVoltage << "), minVoltage(" << minVoltage << "), maxCharge(" << maxCharge
                 << "), maxDischarge(" << maxDischarge << ")" << std::endl;
        // A statistic reply ends the in-flight poll and any deferral, whichever request it
        // answers.
        statisticInFlight = false;
        statisticDeferred = false;
        statisticRequestMs = 0;
        // Each poll checks the abnormal log against the device as a probe: an unchanged snapshot
        // rechecks only the newest page, and a changed one reloads. Activity numbers are only
        // passed on through staticsEvent.
        requestEvents(kAbnormal, abnormalNo, abnormalCount, true);
        emit staticsEvent(abnormalNo, activityNo, abnormalCount, activityCount, maxTemp, minTemp, maxVoltage,
                          minVoltage, maxCharge, maxDischarge);
        return;
    }
    if (frame.subcommand() != SubEventRecords)
        return;

    const size_t length = frame.length();
    // A reply must hold whole records and no more than one page; a reply of two and a half
    // records, or of four, is dropped whole.
    if (length > kEventRecordSize * kRecordsPerPage || length % kEventRecordSize != 0) {
        logger() << "handleDeviceEvents: invalid event payload length=" << length << std::endl;
        return;
    }
    // An empty reply changes no sync state; a sync still waiting on it is cleared later by
    // recoverEventSyncTimeout.
    if (length == 0) {
        logger() << "handleDeviceEvents: no events" << std::endl;
        return;
    }
    bool sawActivity = false;
    bool sawAbnormal = false;
    bool appendedAbnormal = false;
    // One reply may mix both types, and each record goes to its own log.
    for (size_t at = 0; at < length; at += kEventRecordSize) {
        const auto [record, type] = readEventRecord(frame, at);
        if (type > kAbnormal) {
            logger() << "handleDeviceEvents: Not matched resolved for type " << ushort(type) << std::endl;
            continue;
        }
        logger() << "handleDeviceEvents: " << (type == kAbnormal ? "abnormal " : "activity ") << "seq("
                 << record.seq << "), ts(" << record.ts << "), state(" << ushort(record.status) << "), info("
                 << ushort(record.info) << "), code(" << record.code << ")" << std::endl;
        const bool appended = acceptEventRecord(type, record);
        if (type == kAbnormal) {
            sawAbnormal = true;
            appendedAbnormal = appendedAbnormal || appended;
        } else {
            sawActivity = true;
        }
    }
    // finishEventResponse runs once per log present, and only after all of the reply's records are
    // counted, so page completion is judged on whole replies.
    if (sawActivity)
        finishEventResponse(kActivity);
    if (sawAbnormal) {
        // The revision moves only when a new abnormal record was cached. This lets
        // abnormalLogCacheMeta show that a snapshot taken earlier is stale.
        if (appendedAbnormal)
            ++abnormalCacheRevision;
        finishEventResponse(kAbnormal);
    }
}

// ---- synchronisation ----

void HidServiceApi::requestActivityEvents(uint8_t no, int amount)
{
    requestEvents(kActivity, no, amount, false);
}

// The probe variants pass probe = true; they differ from the plain requests only when the snapshot
// is unchanged or a sync is running.
void HidServiceApi::probeActivityEvents(uint8_t no, int amount)
{
    requestEvents(kActivity, no, amount, true);
}

void HidServiceApi::requestAbnormalEvents(uint8_t no, int amount)
{
    requestEvents(kAbnormal, no, amount, false);
}

void HidServiceApi::probeAbnormalEvents(uint8_t no, int amount)
{
    requestEvents(kAbnormal, no, amount, true);
}

void HidServiceApi::requestEvents(uint8_t eventType, uint8_t no, int amount, bool probe)
{
    const char* name = logName(eventType);
    // The amount must fit the 16-bit counts that the state and the page requests carry.
    if (amount < 0 || amount > 0xFFFF) {
        logger() << name << ": invalid amount=" << amount << std::endl;
        return;
    }
    const qint64 now = nowMs();
    // A timed-out sync is cleared first, so that a dead sync does not hold this request back as
    // busy.
    recoverEventSyncTimeout(eventType, now);
    EventSyncState& state = eventSyncState(eventType);

    // While a sync runs, only the latest snapshot is kept; finishEventResponse runs it once that
    // sync ends. A plain request still replays the activity cache at once.
    if (state.busy()) {
        if (!probe)
            replayEventCache(eventType);
        state.pendingSaved = true;
        state.pendingNo = no;
        state.pendingAmount = uint16_t(amount);
        logger() << name << ": already loading, save pending snapshot no=" << ushort(no)
                 << ",amount=" << amount << std::endl;
        return;
    }
    // A loaded non-empty snapshot whose cache is empty cannot be trusted, so the log is marked
    // unavailable, which forces a Full load below.
    if (state.available && state.loadedCount != 0) {
        bool empty = false;
        {
            std::shared_lock lock(eventCacheMutex(eventType));
            empty = eventCache(eventType).isEmpty();
        }
        if (empty) {
            logger() << name << ": non-empty snapshot has empty cache, invalidate cache" << std::endl;
            state.available = false;
        }
    }
    // stableCount counts repeated probes of the same snapshot; any other snapshot restarts it.
    if (no != state.loadedNo || amount != state.loadedCount)
        state.stableCount = 0;

    enum Action { Same = 0, Full = 1, Incremental = 2 };
    const int base = state.loadedCount;
    Action action = Full;
    int fetchSize = amount;
    // Given a loaded snapshot (no 5, count 20): a request for (5,20) is Same; (5,26) or (6,26) is
    // Incremental and fetches 6 records; (6,20), (5,12) or any request without an available cache
    // is Full.
    if (state.available && amount <= base) {
        action = (no != state.loadedNo || amount < base) ? Full : Same;
    } else if (state.available) {
        action = Incremental;
        fetchSize = amount - base;
    }
    logger() << name << ": loadedNo=" << ushort(state.loadedNo) << ",loadedCount=" << state.loadedCount
             << ",no=" << ushort(no) << ",amount=" << amount << ",action=" << int(action) << std::endl;

    // A plain request replays the cache. A probe of a complete cache refetches the newest page to
    // compare it. A probe of an incomplete cache rebuilds it on the second probe in a row that
    // sees this snapshot.
    if (action == Same) {
        if (!probe) {
            replayEventCache(eventType);
        } else if (amount == 0) {
            // Nothing to compare.
        } else if (state.complete) {
            // The probe fetches up to one page from index 0 into receivedRecords; the cache itself
            // is not touched.
            state.probing = true;
            state.no = no;
            state.amount = uint16_t(amount);
            state.fetchCount = uint16_t(std::min(amount, kRecordsPerPage));
            state.received = 0;
            state.lastActivityMs = now;
            state.receivedRecords.clear();
            // If the request cannot be queued, the log is marked unavailable, so the next request
            // reloads it fully.
            if (!enqueueEventRequests(eventType, 0, state.fetchCount)) {
                state.probing = false;
                state.available = false;
            }
        } else if (++state.stableCount >= 2) {
            logger() << name << ": snapshot stable, reconcile incomplete cache" << std::endl;
            state.available = false;
            state.stableCount = 0;
            requestEvents(eventType, no, amount, false);
        }
        return;
    }

    // Both the Full and Incremental paths start here, with every per-sync counter restarted;
    // newest is refilled from the first record received from index 0.
    state.available = false;
    state.loading = true;
    state.incremental = action == Incremental;
    state.anchorFound = false;
    state.conflict = false;
    state.no = no;
    state.amount = uint16_t(amount);
    state.fetchCount = uint16_t(fetchSize);
    state.received = 0;
    state.fetchStart = 0;
    state.step = 0;
    state.stepReceived = 0;
    state.lastActivityMs = now;
    state.anchor = {};
    state.newest = {};
    state.receivedRecords.clear();

    // The cache is emptied under its write lock. Abnormal readers learn of it through the
    // revision, which moves only if records were dropped; activity listeners learn of it through
    // eventCacheReset.
    if (action == Full) {
        state.complete = false;
        state.savedAnchor = {};
        bool heldRecords = false;
        {
            std::unique_lock lock(eventCacheMutex(eventType));
            heldRecords = !eventCache(eventType).isEmpty();
            eventCache(eventType).clear();
        }
        if (eventType == kAbnormal) {
            if (heldRecords)
                ++abnormalCacheRevision;
        } else {
            emit eventCacheReset(eventType);
        }
        // A snapshot with zero records counts as loaded at once, without sending a request.
        if (fetchSize == 0) {
            state.available = true;
            state.loading = false;
            state.complete = true;
            state.loadedNo = no;
            state.loadedCount = uint16_t(amount);
        } else if (!enqueueEventRequests(eventType, 0, state.fetchCount)) {
            state.available = false;
            state.loading = false;
        }
        return;
    }

    // The newest record of the last load marks where the cached records begin, so that only the
    // records after it need fetching.
    if (state.savedAnchor.valid)
        state.anchor = state.savedAnchor;
    // Without an anchor the new records cannot be told apart from the cached ones. Because
    // available is false, the recursive call takes the Full path.
    if (!state.anchor.valid) {
        logger() << name << ": incremental cache has no anchor, rebuild cache" << std::endl;
        state.incremental = false;
        state.available = false;
        state.loading = false;
        requestEvents(eventType, no, amount, false);
        return;
    }
    // Pages are fetched one step at a time, until the anchor shows up or the snapshot runs out.
    state.step = uint8_t(std::min(amount, kRecordsPerPage));
    if (!enqueueEventRequests(eventType, 0, state.step)) {
        state.incremental = false;
        state.available = false;
        state.loading = false;
    }
}

// Returns true only when the record was newly added to the cache.
bool HidServiceApi::acceptEventRecord(uint8_t eventType, const CacheEvtInfo& record)
{
    EventSyncState& state = eventSyncState(eventType);
    // Replies that arrive after a sync was dropped or finished are ignored.
    if (!state.busy()) {
        logger() << "handleDeviceEvents: ignore stale event seq=" << record.seq << std::endl;
        return false;
    }
    state.lastActivityMs = nowMs();
    ++state.received;
    // The first record from index 0 is the newest one, and it becomes the next sync's anchor.
    if (state.loading && !state.newest.valid && state.fetchStart == 0)
        state.newest = {true, record};
    if (state.incremental) {
        ++state.stepReceived;
        if (state.anchor.matches(record))
            state.anchorFound = true;
    }
    // Probe records are kept aside for comparison in finishEventResponse and are never cached.
    if (state.probing) {
        state.receivedRecords.append(record);
        return false;
    }

    bool conflicting = false;
    {
        std::unique_lock lock(eventCacheMutex(eventType));
        QList<CacheEvtInfo>& cache = eventCache(eventType);
        // Records are matched by sequence number. A cached record with the same content is
        // skipped, while one with different content marks a conflict, which keeps the load from
        // counting as complete.
        const auto found = std::find_if(cache.cbegin(), cache.cend(),
                                        [&](const CacheEvtInfo& cached) { return cached.seq == record.seq; });
        if (found == cache.cend())
            cache.append(record);
        else if (*found == record)
            return false;
        else
            conflicting = true;
    }
    if (conflicting) {
        state.conflict = true;
        logger() << "handleDeviceEvents: conflicting duplicate seq=" << record.seq << std::endl;
        return false;
    }
    logger() << "handleDeviceEvents: cached unique seq=" << record.seq << std::endl;
    // Only activity records are emitted live; abnormal records are read through the snapshot
    // functions.
    if (eventType != kAbnormal)
        emit activityEvent(record.seq, record.ts, record.status, record.info, record.code);
    return true;
}

void HidServiceApi::finishEventResponse(uint8_t eventType)
{
    EventSyncState& state = eventSyncState(eventType);
    // A probe waits until every record it asked for has arrived.
    if (state.probing && state.received < state.fetchCount)
        return;

    const auto cachedCount = [&] {
        std::shared_lock lock(eventCacheMutex(eventType));
        return int(eventCache(eventType).size());
    };
    const auto markLoaded = [&](int cached) {
        state.available = true;
        state.loading = false;
        // Complete means there was no conflict and the cache holds exactly the target; for
        // example, a target of 20 with 19 unique records cached stays incomplete.
        state.complete = !state.conflict && state.amount == cached;
        state.loadedNo = state.no;
        state.loadedCount = state.amount;
    };

    bool compareProbe = state.probing;
    // Each incremental step waits for its whole page. Until the anchor appears the next page is
    // fetched; once the pages pass the snapshot's end, the cache is rebuilt. For example, with a
    // target of 8, pages start at 0, 3 and 6 (two records), and next then reaches 8.
    if (state.incremental) {
        if (state.stepReceived < state.step)
            return;
        if (!state.probing) {
            if (!state.anchorFound) {
                const int next = state.fetchStart + state.step;
                if (next >= state.amount) {
                    state.fetchStart = uint16_t(next);
                    logger() << "finishEventResponse: incremental anchor not found, rebuild cache"
                             << std::endl;
                    state.incremental = false;
                    state.available = false;
                    state.loading = false;
                    state.anchor = {};
                    requestEvents(eventType, state.no, state.amount, false);
                    return;
                }
                state.fetchStart = uint16_t(next);
                state.step = uint8_t(std::min(state.amount - next, kRecordsPerPage));
                state.stepReceived = 0;
                if (!enqueueEventRequests(eventType, state.fetchStart, state.step)) {
                    state.incremental = false;
                    state.available = false;
                    state.loading = false;
                    state.anchor = {};
                }
                return;
            }
            // The anchor was met, so every newer record is now cached, and this load's newest
            // record becomes the next anchor.
            state.incremental = false;
            state.anchor = {};
            if (state.newest.valid)
                state.savedAnchor = state.newest;
            const int cached = cachedCount();
            if (state.amount <= cached) {
                markLoaded(cached);
            } else {
                // The anchor was met, but the oldest records are missing: fetch just those.
                const int gap = state.amount - cached;
                // For example, a target of 30 with 27 cached fetches indexes 27 to 29. These
                // replies finish through the non-incremental branch, because incremental is now
                // false.
                logger() << "finishEventResponse: repair oldest cache gap, start=" << cached
                         << ",amount=" << gap << std::endl;
                state.fetchCount = uint16_t(gap);
                state.received = 0;
                state.fetchStart = uint16_t(cached);
                state.newest = {};
                if (!enqueueEventRequests(eventType, state.fetchStart, state.fetchCount)) {
                    state.available = false;
                    state.loading = false;
                }
                return;
            }
        }
    } else {
        // A Full load, or a gap repair, finishes only when it has received every record it asked
        // for.
        if (state.loading && state.received < state.fetchCount)
            return;
        if (!state.probing && state.loading) {
            const int cached = cachedCount();
            markLoaded(cached);
            if (state.newest.valid)
                state.savedAnchor = state.newest;
            // An incomplete cache stays available; a repeated probe of the same snapshot rebuilds
            // it later.
            if (!state.complete) {
                logger() << "finishEventResponse: incomplete cache, received=" << state.received
                         << ",unique=" << cached << ",target=" << state.amount
                         << ",keep cache available until snapshot is stable" << std::endl;
            }
        }
    }

    if (compareProbe) {
        // The probe passes only if it received every record it asked for and each one is cached
        // with identical content; any difference in the newest page causes a Full reload.
        bool match = state.receivedRecords.size() == state.fetchCount;
        if (match) {
            std::shared_lock lock(eventCacheMutex(eventType));
            const QList<CacheEvtInfo>& cache = eventCache(eventType);
            match = !cache.isEmpty();
            for (const CacheEvtInfo& record : std::as_const(state.receivedRecords)) {
                if (!match)
                    break;
                const auto found =
                    std::find_if(cache.cbegin(), cache.cend(),
                                 [&](const CacheEvtInfo& cached) { return cached.seq == record.seq; });
                match = found != cache.cend() && *found == record;
            }
        }
        state.probing = false;
        state.receivedRecords.clear();
        if (!match) {
            logger() << "finishEventResponse: newest records changed, rebuild cache" << std::endl;
            // Because available is false, the recursive call takes the Full path.
            state.available = false;
            requestEvents(eventType, state.no, state.amount, false);
            return;
        }
    }

    if (state.pendingSaved) {
        state.pendingSaved = false;
        // The abnormal log's snapshots come from the statistics poll, which only ever probes.
        requestEvents(eventType, state.pendingNo, state.pendingAmount, eventType == kAbnormal);
    } else if (eventType == kAbnormal && statisticDeferred) {
        pollStatisticEvents();
    }
}

// Returns true when it gave up a busy sync that has heard nothing for kResponseTimeoutMs. Because
// available is then false, the next request does a Full load, and the pending snapshot is dropped
// as well.
bool HidServiceApi::recoverEventSyncTimeout(uint8_t eventType, qint64 now)
{
    EventSyncState& state = eventSyncState(eventType);
    if (!state.busy() || now - state.lastActivityMs < kResponseTimeoutMs)
        return false;
    // Abnormal pages wait behind other background frames; they are not lost while queued.
    if (eventType == kAbnormal && HidBridge::instance()->backgroundQueueDepth() != 0)
        return false;
    logger() << logName(eventType) << ": response idle timeout, invalidate cache" << std::endl;
    state.available = false;
    state.loading = false;
    state.probing = false;
    state.incremental = false;
    state.pendingSaved = false;
    state.anchor = {};
    state.newest = {};
    state.receivedRecords.clear();
    return true;
}

void HidServiceApi::replayEventCache(uint8_t eventType)
{
    if (eventType == kAbnormal)
        return; // abnormal records reach QML through the snapshot readers
    // The copy lets the signals be emitted outside the lock, so a connected slot can take the
    // cache's lock without waiting on this one.
    QList<CacheEvtInfo> copy;
    {
        std::shared_lock lock(activityCacheMutex);
        copy = activityCache;
    }
    for (const CacheEvtInfo& record : std::as_const(copy))
        emit activityEvent(record.seq, record.ts, record.status, record.info, record.code);
}

// ---- rows and snapshots ----

QVariantList HidServiceApi::getCachedActivityLogs()
{
    // The activity value prints the raw code, with 0 shown as N/A.
    I18n& i18n = *I18n::instance();
    const QLocale language = i18n.language();
    std::shared_lock lock(activityCacheMutex);
    return resortCachedEventLogs(
        i18n, activityCache, false,
        [&](uint8_t, uint8_t info) { return i18n.resolveActivityEvent(info, language); },
        [](uint8_t, int16_t code) { return code == 0 ? QStringLiteral("N/A") : QString::number(code); });
}

QVariantList HidServiceApi::getCachedAbnormalLogs()
{
    I18n& i18n = *I18n::instance();
    const QLocale language = i18n.language();
    std::shared_lock lock(abnormalCacheMutex);
    return resortCachedEventLogs(
        i18n, abnormalCache, false,
        [&](uint8_t status, uint8_t info) { return i18n.resolveAbnormalEvent(info, status, language); },
        reportValueText);
}

// complete also requires the cache count to match the target. A revision above the one that
// beginAbnormalLogSnapshot returned means the cache has changed since that snapshot was taken.
QVariantMap HidServiceApi::abnormalLogCacheMeta() const
{
    const auto cached = qulonglong(abnormalCache.size());
    const EventSyncState& state = abnormalSyncState;
    return {{QStringLiteral("revision"), qulonglong(abnormalCacheRevision)},
            {QStringLiteral("available"), cached},
            {QStringLiteral("target"), int(state.amount)},
            {QStringLiteral("syncing"), state.busy()},
            {QStringLiteral("complete"), state.available && state.complete && cached == state.amount}};
}

// readAbnormalLogSnapshot pages through this sorted copy, so its rows stay consistent while the
// cache keeps changing. Ties in time put the higher sequence number first, unlike
// resortCachedEventLogs.
QVariantMap HidServiceApi::beginAbnormalLogSnapshot()
{
    abnormalSnapshot = abnormalCache;
    snapshotRevision = abnormalCacheRevision;
    std::sort(abnormalSnapshot.begin(), abnormalSnapshot.end(),
              [](const CacheEvtInfo& a, const CacheEvtInfo& b) {
                  return a.ts != b.ts ? a.ts > b.ts : a.seq > b.seq;
              });
    return {{QStringLiteral("snapshotRevision"), qulonglong(snapshotRevision)},
            {QStringLiteral("available"), qlonglong(abnormalSnapshot.size())}};
}

QVariantList HidServiceApi::readAbnormalLogSnapshot(int offset, int limit) const
{
    constexpr int kMaxRows = 50;
    const int size = int(abnormalSnapshot.size());
    // A limit below 1 or an offset outside the snapshot returns no rows.
    if (limit < 1 || offset < 0 || offset >= size)
        return {};
    // At most kMaxRows rows are returned per call; for example, size 120, offset 100 and limit 80
    // give end = min(150, 120) = 120, which is 20 rows.
    const int end = std::min(offset + std::min(limit, kMaxRows), size);
    QVariantList rows;
    rows.reserve(end - offset);
    for (int i = offset; i < end; ++i) {
        const CacheEvtInfo& record = abnormalSnapshot[i];
        const QDateTime dt = localTime(record.ts);
        rows.append(QVariantMap{{QStringLiteral("seq"), int(record.seq)},
                                {QStringLiteral("date"), dt.toString(QStringLiteral("yyyy/MM/dd"))},
                                {QStringLiteral("time"), dt.toString(QStringLiteral("HH:mm"))},
                                {QStringLiteral("state"), int(record.status)},
                                {QStringLiteral("event"), int(record.info)},
                                {QStringLiteral("value"), tableValueText(record.info, record.code)},
                                {QStringLiteral("sort"), double(record.ts) * 1000.0}});
    }
    return rows;
}

} // namespace quorvantine::transport
