#pragma once

#include "transport/DeviceCommands.h"
#include "transport/DeviceProbe.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct hid_device_;
typedef struct hid_device_ hid_device;

namespace quorvantine::transport {

// The two supported USB vendor ids, in enumeration order: the maker's own, then its chip vendor's.
inline constexpr uint16_t kSupportedVendorIds[] = {0x3A7C, 0x1A86};

struct HidCandidate {
    DeviceId id;
    std::string path;
};

struct HidErrorInfo {
    bool disconnected = false;
    QString text;
};

// Whether a hidapi error text means the device is gone. Besides the texts of other platforms
// ("disconnected", "removed", "kIOHID"), Linux's hidraw reports a removed device to writes as
// ENODEV's "No such device".
HidErrorInfo classifyHidError(const wchar_t* text);

// Upper-case hexadecimal, four digits ("0x" is the caller's).
QString formatUsbId(uint16_t id);

// The process-wide owner of the USB HID link: connection attempts on the GUI thread, and one
// I/O worker thread per connection that polls the device every 30 ms and writes queued frames,
// normal before background, at least 100 ms apart unless a reply has just arrived.
class HidBridge : public QObject
{
    Q_OBJECT

public:
    static HidBridge* instance();

    // One blocking attempt: enumerate, skip devices in back-off, open, probe, start the worker.
    bool openSupportedPowerBank();
    bool closeDevice();
    bool connected() const;

    // Queues a copy of one encoded frame (report id first). Any thread.
    bool sendData(const uint8_t* data, size_t length, HidRequestPriority priority);
    size_t backgroundQueueDepth() const;

signals:
    void connectedChanged(bool connected);
    void dataReceived(QByteArray data);
    void errorOccurred(QString message);

private:
    struct QueuedWrite {
        std::vector<uint8_t> bytes;
    };

    HidBridge();
    ~HidBridge() override;

    bool closeDeviceImpl(bool clearBackoff);
    void logConnectFailureOnce(const QString& reason, size_t enumerated, size_t matched, size_t deferred,
                               size_t attempts, std::optional<DeviceId> lastDevice, const QString& error,
                               qint64 elapsedMs);
    void taskLoop();
    bool writeQueuedData();

    hid_device* handle = nullptr;
    std::optional<DeviceId> connectedDevice;
    QString lastFailureSignature;
    std::atomic<bool> connectedFlag{false};
    mutable std::mutex ioMutex;    // handle, connectedDevice, lastFailureSignature, hidapi calls on handle
    mutable std::mutex queueMutex; // the two write queues; never held together with ioMutex
    // End of the last write, unless a reply came after it (worker only).
    std::optional<std::chrono::steady_clock::time_point> lastWrite;
    std::deque<QueuedWrite> normalQueue;
    std::deque<QueuedWrite> backgroundQueue;
    std::thread worker;
    ProbeBackoffMap probeBackoff; // GUI thread only
};

} // namespace quorvantine::transport
