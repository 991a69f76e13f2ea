#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace quorvantine::transport {

// One time request in flight: the servers it went to, and whether a reply may still be applied.
struct NtpExchange {
    QList<QHostAddress> askedServers;
    bool open = false;
};

namespace ntp {

inline constexpr quint16 kServerPort = 123;
inline constexpr qsizetype kPacketSize = 48; // header only: longer replies carry extensions we ignore
inline constexpr qsizetype kTransmitSecondsOffset = 40;
// Seconds from 1900-01-01 (the NTP epoch) to 1970-01-01.
inline constexpr quint64 kUnixEpochOffset = 2208988800ull;

// Public servers as address literals, so that asking needs no name lookup.
QStringList defaultServers();

// LI 0 (no warning), version 3, mode 3 (client); every other byte zero.
QByteArray clientRequest();

// Unix seconds of a transmit timestamp's seconds. The 32-bit count wraps on 2036-02-07: with
// its top bit set it counts from 1900 (era 0), with it clear from the wrap (era 1). Nothing
// for 0, which an unsynchronised server sends, and nothing before 1970.
std::optional<quint64> unixSeconds(quint32 ntpSeconds);

// What a datagram to the time socket amounts to: the Unix time to apply, or why it is refused.
struct ReplyVerdict {
    std::optional<quint64> unixSeconds;
    QString refusal; // one clause, empty when accepted
};

// Checks a datagram against the exchange in flight: it must come from an asked server's port
// 123, be a server-mode reply of a synchronised server at stratum 1..15, carry a usable
// transmit time, and arrive while the exchange is still open. Only the first 48 bytes count.
ReplyVerdict checkReply(const NtpExchange& exchange, const QHostAddress& sender, quint16 senderPort,
                        QByteArrayView datagram);

} // namespace ntp

} // namespace quorvantine::transport
