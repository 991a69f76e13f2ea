#pragma once

// The bank's state as the test-only hidapi sees it. Not for tests: they use SimulatedPowerBank.

#include "SimulatedPowerBank.h"

#include <condition_variable>
#include <deque>
#include <map>

namespace quorvantine::testing {

inline constexpr size_t kSimInputReportSize = 64;

struct SimulatedPowerBank::Impl {
    struct QueuedReport {
        std::vector<uint8_t> bytes;
        std::chrono::steady_clock::time_point readyAt;
    };

    // Guards every member below; the condition variable wakes readers waiting for a report.
    mutable std::mutex mutex;
    std::condition_variable reportQueued;

    const uint16_t vendorId;
    const uint16_t productId;
    std::string path;

    // A handle is bound to the generation it was opened in; unplugging or re-plugging starts a
    // new one, so old handles stay dead even when the device comes back.
    bool present = false;
    uint64_t generation = 0;

    std::map<uint16_t, Handler> handlers; // key: command << 8 | subcommand
    bool openFails = false;
    std::wstring openFailText = L"Permission denied";
    bool nonblockingFails = false;
    bool silent = false;
    std::chrono::milliseconds replyDelay{0};
    Corruption corruption = Corruption::None;
    size_t shortPayloadLength = 14;
    std::wstring readFailText;
    std::wstring writeFailText;
    size_t zeroWritesLeft = 0;

    std::deque<QueuedReport> queue;
    std::vector<SimRequest> requests;
    uint64_t readCalls = 0; // every read on any handle, answered or not
    size_t rejectedWrites = 0;
    std::vector<uint64_t> zeroWriteReads; // readCalls at each write answered with 0 bytes
    uint8_t replySequence = 0;

    Impl(uint16_t vid, uint16_t pid, std::string p) : vendorId(vid), productId(pid), path(std::move(p)) {}

    std::vector<uint8_t> buildReportLocked(uint8_t command, uint8_t subcommand,
                                           const std::vector<uint8_t>& payload);
    void queueLocked(std::vector<uint8_t> report, std::chrono::steady_clock::time_point readyAt);
    // The device leaves (or comes back): reports in flight are lost, waiting readers wake up.
    void dropConnectionLocked();

    // ---- the device side of the test-only hidapi; error texts go to `error` ----
    bool aliveLocked(uint64_t handleGeneration) const { return present && handleGeneration == generation; }
    // Returns the bytes copied, 0 when nothing became readable in time, -1 on failure.
    int read(uint64_t handleGeneration, uint8_t* data, size_t length, int timeoutMs, std::wstring& error);
    // Returns the bytes accepted or -1 on failure.
    int write(uint64_t handleGeneration, const uint8_t* data, size_t length, std::wstring& error);
};

} // namespace quorvantine::testing
