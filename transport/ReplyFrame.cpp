/*
 * Turns byte views into reply frames and reads payload text from them. parse checks that the
 * announced payload fits before any accessor runs, and hasReplyFields refuses replies too short
 * for a handler, logging why.
 */
#include "ReplyFrame.h"

#include "common/LoggerManager.h"
#include "protocol/FrameCodec.h"

namespace quorvantine::transport {

std::optional<ReplyFrame> ReplyFrame::parse(QByteArrayView bytes)
{
    if (size_t(bytes.size()) < kHeaderSize)
        return std::nullopt;
    const size_t length = uint8_t(bytes[3]);
    // The payload length is byte 3. For example, 10 bytes announcing L=8 are refused, since 4+8
    // exceeds 10.
    if (length > protocol::kMaxPayloadLength || kHeaderSize + length > size_t(bytes.size()))
        return std::nullopt;
    return ReplyFrame(bytes);
}

QByteArrayView ReplyFrame::payload(size_t skip) const
{
    // A skip at or past L yields an empty view, so extractPureStr returns empty text.
    if (skip >= length())
        return {};
    return bytes.sliced(qsizetype(kHeaderSize + skip), qsizetype(length() - skip));
}

QString textUpToNul(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    // Without a NUL, the whole view is decoded.
    return QString::fromUtf8(nul < 0 ? bytes : bytes.first(nul));
}

QString extractPureStr(const ReplyFrame& frame, size_t skip)
{
    return textUpToNul(frame.payload(skip));
}

bool hasReplyFields(const ReplyFrame& frame, size_t needed, const char* handler)
{
    if (frame.has(needed))
        return true;
    common::LoggerManager::instance()
        << handler << ": reply too short, command=" << QString::number(frame.command(), 16).toUpper()
        << ", subcmd=" << ushort(frame.subcommand()) << ", len=" << ushort(frame.length()) << ", needs "
        << needed << std::endl;
    return false;
}

} // namespace quorvantine::transport
