/*
 * Builds NTP client requests and judges the replies. clientRequest makes the datagram that
 * HidServiceApi sends. checkReply then accepts a reply only if all of these hold: it comes from a
 * server recorded in the exchange and from the NTP port, it is in server mode, its stratum is
 * valid, its clock is synchronised, its transmit time is nonzero and not before 1970, and the
 * exchange is still open. unixSeconds turns the 32-bit transmit seconds into the Unix seconds that
 * are written to the device.
 */
#include "NetworkTime.h"

#include <algorithm>

namespace quorvantine::transport::ntp {

namespace {

constexpr quint8 kModeServer = 4;
constexpr quint8 kLeapUnsynchronised = 3;
constexpr quint8 kHighestStratum = 15;
constexpr quint64 kEraLength = quint64(1) << 32;

// Joins four bytes, most significant first, which is how NTP stores its fields.
quint32 bigEndian32(QByteArrayView bytes, qsizetype offset)
{
    quint32 value = 0;
    for (qsizetype i = 0; i < 4; ++i)
        value = value << 8 | quint8(bytes[offset + i]);
    return value;
}

ReplyVerdict refuse(QString reason)
{
    return ReplyVerdict{std::nullopt, std::move(reason)};
}

} // namespace

QStringList defaultServers()
{
    return {
        QStringLiteral("162.159.200.1"),   // time.cloudflare.com
        QStringLiteral("216.239.35.0"),    // time.google.com
        QStringLiteral("129.6.15.28"),     // time-a-g.nist.gov
        QStringLiteral("162.159.200.123"), // time.cloudflare.com
    };
}

QByteArray clientRequest()
{
    QByteArray request(kPacketSize, '\0');
    // Leap indicator 0, version 3 and mode 3 (client) are packed into the first byte; every other
    // byte stays zero.
    request[0] = char(0 << 6 | 3 << 3 | 3);
    return request;
}

// Zero means the server sent no time, so it yields nothing.
std::optional<quint64> unixSeconds(quint32 ntpSeconds)
{
    if (ntpSeconds == 0)
        return std::nullopt;
    // With the top bit set, the value is read in the first NTP era; values below the Unix epoch
    // offset fall before 1970 and are refused.
    if (ntpSeconds & 0x80000000u) {
        if (ntpSeconds < kUnixEpochOffset)
            return std::nullopt;
        return quint64(ntpSeconds) - kUnixEpochOffset;
    }
    // With the top bit clear, the counter is taken to have wrapped once, so 2^32 is added; for
    // example, a raw value of 1 becomes 2^32 + 1 minus the epoch offset.
    return quint64(ntpSeconds) + kEraLength - kUnixEpochOffset;
}

ReplyVerdict checkReply(const NtpExchange& exchange, const QHostAddress& sender, quint16 senderPort,
                        QByteArrayView datagram)
{
    if (datagram.size() < kPacketSize)
        return refuse(QStringLiteral("Invalid packet size:%1").arg(datagram.size()));
    // Anyone can send to our port: only the server we asked, from its NTP port, may set the clock.
    const bool asked =
        std::any_of(exchange.askedServers.cbegin(), exchange.askedServers.cend(), [&](const QHostAddress& a) {
            // A tolerant comparison lets an IPv4 server match the IPv4-mapped IPv6 sender address
            // that a dual-stack socket may report.
            return a.isEqual(sender, QHostAddress::TolerantConversion);
        });
    if (!asked)
        return refuse(QStringLiteral("Refused, %1 was not asked for the time").arg(sender.toString()));
    if (senderPort != kServerPort)
        return refuse(QStringLiteral("Refused, sent from port %1, not %2").arg(senderPort).arg(kServerPort));

    const quint8 first = quint8(datagram[0]);
    const quint8 mode = first & 7;
    if (mode != kModeServer)
        return refuse(QStringLiteral("Refused, mode %1 is not a server reply").arg(mode));
    const quint8 stratum = quint8(datagram[1]);
    if (stratum < 1 || stratum > kHighestStratum)
        return refuse(QStringLiteral("Refused, stratum %1 is outside 1..15").arg(stratum));
    // The top two bits hold the leap indicator; a value of 3 marks the server's clock as
    // unsynchronised.
    if (first >> 6 == kLeapUnsynchronised)
        return refuse(QStringLiteral("Refused, server clock unsynchronised (leap indicator 3)"));
    const quint32 transmit = bigEndian32(datagram, kTransmitSecondsOffset);
    if (transmit == 0)
        return refuse(QStringLiteral("Refused, transmit time 0 (server unsynchronised)"));
    const std::optional<quint64> seconds = unixSeconds(transmit);
    if (!seconds)
        return refuse(QStringLiteral("Refused, transmit time %1 is before 1970").arg(transmit));
    // Checked last, so that a stray or forged datagram is named for what is wrong with it.
    if (!exchange.open)
        return refuse(QStringLiteral("Refused, a reply to this request was already applied"));
    return ReplyVerdict{seconds, {}};
}

} // namespace quorvantine::transport::ntp
