#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace quorvantine::transport {

// USB identity of a HID device: one 32-bit word, vendor id in the low half.
struct DeviceId {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool operator==(const DeviceId&) const = default;
};

enum class ProbeResult {
    Success = 0,
    EncodeFailed = 1,
    WriteFailed = 2,
    ReadFailed = 3,
    Timeout = 4,
    InvalidResponse = 5,
    Disconnected = 6, // assigned by the caller when hidapi's error text names a removal
};

const char* probeResultName(ProbeResult result);

using ProbeWriter = std::function<int(const uint8_t*, size_t)>;
using ProbeReader = std::function<int(uint8_t*, size_t, int)>;

// Sends the battery-information request and waits up to timeoutMs for its answer, passing over
// any other report. The writer and reader return a negative value on failure; the reader
// returns 0 when nothing arrived within the wait it was given.
ProbeResult probeQuorvantineDevice(const ProbeWriter& writer, const ProbeReader& reader, int timeoutMs);

// True when one input report (without report id) is the probe's answer.
bool isQuorvantineProbeResponse(const uint8_t* data, size_t length);
// The same test on an already deciphered inner frame.
bool isQuorvantineProbeDecodedFrame(const uint8_t* frame, size_t length);

// ---- per-device probe back-off: 2, 5, 10, then 30 s; at most 64 devices remembered ----

using SteadyTime = std::chrono::steady_clock::time_point;

struct ProbeBackoffKey {
    DeviceId id;
    std::string path;
    bool operator==(const ProbeBackoffKey&) const = default;
};

struct ProbeBackoffKeyHash {
    size_t operator()(const ProbeBackoffKey& key) const;
};

struct ProbeBackoffEntry {
    uint32_t failures = 0;
    SteadyTime retryAt{};
    SteadyTime lastFailureAt{};
};

struct ProbeBackoffUpdate {
    uint32_t failures = 0;
    bool changed = false;
    int64_t retryAfterSeconds = 0;
};

using ProbeBackoffMap = std::unordered_map<ProbeBackoffKey, ProbeBackoffEntry, ProbeBackoffKeyHash>;

inline constexpr size_t kMaxProbeBackoffEntries = 64;

ProbeBackoffUpdate recordProbeFailure(ProbeBackoffMap& map, DeviceId id, const std::string& path,
                                      SteadyTime now);
void dropProbeBackoff(ProbeBackoffMap& map, DeviceId id, const std::string& path);

} // namespace quorvantine::transport
