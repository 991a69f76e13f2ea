/*
 * Checks whether a HID device is the expected power bank by sending a static-info
 * battery-information request through caller-supplied writer and reader callbacks. It then reads
 * reports until a deadline, accepting the first one whose decoded frame carries that command and
 * subcommand with a payload of at least 15 bytes. A second part keeps per-device probe back-off
 * keyed by USB id and path: each recorded failure raises a count capped at 4 that selects the
 * retry delay, and dropProbeBackoff forgets a device.
 */
#include "DeviceProbe.h"

#include "protocol/FrameCodec.h"
#include "transport/DeviceCommands.h"

#include <algorithm>
#include <climits>

namespace quorvantine::transport {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMinProbePayload = 15;
// Indexed by failure count minus one, so the first failure waits 2 s and the fourth and later wait
// 30 s.
constexpr int64_t kBackoffSeconds[] = {2, 5, 10, 30};

// Returns the milliseconds left before the deadline, never less than 1 and never more than INT_MAX
// so it fits the reader's int; a deadline passed 5 ms ago gives 1.
int waitUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<int64_t>(left, 1, INT_MAX));
}

} // namespace

const char* probeResultName(ProbeResult result)
{
    switch (result) {
    case ProbeResult::Success:
        return "success";
    case ProbeResult::EncodeFailed:
        return "probe_encode_failed";
    case ProbeResult::WriteFailed:
        return "probe_write_failed";
    case ProbeResult::ReadFailed:
        return "probe_read_failed";
    case ProbeResult::Timeout:
        return "probe_timeout";
    case ProbeResult::InvalidResponse:
        return "probe_invalid_response";
    case ProbeResult::Disconnected:
        return "probe_disconnected";
    }
    return "probe_unknown";
}

bool isQuorvantineProbeDecodedFrame(const uint8_t* frame, size_t length)
{
    if (!frame || length < 4)
        return false;
    // Byte 1 is the command, byte 2 the subcommand and byte 3 the payload length; the earlier
    // length check keeps this read in bounds. Six bytes beyond the payload must fit, so a 15-byte
    // payload needs at least 21 bytes.
    const size_t payloadLength = frame[3];
    return payloadLength + 6 <= length && frame[1] == CmdStaticInfo && frame[2] == SubStaticBatteryInfo &&
           payloadLength >= kMinProbePayload;
}

bool isQuorvantineProbeResponse(const uint8_t* data, size_t length)
{
    if (!data || length == 0)
        return false;
    const auto decoded = protocol::decodeFrame(data, length);
    // A null data pointer means the report could not be decoded.
    return decoded->data && isQuorvantineProbeDecodedFrame(decoded->data.get(), decoded->length);
}

ProbeResult probeQuorvantineDevice(const ProbeWriter& writer, const ProbeReader& reader, int timeoutMs)
{
    // A missing callback is reported as EncodeFailed.
    if (!writer || !reader)
        return ProbeResult::EncodeFailed;
    const auto request = protocol::encodeFrame(CmdStaticInfo, SubStaticBatteryInfo, nullptr, 0);
    if (!request->data || request->length == 0)
        return ProbeResult::EncodeFailed;
    if (writer(request->data.get(), request->length) < 0)
        return ProbeResult::WriteFailed;
    // The request is written before the timeout is checked, so a zero timeout still sends it.
    if (timeoutMs < 1)
        return ProbeResult::Timeout;

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buffer[protocol::kInputReportSize] = {};
    if (Clock::now() >= deadline)
        return ProbeResult::Timeout;

    // Silence on this first read reports Timeout, whereas silence after an unrelated report ends
    // the loop with InvalidResponse.
    int n = reader(buffer, sizeof buffer, waitUntil(deadline));
    if (n < 0)
        return ProbeResult::ReadFailed;
    if (n == 0)
        return ProbeResult::Timeout;
    // The length is clamped in case the reader reports more bytes than the buffer holds.
    if (isQuorvantineProbeResponse(buffer, std::min<size_t>(size_t(n), sizeof buffer)))
        return ProbeResult::Success;

    // Anything else (a late reply to an earlier request, say) is passed over.
    while (Clock::now() < deadline) {
        n = reader(buffer, sizeof buffer, waitUntil(deadline));
        if (n < 0)
            return ProbeResult::ReadFailed;
        if (n == 0)
            break;
        if (isQuorvantineProbeResponse(buffer, std::min<size_t>(size_t(n), sizeof buffer)))
            return ProbeResult::Success;
    }
    return ProbeResult::InvalidResponse;
}

size_t ProbeBackoffKeyHash::operator()(const ProbeBackoffKey& key) const
{
    // Vendor id goes in bits 16 to 31 and product id in the low bits; this is then mixed with
    // shifted copies of itself and the path hash.
    const uint64_t k = (uint64_t(key.id.vendorId) << 16) | key.id.productId;
    const uint64_t h = std::hash<std::string>{}(key.path);
    return size_t(k ^ (h + 0x9e3779b9u + (k << 6) + (k >> 2)));
}

ProbeBackoffUpdate recordProbeFailure(ProbeBackoffMap& map, DeviceId id, const std::string& path,
                                      SteadyTime now)
{
    // An empty path records nothing and returns an all-zero update.
    if (path.empty())
        return {};
    ProbeBackoffKey key{id, path};
    auto it = map.find(key);
    if (it == map.end()) {
        // When the map is full, the entry with the earliest last failure is found by a linear scan
        // and evicted, keeping at most 64 entries.
        if (map.size() >= kMaxProbeBackoffEntries) {
            auto oldest = map.begin();
            for (auto candidate = map.begin(); candidate != map.end(); ++candidate) {
                if (candidate->second.lastFailureAt < oldest->second.lastFailureAt)
                    oldest = candidate;
            }
            map.erase(oldest);
        }
        it = map.emplace(std::move(key), ProbeBackoffEntry{}).first;
    }
    ProbeBackoffEntry& entry = it->second;
    const uint32_t previous = entry.failures;
    // With the cap at 4, a fifth or later failure returns changed as false; for example, a third
    // failure takes previous 2 to 3, changed true, retry after 10 s.
    entry.failures = std::min<uint32_t>(previous + 1, 4);
    const int64_t retryAfter = kBackoffSeconds[entry.failures - 1];
    entry.lastFailureAt = now;
    entry.retryAt = now + std::chrono::seconds(retryAfter);
    return {entry.failures, entry.failures != previous, retryAfter};
}

void dropProbeBackoff(ProbeBackoffMap& map, DeviceId id, const std::string& path)
{
    // Erasing a key that is not present does nothing.
    map.erase(ProbeBackoffKey{id, path});
}

} // namespace quorvantine::transport
