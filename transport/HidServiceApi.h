#pragma once

#include "transport/DeviceCommands.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <utility>

class QQmlEngine;
class QJSEngine;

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

public slots:
    void onDeviceConnectionChanged(bool connected);
    void handlePacketReceived(const QByteArray& data);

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
    // Encodes one request and queues it at normal priority; false (and a log line) when the
    // frame cannot be encoded. A setting's value, when given, is logged before the frame.
    bool sendRequest(const char* tag, uint8_t command, uint8_t subcommand, const uint8_t* data = nullptr,
                     size_t length = 0, std::optional<int> loggedValue = std::nullopt);
    void replayStaticInfo(const char* tag, const QByteArray& frame);
    void requestCellItemTexts(uint8_t cellCount);

    void dispatch(const ReplyFrame& frame, bool fromDevice);
    void handleStaticInfo(const ReplyFrame& frame, bool fromDevice);
    void handleBatteryInfo(const ReplyFrame& frame);
    void handleCellItemText(const ReplyFrame& frame, bool serial);
    void handleDeviceSettings(const ReplyFrame& frame);
    void handleCellRealtimeStatus(const ReplyFrame& frame, bool fromDevice);
    void handleCellDetailInfo(const ReplyFrame& frame);
    void handleInputOutputInfo(const ReplyFrame& frame);
    void handleSendConfig(const ReplyFrame& frame);

    std::shared_mutex staticInfoMutex; // guards staticInfoCache
    StaticInfoCache staticInfoCache;
    std::shared_mutex cellRealtimeMutex; // guards cellRealtimeCache
    QMap<uint8_t, CellRealtimeCacheEntry> cellRealtimeCache;
    CellItemInfoMap cellItemInfos;
    std::shared_mutex cellItemMutex; // guards cellItemInfos
    MonotonicClock monotonicClock;
};

} // namespace quorvantine::transport
