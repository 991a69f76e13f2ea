/*
 * Turns UI requests into encoded command frames queued on the HID bridge, and turns the device's
 * replies back into typed Qt signals. Reports from the bridge's worker thread arrive through a
 * queued connection, are decoded, parsed as a ReplyFrame and dispatched by command to one handler
 * per reply family. Static information replies are cached as whole frames and live status replies
 * with a lifetime, so later requests replay the cache through the same handlers instead of asking
 * again. On connect it calls syncDeviceTime, asks for battery information and starts a 5 s
 * statistics poll; a disconnect clears every cache.
 */
#include "HidServiceApi.h"

#include "common/I18n.h"
#include "common/LoggerManager.h"
#include "protocol/FrameCodec.h"
#include "transport/HidBridge.h"
#include "transport/ReplyFrame.h"

#include <QJSEngine>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <chrono>
#include <optional>

namespace quorvantine::transport {

using common::I18n;
using common::LoggerManager;

namespace {

LoggerManager& log()
{
    return LoggerManager::instance();
}

// Payload bytes of the fixed records.
constexpr size_t kBatteryInfoSize = 15;
// Each cell detail record; a reply holds length / 8 whole records and any remainder is never read.
constexpr size_t kCellRecordSize = 8;
// Each port record; a length of 30 yields two records, and the last 6 bytes are never read.
constexpr size_t kPortRecordSize = 12;

// What the static-information walk asks for, in order: a first part always before its second.
constexpr uint8_t kStaticInfoWalk[] = {SubStaticBrand,
                                       SubStaticFactory,
                                       SubStaticBatteryManufacturer,
                                       SubStaticProductSn,
                                       SubStaticBatteryType,
                                       SubStaticProductionDate,
                                       SubStaticModel,
                                       SubStaticProductName,
                                       SubStaticHardwareVersion,
                                       SubStaticSoftwareVersion,
                                       SubStaticSupportProtocol,
                                       SubStaticOriginManufacturer1,
                                       SubStaticOriginManufacturer2,
                                       SubStaticBatteryManufacturerCn1,
                                       SubStaticBatteryManufacturerCn2,
                                       SubStaticBatteryModel};

// Pairs a single-frame text subcommand with its log prefix and the member signal that carries its
// value, so handleStaticInfo serves them all through one branch.
struct TextReply {
    const char* prefix;
    void (HidServiceApi::*signal)(QString);
};

// Returns nothing for subcommands that are not single-frame texts, letting handleStaticInfo try
// its other branches.
std::optional<TextReply> textReply(uint8_t subcommand)
{
    switch (subcommand) {
    case SubStaticBrand:
        return TextReply{"handleStaticInfo: brand ", &HidServiceApi::brand};
    case SubStaticFactory:
        return TextReply{"handleStaticInfo: factory ", &HidServiceApi::factory};
    case SubStaticBatteryManufacturer:
        return TextReply{"handleStaticInfo: mannufacturer ", &HidServiceApi::batteryManufacturer};
    case SubStaticProductSn:
        return TextReply{"handleStaticInfo: product sn ", &HidServiceApi::productSn};
    case SubStaticBatteryType:
        return TextReply{"handleStaticInfo: battery type ", &HidServiceApi::batteryType};
    case SubStaticProductionDate:
        return TextReply{"handleStaticInfo: production date ", &HidServiceApi::productionDate};
    case SubStaticModel:
        return TextReply{"handleStaticInfo: model ", &HidServiceApi::model};
    case SubStaticProductName:
        return TextReply{"handleStaticInfo: product name ", &HidServiceApi::productName};
    case SubStaticHardwareVersion:
        return TextReply{"handleStaticInfo: hardware version ", &HidServiceApi::hardwareVersion};
    case SubStaticSoftwareVersion:
        return TextReply{"handleStaticInfo: software version ", &HidServiceApi::softwareVersion};
    case SubStaticBatteryModel:
        return TextReply{"handleStaticInfo: battery model ", &HidServiceApi::batteryModel};
    default:
        return std::nullopt;
    }
}

// A text the device sends in two frames: the first part's subcommand, the log lines and the signal.
struct TwoPartText {
    uint8_t first;
    uint8_t second;
    const char* firstLengthLine;
    const char* secondLengthLine;
    const char* prefix;
    void (HidServiceApi::*signal)(QString);
};

// Searched by twoPartText, which matches either subcommand of an entry; the first matching entry
// wins.
const TwoPartText kTwoPartTexts[] = {
    {SubStaticOriginManufacturer1, SubStaticOriginManufacturer2,
     "handleStaticInfo: origin mannufacturer1 LEN=", "handleStaticInfo: origin mannufacturer2 LEN=",
     "handleStaticInfo: origin mannufacturer ", &HidServiceApi::originManufacturer},
    {SubStaticAppTitle1, SubStaticAppTitle2, "handleStaticInfo: apptitle1 LEN=",
     "handleStaticInfo: apptitle2 LEN=", "handleStaticInfo: apptitle ", &HidServiceApi::appTitle},
    {SubStaticBatteryManufacturerCn1, SubStaticBatteryManufacturerCn2,
     "handleStaticInfo: mannufacturer cn1 LEN=", "handleStaticInfo: mannufacturer cn2 LEN=",
     "handleStaticInfo: mannufacturer cn ", &HidServiceApi::batteryManufacturerCn},
};

// *isFirst is written only on a match, so the caller must set it beforehand; handleStaticInfo
// starts it at false.
const TwoPartText* twoPartText(uint8_t subcommand, bool* isFirst)
{
    for (const TwoPartText& text : kTwoPartTexts) {
        if (text.first == subcommand || text.second == subcommand) {
            *isFirst = text.first == subcommand;
            return &text;
        }
    }
    return nullptr;
}

// No padding: 0x0A logs as "A".
QString hexByte(uint8_t value)
{
    return QString::number(value, 16).toUpper();
}

// Milliseconds on the monotonic clock; nowMs falls back to this when no clock has been set.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// State-of-charge entries stay valid for 5 s and the other live values for 60 s.
// requestCellRealtimeStatus drops older entries and asks the device again.
qint64 realtimeLifetimeMs(uint8_t subcommand)
{
    return subcommand == SubCellSoc ? 5000 : 60000;
}

} // namespace

HidServiceApi* HidServiceApi::instance()
{
    // Never deleted: the engine and the bridge's worker may still refer to it at exit.
    static HidServiceApi* const self = new HidServiceApi;
    return self;
}

// QML receives the same shared instance, marked C++-owned so the engine never deletes it.
HidServiceApi* HidServiceApi::create(QQmlEngine*, QJSEngine*)
{
    HidServiceApi* self = instance();
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

HidServiceApi::HidServiceApi()
{
    HidBridge* bridge = HidBridge::instance();
    // The bridge emits reports on its worker thread; every reply is handled on this one.
    connect(bridge, &HidBridge::dataReceived, this, &HidServiceApi::handlePacketReceived,
            Qt::QueuedConnection);
    // With the default connection type, a change emitted on another thread, such as the worker's
    // exit, is delivered on this object's thread.
    connect(bridge, &HidBridge::connectedChanged, this, &HidServiceApi::onDeviceConnectionChanged);

    // Fires every 5 s while connected; a coarse timer lets Qt shift ticks slightly to group
    // wake-ups.
    statisticPollTimer.setInterval(5000);
    statisticPollTimer.setTimerType(Qt::CoarseTimer);
    connect(&statisticPollTimer, &QTimer::timeout, this, &HidServiceApi::pollStatisticEvents);

    udpSocket = new QUdpSocket(this);
    // Time requests go straight to the servers: no proxy applies, and looking one up would
    // start a thread of its own.
    udpSocket->setProxy(QNetworkProxy::NoProxy);
    // Port 0 lets the system pick a free local port.
    if (udpSocket->bind(QHostAddress::AnyIPv4, 0)) {
        log() << "Bound to port:" << udpSocket->localPort() << std::endl;
        connect(udpSocket, &QUdpSocket::readyRead, this, &HidServiceApi::onUdpDataRecv);
    } else {
        // Time requests still go out; no reply is read.
        log() << "ServerTime: Failed to bind:" << udpSocket->errorString() << std::endl;
    }
}

HidServiceApi::~HidServiceApi()
{
    // Drops only this object's connections to the bridge and the socket; other receivers stay
    // connected.
    HidBridge::instance()->disconnect(this);
    udpSocket->disconnect(this);
}

// Replaces the time source behind nowMs; an empty function brings back the steady clock.
void HidServiceApi::setMonotonicClock(MonotonicClock clock)
{
    monotonicClock = std::move(clock);
}

qint64 HidServiceApi::nowMs() const
{
    return monotonicClock ? monotonicClock() : steadyMs();
}

// Returns nullopt when the frame cannot be encoded, after logging the encoder's error. Otherwise
// it returns the bridge's answer, which is false when no device is connected or open. loggedValue
// adds a "tag=value" line for configuration writes, and the encoded bytes are logged before they
// are queued.
std::optional<bool> HidServiceApi::queueRequest(const char* tag, uint8_t command, uint8_t subcommand,
                                                QByteArrayView data, HidRequestPriority priority,
                                                std::optional<int> loggedValue)
{
    const auto frame = protocol::encodeFrame(
        command, subcommand, reinterpret_cast<const uint8_t*>(data.data()), size_t(data.size()));
    if (frame->length == 0) {
        log() << tag << ":" << frame->error << std::endl;
        return std::nullopt;
    }
    if (loggedValue)
        log() << tag << "=" << *loggedValue << std::endl;
    log().cacheEncode(tag, frame->data.get(), frame->length);
    return HidBridge::instance()->sendData(frame->data.get(), frame->length, priority);
}

// True whenever encoding succeeded, even if the bridge refused the frame, so request loops stop
// only on an encoding failure.
bool HidServiceApi::sendRequest(const char* tag, uint8_t command, uint8_t subcommand, QByteArrayView data,
                                std::optional<int> loggedValue)
{
    // A frame refused for want of a device is dropped: the bridge reports a missing handle itself.
    return queueRequest(tag, command, subcommand, data, Normal, loggedValue).has_value();
}

// ---- connection ----

void HidServiceApi::onDeviceConnectionChanged(bool connected)
{
    // The device time is set first, then battery information is requested. The statistics poll
    // starts with one immediate poll instead of waiting 5 s.
    if (connected) {
        syncDeviceTime();
        requestStaticCellInfo();
        statisticPollTimer.start();
        pollStatisticEvents();
        return;
    }
    // Polling stops and its in-flight state is reset, so the next connection starts a fresh poll.
    // Each cache is cleared under its own lock, so values from the old device are never replayed
    // to a new one.
    statisticPollTimer.stop();
    statisticInFlight = false;
    statisticDeferred = false;
    statisticRequestMs = 0;
    {
        std::unique_lock lock(staticInfoMutex);
        staticInfoCache.clear();
    }
    {
        std::unique_lock lock(cellRealtimeMutex);
        cellRealtimeCache.clear();
    }
    resetEventLogs();
    {
        std::unique_lock lock(cellItemMutex);
        cellItemInfos.clear();
    }
    log() << "handleConnectedChanged:" << connected << ", Clear Cache" << std::endl;
}

// ---- reply path ----

void HidServiceApi::handlePacketReceived(const QByteArray& data)
{
    // Runs on this object's thread. A zero decoded length means the codec refused the report, and
    // only a decoded frame that parses reaches dispatch.
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    log().cacheEncode("handlePacketReceived", bytes, size_t(data.size()));
    const auto decoded = protocol::decodeFrame(bytes, size_t(data.size()));
    if (decoded->length == 0) {
        log() << "handlePacketReceived: decode frame fail, " << decoded->error << std::endl;
        return;
    }
    const QByteArrayView frameBytes(decoded->data.get(), qsizetype(decoded->length));
    const std::optional<ReplyFrame> frame = ReplyFrame::parse(frameBytes);
    if (!frame) { // the decoder checks the same bounds; a frame that fails here is refused all the same
        log() << "handlePacketReceived: decode frame fail, frame overflowed" << std::endl;
        return;
    }
    log() << "handlePacketReceived: command=" << hexByte(frame->command())
          << ", subcmd=" << ushort(frame->subcommand()) << std::endl;
    log().cacheEncode("handleFrameDecode", decoded->data.get(), decoded->length);
    dispatch(*frame);
}

// Static information and live status replies are passed as coming from the device, so their
// handlers cache them; replays pass false instead. Unknown commands are logged and ignored.
void HidServiceApi::dispatch(const ReplyFrame& frame)
{
    switch (frame.command()) {
    case CmdStaticInfo:
        handleStaticInfo(frame, true);
        break;
    case CmdDeviceEvents:
        handleDeviceEvents(frame);
        break;
    case CmdDeviceSettings:
        handleDeviceSettings(frame);
        break;
    case CmdCellRealtimeStatus:
        handleCellRealtimeStatus(frame, true);
        break;
    case CmdCellDetailInfo:
        handleCellDetailInfo(frame);
        break;
    case CmdInputOutputInfo:
        handleInputOutputInfo(frame);
        break;
    case CmdSendConfig:
        handleSendConfig(frame);
        break;
    default:
        log() << "handlePacketReceived: ommit cmd" << std::endl;
        break;
    }
}

// ---- static information ----

void HidServiceApi::replayStaticInfo(const char* tag, const QByteArray& frame)
{
    // Logs the cached bytes under a tag naming the cache, then runs the handler with fromDevice
    // false so the frame is not stored again.
    log().cacheEncode(tag, reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size()));
    // Only parsed frames are ever stored, so this always parses.
    if (const std::optional<ReplyFrame> parsed = ReplyFrame::parse(frame))
        handleStaticInfo(*parsed, false);
}

// Returns a copy taken under a shared lock, or nullopt when nothing is stored for the subcommand.
std::optional<QByteArray> HidServiceApi::cachedStaticInfo(uint8_t subcommand)
{
    std::shared_lock lock(staticInfoMutex);
    const auto found = staticInfoCache.constFind(subcommand);
    return found == staticInfoCache.cend() ? std::nullopt : std::optional(*found);
}

// True after a replay; otherwise sendRequest's result, which is false only when encoding failed.
bool HidServiceApi::replayOrRequestStaticInfo(const QByteArray& replayTag, const char* tag,
                                              uint8_t subcommand)
{
    if (const std::optional<QByteArray> cached = cachedStaticInfo(subcommand)) {
        replayStaticInfo(replayTag.constData(), *cached);
        return true;
    }
    return sendRequest(tag, CmdStaticInfo, subcommand);
}

// Replays cached parts and requests the rest in walk order, and an encoding failure ends the walk.
// Example: with only the brand cached, the brand signal fires at once from the cache and the other
// fifteen subcommands are requested.
void HidServiceApi::requestStaticInfo()
{
    for (const uint8_t subcommand : kStaticInfoWalk) {
        // Lower-case and unpadded hex: subcommand 0x1F gives "requestStaticInfo(Cache[0x1f])".
        const QByteArray replayTag =
            QStringLiteral("requestStaticInfo(Cache[0x%1])").arg(subcommand, 0, 16).toLatin1();
        if (!replayOrRequestStaticInfo(replayTag, "requestStaticInfo", subcommand))
            return;
    }
}

void HidServiceApi::requestAppTitle()
{
    // Replays only when both parts are cached, first then second. Replaying the second part finds
    // the first in the cache, and that replay emits the joined title.
    std::optional<std::pair<QByteArray, QByteArray>> cached;
    {
        std::shared_lock lock(staticInfoMutex);
        if (staticInfoCache.contains(SubStaticAppTitle1) && staticInfoCache.contains(SubStaticAppTitle2))
            cached.emplace(staticInfoCache.value(SubStaticAppTitle1),
                           staticInfoCache.value(SubStaticAppTitle2));
    }
    if (cached) {
        replayStaticInfo("requestAppTitle1(Cache)", cached->first);
        replayStaticInfo("requestAppTitle2(Cache)", cached->second);
        return;
    }
    // Both parts are asked for even when the first cannot be encoded.
    sendRequest("requestAppTitle1", CmdStaticInfo, SubStaticAppTitle1);
    sendRequest("requestAppTitle2", CmdStaticInfo, SubStaticAppTitle2);
}

void HidServiceApi::requestStaticCellInfo()
{
    // Its reply leads on, in handleBatteryInfo, to each cell's serial and activation-time requests
    // or to replaying known cell entries.
    replayOrRequestStaticInfo("requestStaticCellInfo(Cache)", "requestStaticCellInfo", SubStaticBatteryInfo);
}

void HidServiceApi::requestPortCount()
{
    replayOrRequestStaticInfo("requestPortCount(Cache)", "requestPortCount", SubStaticPortCount);
}

// Handles one static information reply, from the device or from the cache. Each recognised
// subcommand with enough payload is handled and then, only when fromDevice, its whole frame is
// stored under its subcommand, replacing any earlier one. Unrecognised subcommands and replies too
// short for their fields return before anything is cached.
void HidServiceApi::handleStaticInfo(const ReplyFrame& frame, bool fromDevice)
{
    const uint8_t subcommand = frame.subcommand();
    bool isFirstPart = false;
    if (const std::optional<TextReply> text = textReply(subcommand)) {
        // Single-frame texts are read from payload offset 0, with no length check in this branch.
        const QString value = extractPureStr(frame, 0);
        log() << text->prefix << value << std::endl;
        emit(this->*text->signal)(value);
    } else if (subcommand == SubStaticBatteryInfo) {
        if (!hasReplyFields(frame, kBatteryInfoSize, "handleStaticInfo"))
            return;
        handleBatteryInfo(frame);
    } else if (subcommand == SubStaticPortCount) {
        if (!hasReplyFields(frame, 1, "handleStaticInfo"))
            return;
        const uint16_t count = frame.u8(0);
        log() << "handleStaticInfo: port count " << count << std::endl;
        emit portCount(count);
    } else if (subcommand == SubStaticCellItemSn) {
        if (!hasReplyFields(frame, 1, "handleStaticInfo"))
            return;
        handleCellItemText(frame, true);
    } else if (subcommand == SubStaticSupportProtocol) {
        if (!hasReplyFields(frame, 4, "handleStaticInfo"))
            return;
        const uint32_t mask = frame.u32(0);
        log() << "handleStaticInfo: supported protocol " << mask << std::endl;
        emit supportProtocol(mask);
    } else if (const TwoPartText* text = twoPartText(subcommand, &isFirstPart)) {
        // The first part is only logged here; it is cached below and waits for its second part.
        if (isFirstPart) {
            log() << text->firstLengthLine << ushort(frame.length()) << std::endl;
        } else {
            log() << text->secondLengthLine << ushort(frame.length()) << std::endl;
            // If the first part is not cached when the second arrives, nothing is emitted, though
            // the second part is still cached.
            if (const std::optional<QByteArray> first = cachedStaticInfo(text->first)) {
                // Joined before the NUL cut: a multi-byte character may straddle the two parts.
                QByteArray joined = ReplyFrame::parse(*first)->payload().toByteArray();
                joined += frame.payload().toByteArray();
                const QString value = textUpToNul(joined);
                log() << text->prefix << value << std::endl;
                emit(this->*text->signal)(value);
            }
        }
    } else {
        log() << "handleStaticInfo: Not matched resolved for subcmd " << ushort(subcommand) << std::endl;
        return;
    }

    // A replay stops here, so a cached frame never writes itself back into the cache.
    if (!fromDevice)
        return;
    const QByteArray whole = frame.whole();
    log() << "handleStaticInfo: cached: len=" << whole.size() << std::endl;
    std::unique_lock lock(staticInfoMutex);
    staticInfoCache.insert(subcommand, whole);
}

// Reads the record at fixed offsets: cell count in 1 byte, capacity and voltage in 4 each, then
// power, rated cycles and full voltage in 2 each. 1 + 4 + 4 + 2 + 2 + 2 = 15, the size
// handleStaticInfo checks before calling this.
void HidServiceApi::handleBatteryInfo(const ReplyFrame& frame)
{
    const uint16_t cells = frame.u8(0);
    const uint32_t capacity = frame.u32(1);
    const uint32_t voltage = frame.u32(5);
    const uint16_t power = frame.u16(9);
    const uint16_t cycleRated = frame.u16(11);
    const uint16_t fullVoltage = frame.u16(13);
    log() << "handleStaticInfo: battery info "
          << "cell_count(" << cells << "), capacity(" << capacity << "), voltage(" << voltage << "), power("
          << power << "), cycle_rated(" << cycleRated << "), full_voltage(" << fullVoltage << ")"
          << std::endl;
    emit batteryInfo(cells, capacity, voltage, power, cycleRated, fullVoltage);

    // Copied out so that no lock is held while receivers run or frames are queued.
    CellItemInfoMap known;
    {
        std::shared_lock lock(cellItemMutex);
        known = cellItemInfos;
    }
    // With no cell entries known, each cell's serial and activation time are requested. Otherwise
    // only complete entries are emitted again, and none is requested.
    if (known.isEmpty()) {
        requestCellItemTexts(uint8_t(cells));
        return;
    }
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        const auto& [sn, activateTs] = it.value();
        if (sn.isEmpty() || activateTs.isEmpty())
            continue;
        log() << "requestCellItemInfo(Cache): index=" << ushort(it.key()) << ", sn=" << sn << ", activateTs"
              << activateTs << std::endl;
        emit cellItemInfo(int16_t(it.key()), sn, activateTs);
    }
}

// For each cell in order, asks first for the serial and then for the activation time. The count
// comes from a single byte, so there are at most 255 cells, and an encoding failure on either
// request stops the loop.
void HidServiceApi::requestCellItemTexts(uint8_t cellCount)
{
    for (uint8_t cell = 0; cell < cellCount; ++cell) {
        if (!sendRequest("requestCellItemSn", CmdStaticInfo, SubStaticCellItemSn, QByteArrayView(&cell, 1)) ||
            !sendRequest("requestCellItemAts", CmdCellRealtimeStatus, SubCellItemAts,
                         QByteArrayView(&cell, 1)))
            return;
    }
}

// A cell's serial number (static information) or activation time (live status): the cell's
// entry is reported once both are known.
void HidServiceApi::handleCellItemText(const ReplyFrame& frame, bool serial)
{
    // The first payload byte is the cell index and the text starts at offset 1. operator[] creates
    // the entry on its first reply, so a cell whose serial arrives first holds an empty activation
    // time until that reply comes.
    const uint8_t index = frame.u8(0);
    const QString text = extractPureStr(frame, 1);
    std::pair<QString, QString> entry;
    {
        std::unique_lock lock(cellItemMutex);
        auto& stored = cellItemInfos[index];
        (serial ? stored.first : stored.second) = text;
        // Copied out under the lock, so the signal below is emitted without holding it.
        entry = stored;
    }
    if (serial)
        log() << "handleStaticInfo: battery sn " << text << std::endl;
    else
        log() << "handleCellRealtimeStatus: activate " << text << ", bytes=" << ushort(frame.length())
              << std::endl;
    if (entry.first.isEmpty() || entry.second.isEmpty())
        return;
    log() << "handleCellItemInfo: index=" << ushort(index) << ", sn=" << entry.first << ", activateTs"
          << entry.second << std::endl;
    emit cellItemInfo(int16_t(index), entry.first, entry.second);
}

// ---- live status ----

void HidServiceApi::requestCellRealtimeStatus()
{
    // For state of charge, state of health and cycle count in turn, an entry younger than its
    // lifetime is replayed. An expired one is erased and, like a missing one, requested again.
    // Example: a state-of-charge entry stored at 10000 ms is replayed up to 14999 ms and refetched
    // from 15000 ms, since now - storedAt >= 5000. An encoding failure skips the rest.
    for (const uint8_t subcommand : {SubCellSoc, SubCellSoh, SubCellCycleCount}) {
        // Read through nowMs, so a clock set by setMonotonicClock drives expiry.
        const qint64 now = nowMs();
        QByteArray cached;
        {
            std::unique_lock lock(cellRealtimeMutex);
            const auto found = cellRealtimeCache.find(subcommand);
            if (found != cellRealtimeCache.end()) {
                if (now - found->storedAtMs >= found->ttlMs)
                    cellRealtimeCache.erase(found);
                else
                    cached = found->payload;
            }
        }
        // Replayed after the lock is released, so a receiver may ask again without deadlock.
        if (!cached.isEmpty()) {
            log().cacheEncode("requestCellRealtimeStatus(Cache)",
                              reinterpret_cast<const uint8_t*>(cached.constData()), size_t(cached.size()));
            if (const std::optional<ReplyFrame> frame = ReplyFrame::parse(cached))
                handleCellRealtimeStatus(*frame, false);
        } else if (!sendRequest("requestCellRealtimeStatus", CmdCellRealtimeStatus, subcommand)) {
            return;
        }
    }
}

void HidServiceApi::requestCellCurrentEvent()
{
    sendRequest("requestCellCurrentEvent", CmdCellRealtimeStatus, SubCellCurrentEvent);
}

void HidServiceApi::requestCellDetailInfo()
{
    sendRequest("requestCellDetailInfo", CmdCellDetailInfo, SubCellDetailAll);
}

void HidServiceApi::requestInputOutputInfo(int position, int amount)
{
    // Both values must fit in one byte; anything else is logged and nothing is sent. Example:
    // position 3 and amount 2 send the bytes {3, 2}.
    if (position < 0 || position > 255 || amount < 0 || amount > 255) {
        log() << "requestInputOutputInfo: invalid position=" << position << ", amount=" << amount
              << std::endl;
        return;
    }
    const uint8_t data[] = {uint8_t(position), uint8_t(amount)};
    sendRequest("requestInputOutputInfo", CmdInputOutputInfo, SubInputOutputAll,
                QByteArrayView(data, sizeof data));
}

void HidServiceApi::requestDeviceSettings()
{
    for (const uint8_t subcommand : {SubSettingCurrentTime, SubSettingBrightness, SubSettingScreenTimeout}) {
        if (!sendRequest("requestDeviceSettings", CmdDeviceSettings, subcommand))
            return;
    }
}

void HidServiceApi::setBrighteness(int brightness)
{
    // Only 0 to 255 is sent, as one byte, with the value also logged through loggedValue.
    if (brightness < 0 || brightness > 0xFF) {
        log() << "setBrighteness: invalid value=" << brightness << std::endl;
        return;
    }
    const uint8_t data[] = {uint8_t(brightness)};
    sendRequest("setBrighteness", CmdSendConfig, SubConfigBrightness, QByteArrayView(data, sizeof data),
                brightness);
}

void HidServiceApi::setScreenTimeout(int timeout)
{
    if (timeout < 0 || timeout > 0xFFFF) {
        log() << "setScreenTimeout: invalid value=" << timeout << std::endl;
        return;
    }
    // Little-endian: 300 (0x012C) is sent as {0x2C, 0x01}.
    const uint8_t data[] = {uint8_t(timeout), uint8_t(timeout >> 8)};
    sendRequest("setScreenTimeout", CmdSendConfig, SubConfigScreenTimeout, QByteArrayView(data, sizeof data),
                timeout);
}

// Only state-of-charge, state-of-health and cycle-count replies reach the cache at the end, stored
// as header and payload with their lifetime and the time of storing. Current events and activation
// times return early and are never cached, and a replay passes fromDevice false so nothing is
// stored again.
void HidServiceApi::handleCellRealtimeStatus(const ReplyFrame& frame, bool fromDevice)
{
    const uint8_t subcommand = frame.subcommand();
    switch (subcommand) {
    case SubCellSoc:
    case SubCellSoh: {
        if (!hasReplyFields(frame, 1, "handleCellRealtimeStatus"))
            return;
        const char* name = subcommand == SubCellSoc ? "soc " : "soh ";
        uint16_t percent = frame.u8(0);
        // Values above 100 are logged as illegal and clamped: a byte of 150 is emitted as 100. The
        // cached frame keeps the raw byte, so a replay clamps again.
        if (percent <= 100) {
            log() << "handleCellRealtimeStatus: " << name << percent << std::endl;
        } else {
            log() << "handleCellRealtimeStatus: illegal " << name << percent << std::endl;
            percent = 100;
        }
        if (subcommand == SubCellSoc)
            emit soc(percent);
        else
            emit soh(percent);
        break;
    }
    case SubCellCycleCount: {
        if (!hasReplyFields(frame, 2, "handleCellRealtimeStatus"))
            return;
        const uint16_t count = frame.u16(0);
        log() << "handleCellRealtimeStatus: cycle count " << count << std::endl;
        emit cycleCount(count);
        break;
    }
    case SubCellCurrentEvent: {
        if (!hasReplyFields(frame, kEventRecordSize, "handleCellRealtimeStatus"))
            return;
        const auto [record, type] = readEventRecord(frame, 0);
        I18n* i18n = I18n::instance();
        const QLocale language = i18n->language();
        // The code prints unsigned here, unlike in the event logs' lines.
        log() << "handleCellRealtimeStatus: current event "
              << "seq(" << record.seq << "), ts(" << record.ts << "), type("
              << (type != 0 ? "ABNORMAL" : "ACTIVITY") << "), state("
              << i18n->resolveEventStatus(record.status, language) << "), info("
              << i18n->resolveActivityEvent(record.info, language) << "), code(" << uint16_t(record.code)
              << ")" << std::endl;
        // Only the record's type and info reach the signal; the other fields are only logged.
        emit currentEvent(type, record.info);
        return;
    }
    case SubCellItemAts:
        if (hasReplyFields(frame, 1, "handleCellRealtimeStatus"))
            handleCellItemText(frame, false);
        return;
    default:
        log() << "handleCellRealtimeStatus: Not matched resolved for subcmd " << ushort(subcommand)
              << std::endl;
        return;
    }

    if (!fromDevice)
        return;
    const CellRealtimeCacheEntry entry{frame.headerAndPayload(), realtimeLifetimeMs(subcommand), nowMs()};
    std::unique_lock lock(cellRealtimeMutex);
    cellRealtimeCache.insert(subcommand, entry);
}

// Each record: index in 1 byte, voltage and current in 2 each, and a signed 16-bit temperature at
// offset 5; byte 7 is never read. Example: a length of 20 gives records at offsets 0 and 8, and
// the last 4 bytes stay unread.
void HidServiceApi::handleCellDetailInfo(const ReplyFrame& frame)
{
    const size_t count = frame.length() / kCellRecordSize;
    if (count == 0) {
        log() << "handleCellDetailInfo: no cell detail info" << std::endl;
        return;
    }
    log() << "handleCellDetailInfo: count=" << count << std::endl;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i * kCellRecordSize;
        const uint16_t index = frame.u8(at);
        const uint16_t voltage = frame.u16(at + 1);
        const uint16_t current = frame.u16(at + 3);
        const int16_t temperature = frame.i16(at + 5);
        log() << "handleCellDetailInfo: index(" << index << "), voltage(" << voltage << "), currentMa("
              << current << "), tempC(" << temperature << ")" << std::endl;
        emit cellDetailInfo(index, voltage, current, temperature);
    }
}

// Each record: index, then one byte with status in its high nibble and type in its low nibble,
// then voltage, current, signed temperature, protocol and power. Byte 11 is never read. Example: a
// status/type byte of 0x23 gives status 2 and type 3.
void HidServiceApi::handleInputOutputInfo(const ReplyFrame& frame)
{
    const size_t count = frame.length() / kPortRecordSize;
    if (count == 0) {
        log() << "handleInputOutputInfo: no input out info" << std::endl;
        return;
    }
    log() << "handleInputOutputInfo: count" << count << std::endl;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i * kPortRecordSize;
        const uint16_t index = frame.u8(at);
        const uint8_t status = frame.u8(at + 1) >> 4;
        const uint8_t type = frame.u8(at + 1) & 0x0F;
        const uint16_t voltage = frame.u16(at + 2);
        const uint16_t current = frame.u16(at + 4);
        const int16_t temperature = frame.i16(at + 6);
        const uint8_t protocol = frame.u8(at + 8);
        const uint16_t power = frame.u16(at + 9);
        log() << "handleInputOutputInfo: index(" << index << "), status(" << ushort(status) << "), type("
              << ushort(type) << "), voltage(" << voltage << "), currentMa(" << current << "), tempC("
              << temperature << "), protocol(" << ushort(protocol) << "), power(" << power << ")"
              << std::endl;
        emit portInfo(index, status, type, voltage, current, temperature, protocol, power);
    }
}

// Each setting is read only after its payload size is checked: the current time as 8 bytes,
// brightness as 1, screen timeout as 2.
void HidServiceApi::handleDeviceSettings(const ReplyFrame& frame)
{
    switch (frame.subcommand()) {
    case SubSettingCurrentTime: {
        if (!hasReplyFields(frame, 8, "handleDeviceSettings"))
            return;
        const quint64 time = frame.u64(0);
        log() << "handleDeviceSettings: current time (" << time << ")" << std::endl;
        emit currentTime(time);
        break;
    }
    case SubSettingBrightness: {
        if (!hasReplyFields(frame, 1, "handleDeviceSettings"))
            return;
        const uint16_t value = frame.u8(0);
        log() << "handleDeviceSettings: brightness (" << value << ")" << std::endl;
        emit brightness(value);
        break;
    }
    case SubSettingScreenTimeout: {
        if (!hasReplyFields(frame, 2, "handleDeviceSettings"))
            return;
        const uint16_t value = frame.u16(0);
        log() << "handleDeviceSettings: screen timeout (" << value << ")" << std::endl;
        emit screenTimeout(value);
        break;
    }
    default:
        log() << "handleDeviceSettings: Not matched resolved for subcmd " << ushort(frame.subcommand())
              << std::endl;
        break;
    }
}

// Handles acknowledgements of configuration writes. Subcommands outside the range from current
// time to screen timeout are logged and ignored. Within it, one status byte gives two flags:
// supported unless it equals ConfigNotSupported, and succeeded only if it equals ConfigApplied.
// Any subcommand in range other than current time and brightness is reported as a screen timeout
// result.
void HidServiceApi::handleSendConfig(const ReplyFrame& frame)
{
    const uint8_t subcommand = frame.subcommand();
    log() << "handleSendConfig: subcommand=" << ushort(subcommand) << std::endl;
    if (subcommand < SubConfigCurrentTime || subcommand > SubConfigScreenTimeout)
        return;
    // Without a status byte there is no acknowledgement to report.
    if (!hasReplyFields(frame, 1, "handleSendConfig"))
        return;
    const uint8_t status = frame.u8(0);
    const bool support = status != ConfigNotSupported;
    const bool success = status == ConfigApplied;
    switch (subcommand) {
    case SubConfigCurrentTime:
        log() << "handleSendConfig: current time support(" << support << ")ok(" << success << ")"
              << std::endl;
        emit currentTimeResult(support, success);
        break;
    case SubConfigBrightness:
        log() << "handleSendConfig: brightness support(" << support << "), ok(" << success << ")"
              << std::endl;
        emit brightnessResult(support, success);
        break;
    default:
        log() << "handleSendConfig: screen timeout support(" << support << "), ok(" << success << ")"
              << std::endl;
        emit screenTimeoutResult(support, success);
        break;
    }
}

} // namespace quorvantine::transport
