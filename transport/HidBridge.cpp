/*
 * Owns the USB HID link as a single process-wide object. openSupportedPowerBank enumerates devices
 * of the supported vendors, skips those still in probe back-off, and opens and probes each path
 * once until one answers. It then hands the handle to a worker thread running taskLoop. That
 * worker alternates nonblocking reads with writes drained from the two queues that sendData fills,
 * and on a disconnect error or a close it drops the connection and emits connectedChanged(false).
 * connectedFlag is the stop signal the worker polls. A failed attempt is logged only when its
 * summary differs from the last one logged.
 */
#include "HidBridge.h"

#include "common/LoggerManager.h"

#include <hidapi.h>

#include <chrono>
#include <cwchar>
#include <unordered_set>

namespace quorvantine::transport {

namespace {

using common::LoggerManager;
using Clock = std::chrono::steady_clock;

// Time allowed for each candidate's probe, in milliseconds, passed to probeQuorvantineDevice for
// every path that opens.
constexpr int kProbeTimeoutMs = 300;
// The worker sleeps this long after every pass of its loop, whether it read, wrote or did nothing,
// so the device is polled at most about 33 times a second.
constexpr auto kPollPeriod = std::chrono::milliseconds(30);
// Minimum gap between the end of one write and the start of the next. writeQueuedData returns
// early inside it, so at most one frame leaves per idle pass once the gap has passed.
constexpr auto kWriteSpacing = std::chrono::milliseconds(100);
// An attempt taking at least this many milliseconds adds an HID_CONNECT_SLOW line. For failures it
// also flips the slow flag in the failure signature.
constexpr qint64 kSlowAttemptMs = 100;
// Capacity handed to hid_read for one input report in taskLoop.
constexpr size_t kReportSize = 64;

// Error text emitted by sendData and writeQueuedData when the handle is already gone.
const QString kDeviceNotOpen = QStringLiteral("device not open");

// A null pointer becomes an empty QString, so a call that yields no error text logs an empty error
// field.
QString fromWide(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// hidapi 0.15 keeps the last read error apart; before it, hid_error holds it.
const wchar_t* readErrorText(hid_device* device)
{
#if defined(HID_API_VERSION) && HID_API_VERSION >= HID_API_MAKE_VERSION(0, 15, 0)
    return hid_read_error(device);
#else
    return hid_error(device);
#endif
}

// Whole milliseconds since start on the monotonic clock, truncated; used for the elapsed_ms log
// fields.
qint64 elapsedMsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

// Matching is case-sensitive and stops at the first marker found, so "Device Disconnected" would
// not count as gone. The text is kept for logging whether or not a marker matched.
HidErrorInfo classifyHidError(const wchar_t* text)
{
    HidErrorInfo info;
    info.text = fromWide(text);
    for (const char* marker : {"disconnected", "removed", "kIOHID", "No such device"}) {
        if (info.text.contains(QLatin1String(marker), Qt::CaseSensitive)) {
            info.disconnected = true;
            break;
        }
    }
    return info;
}

// The field width pads with zeros to four digits and toUpper fixes the case: 0x2a becomes "002A".
QString formatUsbId(uint16_t id)
{
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
}

// Function-local static: built on the first call and destroyed at process exit, when the
// destructor closes the device and calls hid_exit.
HidBridge* HidBridge::instance()
{
    static HidBridge bridge;
    return &bridge;
}

HidBridge::HidBridge()
{
    hid_init();
    LoggerManager::instance() << "HidBridge: instance init" << std::endl;
}

HidBridge::~HidBridge()
{
    // Closing first stops and joins the worker, so no call on the handle overlaps hid_exit.
    closeDeviceImpl(true);
    hid_exit();
}

bool HidBridge::connected() const
{
    return connectedFlag.load();
}

bool HidBridge::closeDevice()
{
    return closeDeviceImpl(true);
}

// Order matters. Clearing connectedFlag makes the worker leave its loop, and joining waits for it
// before the handle it reads is closed. On the worker thread itself the thread is detached
// instead, since a thread cannot join itself. Queued frames are discarded so nothing meant for the
// old device reaches the next one. clearBackoff is false only from openSupportedPowerBank, which
// keeps back-off across attempts.
bool HidBridge::closeDeviceImpl(bool clearBackoff)
{
    connectedFlag.exchange(false);
    if (worker.joinable()) {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
    {
        std::lock_guard lock(ioMutex);
        if (handle) {
            hid_close(handle);
            handle = nullptr;
        }
        connectedDevice.reset();
    }
    {
        std::lock_guard lock(queueMutex);
        normalQueue.clear();
        backgroundQueue.clear();
    }
    if (clearBackoff && !probeBackoff.empty())
        probeBackoff.clear();
    // Always true; callers cannot tell from this whether a device was open.
    return true;
}

// Blocks for the enumeration, every open and every probe of up to kProbeTimeoutMs. Returns true
// only after a candidate passes the probe and its worker has started.
bool HidBridge::openSupportedPowerBank()
{
    const auto t0 = Clock::now();
    // Any previous connection and its worker are torn down first, while the probe back-off is
    // kept.
    closeDeviceImpl(false);

    std::vector<HidCandidate> candidates;
    // Product id 0 asks hidapi for every product of the vendor. Candidates keep enumeration order,
    // first vendor first, and a null path is stored as empty so the open loop skips it.
    for (uint16_t vendorId : kSupportedVendorIds) {
        hid_device_info* list = hid_enumerate(vendorId, 0);
        for (hid_device_info* info = list; info; info = info->next)
            candidates.push_back({{info->vendor_id, info->product_id}, info->path ? info->path : ""});
        hid_free_enumeration(list);
    }
    const size_t enumerated = candidates.size();

    // With nothing enumerated, all back-off is forgotten, so a device plugged in again is probed
    // at once.
    if (candidates.empty()) {
        probeBackoff.clear();
        logConnectFailureOnce(QStringLiteral("enumeration_empty"), 0, 0, 0, 0, std::nullopt,
                              fromWide(hid_error(nullptr)), elapsedMsSince(t0));
        return false;
    }

    // The candidates already come from the supported vendors' enumerations; this check still
    // limits the counts and the open loop to those vendors.
    const auto supported = [](const HidCandidate& candidate) {
        return std::find(std::begin(kSupportedVendorIds), std::end(kSupportedVendorIds),
                         candidate.id.vendorId) != std::end(kSupportedVendorIds);
    };

    // Forget the back-off of devices that were unplugged or moved since they failed.
    size_t matched = 0;
    std::unordered_set<ProbeBackoffKey, ProbeBackoffKeyHash> present;
    for (const HidCandidate& candidate : candidates) {
        if (!supported(candidate))
            continue;
        ++matched;
        if (!candidate.path.empty())
            present.insert({candidate.id, candidate.path});
    }
    std::erase_if(probeBackoff, [&present](const auto& item) { return !present.contains(item.first); });

    const auto now = Clock::now();
    size_t deferred = 0;
    std::vector<const HidCandidate*> remaining;
    for (const HidCandidate& candidate : candidates) {
        if (supported(candidate) && !candidate.path.empty()) {
            const auto entry = probeBackoff.find({candidate.id, candidate.path});
            // A candidate still inside its retry window is counted as deferred and skipped. One
            // without a path is never subject to back-off; it stays in remaining and is skipped by
            // the open loop.
            if (entry != probeBackoff.end() && entry->second.retryAt > now) {
                ++deferred;
                continue;
            }
        }
        remaining.push_back(&candidate);
    }
    // When every matched device is in back-off, the call returns without a failure log, so
    // repeated timer ticks stay quiet. Example: two matched devices, both deferred, give matched
    // == deferred == 2. With no matches at all it goes on and logs no_matching_vendor.
    if (matched > 0 && deferred == matched)
        return false;

    QString lastReason = QStringLiteral("open_failed");
    QString lastError;
    std::optional<DeviceId> lastDevice;
    size_t attempts = 0;
    // Stops the same path from being opened twice when enumeration lists it more than once.
    std::unordered_set<std::string> tried;
    hid_device* device = nullptr;
    const HidCandidate* chosen = nullptr;

    for (const HidCandidate* candidate : remaining) {
        if (!supported(*candidate) || candidate->path.empty() || !tried.insert(candidate->path).second)
            continue;
        ++attempts;
        lastDevice = candidate->id;

        device = hid_open_path(candidate->path.c_str());
        if (!device) {
            // No device exists after a failed open, so the error is read with a null device.
            lastError = fromWide(hid_error(nullptr));
            lastReason = QStringLiteral("open_failed");
            continue;
        }
        // Nonblocking mode makes the worker's hid_read return 0 at once when no report waits, and
        // only those passes write queued frames.
        if (hid_set_nonblocking(device, 1) < 0) {
            lastError = fromWide(hid_error(device));
            lastReason = QStringLiteral("nonblocking_failed");
            hid_close(device);
            device = nullptr;
            continue;
        }

        // Nothing else knows of this handle yet, so the probe needs no lock.
        ProbeResult result = probeQuorvantineDevice(
            [device](const uint8_t* data, size_t length) { return hid_write(device, data, length); },
            [device](uint8_t* buffer, size_t capacity, int waitMs) {
                return hid_read_timeout(device, buffer, capacity, waitMs);
            },
            kProbeTimeoutMs);
        if (result == ProbeResult::Success) {
            // Success clears this device's back-off and leaves device open for the worker.
            dropProbeBackoff(probeBackoff, candidate->id, candidate->path);
            chosen = candidate;
            break;
        }

        lastError.clear();
        if (result == ProbeResult::WriteFailed || result == ProbeResult::ReadFailed) {
            // A failed write is classified from hid_error and a failed read from the separate read
            // error text. Either may reveal that the device is gone.
            const HidErrorInfo error = classifyHidError(
                result == ProbeResult::WriteFailed ? hid_error(device) : readErrorText(device));
            lastError = error.text;
            if (error.disconnected)
                result = ProbeResult::Disconnected;
        }
        lastReason = QString::fromLatin1(probeResultName(result));
        // Encoding failures and disconnections add no back-off; every other failed probe is
        // recorded. The back-off line is logged only when the update reports a change.
        if (result != ProbeResult::EncodeFailed && result != ProbeResult::Disconnected) {
            const ProbeBackoffUpdate update =
                recordProbeFailure(probeBackoff, candidate->id, candidate->path, Clock::now());
            if (update.changed) {
                LoggerManager::instance()
                    << "HID_PROBE_BACKOFF VID=0x" << formatUsbId(candidate->id.vendorId) << " PID=0x"
                    << formatUsbId(candidate->id.productId) << " failures=" << update.failures
                    << " retry_after_s=" << update.retryAfterSeconds << std::endl;
            }
        }
        hid_close(device);
        device = nullptr;
    }

    if (chosen) {
        {
            // The handle and id are published under ioMutex before connectedFlag is set and the
            // worker starts, so the worker's first read finds them. Clearing the signature lets
            // the next failure be logged even if it repeats the one before this connection.
            std::lock_guard lock(ioMutex);
            handle = device;
            connectedDevice = chosen->id;
            lastFailureSignature.clear();
        }
        const qint64 elapsed = elapsedMsSince(t0);
        connectedFlag = true;
        worker = std::thread(&HidBridge::taskLoop, this);
        // Emitted on the calling thread, after the worker is already running.
        emit connectedChanged(true);
        LoggerManager::instance() << "HID_CONNECTED VID=0x" << formatUsbId(chosen->id.vendorId) << " PID=0x"
                                  << formatUsbId(chosen->id.productId) << " enumerated=" << enumerated
                                  << " matched=" << matched << " deferred=" << deferred
                                  << " attempts=" << attempts << " elapsed_ms=" << elapsed << std::endl;
        if (elapsed >= kSlowAttemptMs)
            LoggerManager::instance()
                << "HID_CONNECT_SLOW outcome=connected elapsed_ms=" << elapsed << std::endl;
        return true;
    }

    // No supported device at all gives no_matching_vendor, and a tried open or probe gives its own
    // last reason. Otherwise the matched devices lacked a path or were partly deferred, which
    // gives no_usable_path. The last device and error are passed on only when an attempt was made.
    QString reason;
    if (matched == 0)
        reason = QStringLiteral("no_matching_vendor");
    else if (attempts > 0)
        reason = lastReason;
    else
        reason = QStringLiteral("no_usable_path");
    logConnectFailureOnce(reason, enumerated, matched, deferred, attempts,
                          attempts > 0 ? lastDevice : std::nullopt, attempts > 0 ? lastError : QString(),
                          elapsedMsSince(t0));
    return false;
}

// Joins every field with '|' into a signature, with the duration cut down to a slow flag so timing
// jitter alone makes no new line. A signature equal to the last one logged returns silently.
// Example: two open_failed attempts with the same counts and error, at 40 ms and 60 ms, log once.
void HidBridge::logConnectFailureOnce(const QString& reason, size_t enumerated, size_t matched,
                                      size_t deferred, size_t attempts, std::optional<DeviceId> lastDevice,
                                      const QString& error, qint64 elapsedMs)
{
    const QString vid = lastDevice ? formatUsbId(lastDevice->vendorId) : QStringLiteral("----");
    const QString pid = lastDevice ? formatUsbId(lastDevice->productId) : QStringLiteral("----");
    const bool slow = elapsedMs >= kSlowAttemptMs;
    const QString signature = QStringList{reason,
                                          QString::number(enumerated),
                                          QString::number(matched),
                                          QString::number(deferred),
                                          QString::number(attempts),
                                          vid,
                                          pid,
                                          error,
                                          slow ? QStringLiteral("1") : QStringLiteral("0")}
                                  .join(QLatin1Char('|'));
    {
        // Compared and updated under ioMutex, the same lock under which a successful connect
        // clears it.
        std::lock_guard lock(ioMutex);
        if (signature == lastFailureSignature)
            return;
        lastFailureSignature = signature;
    }

    QStringList vendors;
    for (uint16_t vendorId : kSupportedVendorIds)
        vendors << QStringLiteral("0x") + formatUsbId(vendorId);
    LoggerManager::instance() << "HID_CONNECT_FAILED reason=" << reason
                              << " supported_vids=" << vendors.join(QLatin1Char(',')) << " last_vid=0x" << vid
                              << " last_pid=0x" << pid << " enumerated=" << enumerated
                              << " matched=" << matched << " deferred=" << deferred
                              << " attempts=" << attempts << " elapsed_ms=" << elapsedMs << " error=" << error
                              << std::endl;
    if (slow) {
        LoggerManager::instance() << "HID_CONNECT_SLOW outcome=failed reason=" << reason
                                  << " elapsed_ms=" << elapsedMs << std::endl;
    }
}

// Empty or null input, or no connection, returns false with no signal. A connection whose handle
// is missing also emits errorOccurred. The bytes are copied, so the caller may reuse its buffer at
// once. Normal frames go to normalQueue and any other priority to backgroundQueue.
bool HidBridge::sendData(const uint8_t* data, size_t length, HidRequestPriority priority)
{
    if (length == 0 || !data || !connectedFlag.load())
        return false;
    bool open = false;
    {
        std::lock_guard lock(ioMutex);
        open = handle != nullptr;
    }
    if (!open) {
        emit errorOccurred(kDeviceNotOpen);
        return false;
    }
    // Taken only after ioMutex is released, so the two locks are never held together.
    std::lock_guard lock(queueMutex);
    (priority == Normal ? normalQueue : backgroundQueue)
        .push_back({std::vector<uint8_t>(data, data + length)});
    return true;
}

size_t HidBridge::backgroundQueueDepth() const
{
    std::lock_guard lock(queueMutex);
    return backgroundQueue.size();
}

// Runs on the worker thread until connectedFlag is cleared, the handle disappears, or a read or
// write reports a disconnect. Each pass reads one report under ioMutex, and only a pass that found
// no report may write a queued frame, so pending replies are drained before new requests go out.
void HidBridge::taskLoop()
{
    bool lost = false;
    uint8_t buffer[kReportSize];
    while (connectedFlag.load()) {
        int n = 0;
        {
            std::lock_guard lock(ioMutex);
            if (!handle)
                break;
            n = hid_read(handle, buffer, sizeof buffer);
        }
        if (n > 0) {
            LoggerManager::instance() << "taskLoop onPacket: size=" << n << std::endl;
            // A reply lifts the write spacing, so the next queued frame may leave on the next idle
            // pass without waiting out the 100 ms.
            lastWrite.reset();
            // Emitted from the worker thread; receivers living on other threads get it queued.
            emit dataReceived(QByteArray(reinterpret_cast<const char*>(buffer), n));
        } else if (n == 0) {
            // writeQueuedData returns true only when a write failed with a disconnect error.
            if (writeQueuedData()) {
                connectedFlag = false;
                lost = true;
                break;
            }
        } else {
            HidErrorInfo error;
            {
                std::lock_guard lock(ioMutex);
                // The handle is checked again under the lock, since a close may have cleared it
                // meanwhile.
                error = classifyHidError(handle ? readErrorText(handle) : nullptr);
            }
            if (error.disconnected) {
                connectedFlag = false;
                lost = true;
                break;
            }
            // Any other read error is only logged, and polling goes on.
            LoggerManager::instance() << "taskLoop: read packet err  " << error.text << std::endl;
        }
        std::this_thread::sleep_for(kPollPeriod);
    }

    // Swapping connectedDevice out leaves it empty, so the disconnect line is written at most once
    // per connection. lost tells a detected disconnect from a stop requested through
    // connectedFlag.
    std::optional<DeviceId> device;
    {
        std::lock_guard lock(ioMutex);
        device.swap(connectedDevice);
    }
    if (device) {
        LoggerManager::instance() << "HID_DISCONNECTED VID=0x" << formatUsbId(device->vendorId) << " PID=0x"
                                  << formatUsbId(device->productId)
                                  << " reason=" << (lost ? "device_disconnected" : "closed") << std::endl;
    }
    LoggerManager::instance() << "taskLoop: exit" << std::endl;
    // Emitted on every exit, a requested close included, so listeners always see the link drop.
    emit connectedChanged(false);
}

// Returns true only when a write failed with a disconnect error. Nothing to send, spacing not yet
// over, a missing handle or another error all return false, and the loop keeps running.
bool HidBridge::writeQueuedData()
{
    // From the end of the last write, on a clock that never jumps: no write starts sooner.
    if (lastWrite && Clock::now() - *lastWrite < kWriteSpacing)
        return false;

    QueuedWrite frame;
    {
        std::lock_guard lock(queueMutex);
        // Background frames are sent only while the normal queue is empty.
        std::deque<QueuedWrite>& queue = !normalQueue.empty() ? normalQueue : backgroundQueue;
        if (queue.empty())
            return false;
        // The frame leaves the queue before the write, so a missing handle or a failed write loses
        // it; it is not queued again.
        frame = std::move(queue.front());
        queue.pop_front();
    }

    std::unique_lock lock(ioMutex);
    if (!handle) {
        lock.unlock();
        emit errorOccurred(kDeviceNotOpen);
        return false;
    }
    LoggerManager::instance() << "writeToDevice, len=" << frame.bytes.size() << std::endl;
    LoggerManager::instance().cacheEncode("writeToDevice", frame.bytes.data(), frame.bytes.size());
    const int written = hid_write(handle, frame.bytes.data(), frame.bytes.size());
    // A zero-byte write leaves lastWrite unchanged, so the next frame is not held back by it.
    if (written >= 0) {
        if (written > 0)
            lastWrite = Clock::now();
        lock.unlock();
        return false;
    }
    // The error is read while ioMutex is still held, and the signal is emitted only after
    // unlocking, so a directly connected receiver may call back into the bridge.
    const HidErrorInfo error = classifyHidError(hid_error(handle));
    lock.unlock();
    emit errorOccurred(error.text);
    if (!error.disconnected)
        return false;
    LoggerManager::instance() << "taskLoop: connect disconnect while write" << std::endl;
    return true;
}

} // namespace quorvantine::transport
