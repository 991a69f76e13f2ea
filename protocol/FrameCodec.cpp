/*
 * Turns a command, subcommand and payload into the encrypted, checksummed output report, and turns
 * an input report back into a verified inner frame. Two layers nest: the inner frame carries its
 * own CRC and is TEA-encrypted with the key of its direction, and the outer frame wraps that
 * ciphertext with a sequence number, a second CRC over sequence, length and ciphertext, and a 0D
 * 0A trailer. Every failure comes back as a FrameResult with an error text, no data and length 0,
 * never as a null pointer.
 */
#include "FrameCodec.h"

#include "TeaCipher.h"
#include "common/LoggerManager.h"
#include "common/crc16.h"

#include <cstring>

namespace quorvantine::protocol {

// Shared by every encodeFrame call; fetch_add gives concurrent callers distinct numbers.
std::atomic<uint8_t> frameSequence{0};

namespace {

using common::crc16;

// One key per direction: encodeFrame encrypts with this one, and decodeFrame decrypts with the
// next.
constexpr uint8_t kHostToDeviceKey[16] = {0x6b, 0x2f, 0x0e, 0x9a, 0xd4, 0x17, 0x3c, 0x58,
                                          0xb1, 0xe7, 0xa2, 0x40, 0x9f, 0xd3, 0x6c, 0x15};
constexpr uint8_t kDeviceToHostKey[16] = {0xe0, 0x5a, 0x93, 0xc7, 0x18, 0x2b, 0xf6, 0x4d,
                                          0x7a, 0xc9, 0x31, 0x5e, 0x20, 0xb8, 0xd4, 0xf1};

constexpr uint8_t kStart = 0xAA;
constexpr uint8_t kOuterStart2 = 0x55;
// A 48-byte payload therefore makes a 54-byte inner frame.
constexpr size_t kInnerOverhead = 6;     // AA cmd sub L + crc16
constexpr size_t kOuterHeaderOffset = 5; // ciphertext offset in the written frame

std::unique_ptr<FrameResult> failure(const char* message)
{
    auto result = std::make_unique<FrameResult>();
    result->error = QString::fromLatin1(message);
    return result;
}

void putLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint16_t getLe16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

std::unique_ptr<FrameResult> encodeFrame(uint8_t cmd, uint8_t subcmd, const uint8_t* payload, size_t len)
{
    // Checked before anything is copied, so the fixed-size inner buffer below cannot be overrun.
    if (len > kMaxPayloadLength)
        return failure("Payload exceeds HID protocol maximum");

    uint8_t inner[kMaxPayloadLength + kInnerOverhead] = {};
    inner[0] = kStart;
    inner[1] = cmd;
    inner[2] = subcmd;
    inner[3] = uint8_t(len);
    if (len != 0)
        std::memcpy(inner + 4, payload, len);
    // The CRC skips the start byte. For an empty payload it covers 3 bytes and lands at inner[4].
    putLe16(inner + 4 + len, crc16(inner + 1, len + 3));
    const size_t innerLength = len + kInnerOverhead;

    auto outer = std::make_unique<uint8_t[]>(kOutputReportSize);
    outer[0] = 0x00;
    outer[1] = kStart;
    outer[2] = kOuterStart2;
    // Taken before encryption, so a frame that then fails to encrypt still uses up a sequence
    // number.
    outer[3] = frameSequence.fetch_add(1, std::memory_order_relaxed);

    common::LoggerManager::instance().cacheEncode("encodeFrame", inner, innerLength);

    // Offer what the buffer really holds after the header, CRC and trailer.
    uint16_t cipherLength = uint16_t(kOutputReportSize - kOuterHeaderOffset - 4);
    // 56 bytes are offered. The largest inner frame, 54 bytes, grows by a 2-byte header and 0 pad
    // bytes to exactly 56.
    if (!comp_tea_encrypt(kHostToDeviceKey, inner, uint16_t(innerLength), outer.get() + kOuterHeaderOffset,
                          &cipherLength))
        return failure("Encrypt HID data failure");

    // E is always a multiple of 8.
    outer[4] = uint8_t(cipherLength);
    const size_t crcOffset = kOuterHeaderOffset + cipherLength;
    // The outer CRC starts after the report id and the two start bytes.
    putLe16(outer.get() + crcOffset, crc16(outer.get() + 3, size_t(cipherLength) + 2));
    outer[crcOffset + 2] = 0x0D;
    outer[crcOffset + 3] = 0x0A;

    auto result = std::make_unique<FrameResult>();
    result->data = std::move(outer);
    // Five header bytes, E, two CRC bytes and 0D 0A make E + 9. An empty payload encrypts to 8
    // bytes, giving 17; the rest of the 65-byte buffer stays zero.
    result->length = size_t(cipherLength) + 9;
    return result;
}

std::unique_ptr<FrameResult> decodeFrame(const uint8_t* data, size_t len)
{
    if (!data)
        return failure("Frame data is null");
    if (len <= 7)
        return failure("Frame too short");
    if (data[0] != kStart || data[1] != kOuterStart2)
        return failure("Invalid frame header");
    const size_t cipherLength = data[3];
    // E must fit with the four header bytes and the two CRC bytes; the 0D 0A trailer is neither
    // required nor checked.
    if (cipherLength + 6 > len)
        return failure("Frame overflowed");
    // The same outer CRC as encodeFrame, one byte lower because the report id is absent.
    if (crc16(data + 2, cipherLength + 2) != getLe16(data + 4 + cipherLength))
        return failure("CRC mismatch");

    auto inner = std::make_unique<uint8_t[]>(kInputReportSize); // value-initialised: zero
    uint16_t innerLength = kInputReportSize;
    // innerLength goes in as the buffer's capacity and comes back as the decrypted length. E is
    // refused unless it is a whole number of 8-byte blocks.
    if (!comp_tea_decrypt(kDeviceToHostKey, data + 4, uint16_t(cipherLength), inner.get(), &innerLength))
        return failure("Decrypt HID data failure");
    if (innerLength <= 5)
        return failure("Protocol frame to short");
    if (inner[0] != kStart)
        return failure("Invalid protocol header");
    const size_t payloadLength = inner[3];
    if (payloadLength > kMaxPayloadLength)
        return failure("Payload exceeds HID protocol maximum");
    // L is trusted only once it fits in what was decrypted: L = 10 needs at least 16 inner bytes.
    if (innerLength < payloadLength + kInnerOverhead)
        return failure("Protocol frame overflowed");
    if (crc16(inner.get() + 1, payloadLength + 3) != getLe16(inner.get() + 4 + payloadLength))
        return failure("CRC protocol mismatch");

    auto result = std::make_unique<FrameResult>();
    result->data = std::move(inner);
    // The decrypted length, which can exceed L + 6; callers find the payload's size through L at
    // data[3].
    result->length = innerLength;
    return result;
}

} // namespace quorvantine::protocol
