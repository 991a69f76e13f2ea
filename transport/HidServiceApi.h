#pragma once

#include "transport/DeviceCommands.h"
#include "transport/NetworkTime.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <utility>

class QQmlEngine;
class QJSEngine;
class QUdpSocket;

namespace quorvantine::common {
class I18n;
}

namespace quorvantine::transport {

class ReplyFrame;

// Last reply frame of each static-information subcommand, as the decoder returned it.
using StaticInfoCache = QMap<uint8_t, QByteArray>;
// Per cell index: serial number and activation time, either of which may still be empty.
using CellItemInfoMap = QMap<uint8_t, std::pair<QString, QString>>;

struct CellRealtimeCacheEntry {
    QByteArray payload; // header and data of the reply, without its CRC
    qint64 ttlMs = 0;
    qint64 storedAtMs = 0; // on the monotonic clock
};

// One record of a device event log; `seq` identifies it within its log.
struct CacheEvtInfo {
    uint16_t seq = 0;
    uint64_t ts = 0; // seconds since 1970-01-01 UTC
    uint8_t status = 0;
    uint8_t info = 0;
    int16_t code = 0;

    friend bool operator==(const CacheEvtInfo&, const CacheEvtInfo&) = default;
};

// A 16-byte event record as the device sends it, in the records replies and as the current
// event: seq, ts, flags (status in bits 0-3, event type in bits 4-5), info, code.
inline constexpr size_t kEventRecordSize = 16;
struct EventRecord {
    CacheEvtInfo fields;
    uint8_t type = 0; // 0 activity, 1 abnormal; 2 and 3 are not used
};
// The record at payload offset `at`; the caller checks that the payload holds it.
EventRecord readEventRecord(const ReplyFrame& frame, size_t at);

// A remembered record: the newest record of a load, or where an incremental update stops.
struct EventKey {
    bool valid = false;
    CacheEvtInfo record;

    bool matches(const CacheEvtInfo& other) const { return valid && record == other; }
};

// Where one log's synchronisation with the device stands.
struct EventSyncState {
    bool available = false;   // the cache holds the snapshot loadedNo/loadedCount
    bool loading = false;     // a full fetch, an anchor search or a gap repair is running
    bool probing = false;     // the newest records are being re-read
    bool incremental = false; // the running fetch is an anchor search
    bool anchorFound = false;
    bool complete = false;     // the last load left exactly `amount` records and no conflict
    bool conflict = false;     // a cached seq arrived with other fields during this fetch
    bool pendingSaved = false; // a snapshot waits in pendingNo/pendingAmount
    uint8_t stableCount = 0;   // presentations of the same incomplete snapshot for a probe
    uint8_t loadedNo = 0;
    uint16_t loadedCount = 0;
    uint8_t no = 0;
    uint16_t amount = 0;
    uint16_t fetchCount = 0;
    uint16_t received = 0;
    uint16_t fetchStart = 0;
    uint8_t step = 0;
    uint8_t stepReceived = 0;
    EventKey anchor;
    EventKey newest;
    EventKey savedAnchor;
    uint8_t pendingNo = 0;
    uint16_t pendingAmount = 0;
    qint64 lastActivityMs = 0; // monotonic
    QList<CacheEvtInfo> receivedRecords;

    bool busy() const { return loading || probing; }
};

// Report rows of one event log, newest first (records of the same second in cache order).
QVariantList resortCachedEventLogs(common::I18n& i18n, const QList<CacheEvtInfo>& cache, bool unused,
                                   const std::function<QString(uint8_t status, uint8_t info)>& eventText,
                                   const std::function<QString(uint8_t info, int16_t code)>& valueText);

// The one object through which QML talks to the power bank: requests become frames for the
// HID bridge, and every reply the bridge delivers is decoded and turned into a typed signal.
// Replies are not matched to requests; a cached reply is replayed through the same handler,
// so a receiver cannot tell a replay from a live reply. GUI thread only.
class HidServiceApi : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static HidServiceApi* instance();
    static HidServiceApi* create(QQmlEngine* engine, QJSEngine* jsEngine);
    ~HidServiceApi() override;

    // Milliseconds on a clock that never jumps; cache lifetimes are measured on it.
    using MonotonicClock = std::function<qint64()>;
    // Tests move time on by hand; an empty function restores the steady clock.
    void setMonotonicClock(MonotonicClock clock);

    // ---- static information ----
    Q_INVOKABLE void requestStaticInfo();
    Q_INVOKABLE void requestAppTitle();
    Q_INVOKABLE void requestStaticCellInfo();
    Q_INVOKABLE void requestPortCount();

    // ---- live status ----
    Q_INVOKABLE void requestCellRealtimeStatus();
    Q_INVOKABLE void requestCellDetailInfo();
    Q_INVOKABLE void requestCellCurrentEvent();
    // Ports from `position` on, `amount` of them; values outside 0..255 are refused.
    Q_INVOKABLE void requestInputOutputInfo(int position, int amount);
    Q_INVOKABLE void requestDeviceSettings();
    // Brightness in percent and timeout in seconds; values the frame cannot carry
    // (outside 0..255 and 0..65535) are refused rather than wrapped.
    Q_INVOKABLE void setBrighteness(int brightness);
    Q_INVOKABLE void setScreenTimeout(int timeout);

    // ---- device event logs ----
    Q_INVOKABLE void requestStatisticEvents();
    Q_INVOKABLE void requestActivityEvents(uint8_t no, int amount);
    Q_INVOKABLE void probeActivityEvents(uint8_t no, int amount);
    Q_INVOKABLE void requestAbnormalEvents(uint8_t no, int amount);
    Q_INVOKABLE void probeAbnormalEvents(uint8_t no, int amount);
    Q_INVOKABLE QVariantList getCachedActivityLogs();
    Q_INVOKABLE QVariantList getCachedAbnormalLogs();
    Q_INVOKABLE QVariantMap abnormalLogCacheMeta() const;
    Q_INVOKABLE QVariantMap beginAbnormalLogSnapshot();
    Q_INVOKABLE QVariantList readAbnormalLogSnapshot(int offset, int limit) const;

    // ---- device clock ----
    // The NTP servers asked on each connection, in order, as IPv4 address literals.
    void setTimeServers(QStringList servers);

    // Tests slow the background statistics poll down to drive it by hand.
    void setStatisticPollInterval(int ms);

public slots:
    void onDeviceConnectionChanged(bool connected);
    void handlePacketReceived(const QByteArray& data);
    // One tick of the background statistics poll.
    void pollStatisticEvents();

signals:
    void brand(QString text);
    void factory(QString text);
    void batteryManufacturer(QString text);
    void batteryManufacturerCn(QString text);
    void productSn(QString text);
    void batteryType(QString text);
    void productionDate(QString text);
    void model(QString text);
    void cellItemInfo(int16_t index, QString sn, QString activateTs);
    void productName(QString text);
    void hardwareVersion(QString text);
    void softwareVersion(QString text);
    void originManufacturer(QString text);
    void batteryModel(QString text);
    void appTitle(QString text);
    void batteryInfo(uint16_t cellCount, uint32_t capacityMah, uint32_t voltageMv, uint16_t powerW,
                     uint16_t cycleRated, uint16_t fullVoltageMv);
    void portCount(uint16_t portCount);
    void supportProtocol(uint32_t protocol);
    void soc(uint16_t percent);
    void soh(uint16_t percent);
    void cycleCount(uint16_t count);
    void currentEvent(uint8_t type, uint8_t info);
    void cellDetailInfo(uint16_t index, uint16_t voltageMv, uint16_t currentMa, int16_t tempC);
    void staticsEvent(uint8_t abnormalNo, uint8_t activityNo, uint16_t abnormalCount, uint16_t activityCount,
                      int16_t maxTemp, int16_t minTemp, uint16_t maxVoltage, uint16_t minVoltage,
                      uint16_t maxCharge, uint16_t maxDischarge);
    void activityEvent(uint16_t seq, quint64 ts, uint8_t status, uint8_t info, int16_t code);
    // Declared for QML; abnormal records reach it through the snapshot readers instead.
    void abnormalEvent(uint16_t seq, quint64 ts, uint8_t status, uint8_t info, int16_t code);
    void eventCacheReset(uint8_t eventType);
    void portInfo(uint16_t index, uint8_t status, uint8_t type, uint16_t voltageMv, uint16_t currentMa,
                  int16_t tempC, uint8_t protocol, uint16_t powerW);
    void currentTime(quint64 ts);
    void brightness(uint16_t brightness);
    void screenTimeout(uint16_t timeout);
    void currentTimeResult(bool support, bool success);
    void brightnessResult(bool support, bool success);
    void screenTimeoutResult(bool support, bool success);

private:
    HidServiceApi();

    qint64 nowMs() const;
    // Encodes one request and hands it to the bridge: nothing (and a log line) when the frame
    // cannot be encoded, else whether the bridge queued it. A setting's value, when given, is
    // logged before the frame.
    std::optional<bool> queueRequest(const char* tag, uint8_t command, uint8_t subcommand,
                                     QByteArrayView data, HidRequestPriority priority,
                                     std::optional<int> loggedValue = std::nullopt);
    // A request at normal priority; false only when it cannot be encoded.
    bool sendRequest(const char* tag, uint8_t command, uint8_t subcommand, QByteArrayView data = {},
                     std::optional<int> loggedValue = std::nullopt);
    std::optional<QByteArray> cachedStaticInfo(uint8_t subcommand);
    void replayStaticInfo(const char* tag, const QByteArray& frame);
    // Replays the kept reply of `subcommand`, or asks the device; false when the request
    // cannot be encoded.
    bool replayOrRequestStaticInfo(const QByteArray& replayTag, const char* tag, uint8_t subcommand);
    void requestCellItemTexts(uint8_t cellCount);

    void dispatch(const ReplyFrame& frame);
    void handleStaticInfo(const ReplyFrame& frame, bool fromDevice);
    void handleBatteryInfo(const ReplyFrame& frame);
    void handleCellItemText(const ReplyFrame& frame, bool serial);
    void handleDeviceSettings(const ReplyFrame& frame);
    void handleCellRealtimeStatus(const ReplyFrame& frame, bool fromDevice);
    void handleCellDetailInfo(const ReplyFrame& frame);
    void handleInputOutputInfo(const ReplyFrame& frame);
    void handleSendConfig(const ReplyFrame& frame);

    // Device event logs.
    bool requestStatisticEvents(HidRequestPriority priority);
    bool enqueueEventRequests(uint8_t eventType, uint16_t start, uint16_t amount);
    void handleDeviceEvents(const ReplyFrame& frame);
    void requestEvents(uint8_t eventType, uint8_t no, int amount, bool probe);
    bool acceptEventRecord(uint8_t eventType, const CacheEvtInfo& record);
    void finishEventResponse(uint8_t eventType);
    void replayEventCache(uint8_t eventType);
    bool recoverEventSyncTimeout(uint8_t eventType, qint64 nowMs);
    EventSyncState& eventSyncState(uint8_t eventType);
    QList<CacheEvtInfo>& eventCache(uint8_t eventType);
    std::shared_mutex& eventCacheMutex(uint8_t eventType);
    void resetEventLogs();

    // Device clock.
    void syncDeviceTime();
    void onUdpDataRecv();
    void setDeviceTime(quint64 seconds);

    std::shared_mutex staticInfoMutex; // guards staticInfoCache
    StaticInfoCache staticInfoCache;
    std::shared_mutex cellRealtimeMutex; // guards cellRealtimeCache
    QMap<uint8_t, CellRealtimeCacheEntry> cellRealtimeCache;
    QList<CacheEvtInfo> abnormalCache;
    QList<CacheEvtInfo> activityCache;
    std::shared_mutex abnormalCacheMutex; // guards abnormalCache
    std::shared_mutex activityCacheMutex; // guards activityCache
    EventSyncState abnormalSyncState;
    EventSyncState activitySyncState;
    QTimer statisticPollTimer;
    bool statisticInFlight = false;
    bool statisticDeferred = false;
    qint64 statisticRequestMs = 0; // monotonic
    uint64_t abnormalCacheRevision = 0;
    uint64_t snapshotRevision = 0;
    QList<CacheEvtInfo> abnormalSnapshot;
    CellItemInfoMap cellItemInfos;
    std::shared_mutex cellItemMutex; // guards cellItemInfos
    QUdpSocket* udpSocket = nullptr;
    QStringList timeServers = ntp::defaultServers();
    NtpExchange ntpExchange;
    MonotonicClock monotonicClock;
};

} // namespace quorvantine::transport
