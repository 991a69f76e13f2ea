#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quorvantine::protocol {

// Inner frame: AA cmd sub L payload[L] crc16(cmd..payload) — L at most 48.
// Outer frame as written: 00 AA 55 seq E cipher[E] crc16(seq..cipher) 0D 0A — E at most 56.
// As read, the outer frame lacks the report id, so every offset is one lower.
inline constexpr size_t kMaxPayloadLength = 48;
inline constexpr size_t kOutputReportSize = 65;
inline constexpr size_t kInputReportSize = 64;

struct FrameResult {
    QString error;                   // null on success, else a fixed English message
    std::unique_ptr<uint8_t[]> data; // 65-byte outer frame (encode) or 64-byte inner frame (decode)
    size_t length = 0;               // 0 on failure
};

// Sequence number of the next outer frame; wraps after 255.
extern std::atomic<uint8_t> frameSequence;

std::unique_ptr<FrameResult> encodeFrame(uint8_t cmd, uint8_t subcmd, const uint8_t* payload, size_t len);
std::unique_ptr<FrameResult> decodeFrame(const uint8_t* data, size_t len);

} // namespace quorvantine::protocol
