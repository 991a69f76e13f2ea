#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvantine::transport {

// A decoded inner frame as the reply handlers read it: AA cmd sub L data[L] (then the CRC and
// any pad). The payload is known to lie within the bytes the frame was made from, and every
// field accessor is bounded by L, so a short reply can never be read past its data.
class ReplyFrame
{
public:
    static constexpr size_t kHeaderSize = 4;

    // A view of `bytes`, which must outlive the frame; nothing when the header or the payload
    // that the header announces does not fit.
    static std::optional<ReplyFrame> parse(QByteArrayView bytes);

    uint8_t command() const { return uint8_t(bytes[1]); }
    uint8_t subcommand() const { return uint8_t(bytes[2]); }
    size_t length() const { return size_t(uint8_t(bytes[3])); }
    // Whether the payload holds at least `size` bytes.
    bool has(size_t size) const { return length() >= size; }

    // Little-endian fields at a payload offset; the caller checks has() first.
    uint8_t u8(size_t at) const { return uint8_t(bytes[qsizetype(kHeaderSize + at)]); }
    uint16_t u16(size_t at) const { return uint16_t(u8(at) | u8(at + 1) << 8); }
    int16_t i16(size_t at) const { return int16_t(u16(at)); }
    uint32_t u32(size_t at) const { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; }
    uint64_t u64(size_t at) const { return uint64_t(u32(at)) | uint64_t(u32(at + 4)) << 32; }

    // The payload from `skip` on, as bytes.
    QByteArrayView payload(size_t skip = 0) const;
    // Header and payload without the CRC: what the live-status cache keeps.
    QByteArray headerAndPayload() const
    {
        return bytes.first(qsizetype(kHeaderSize + length())).toByteArray();
    }
    // Every byte the frame was made from.
    QByteArray whole() const { return bytes.toByteArray(); }

private:
    explicit ReplyFrame(QByteArrayView view) : bytes(view) {}

    QByteArrayView bytes;
};

// The text of a reply whose payload begins with `skip` bytes of other fields: the rest of the
// payload up to its first NUL, as UTF-8. Empty when the payload is no longer than `skip`.
QString extractPureStr(const ReplyFrame& frame, size_t skip);

// Whether the payload holds the `needed` bytes of the fields a handler reads. A reply too short
// is refused whole, with a line naming the handler, command, subcommand and length: reading on
// would turn the CRC and pad bytes into values.
bool hasReplyFields(const ReplyFrame& frame, size_t needed, const char* handler);

// Bytes up to the first NUL (or all of them), as UTF-8.
QString textUpToNul(QByteArrayView bytes);

} // namespace quorvantine::transport
