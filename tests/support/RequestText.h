#pragma once

// Requests as the simulated device received them, one text each: "cmd/sub:payload" in
// lower-case hex ("31/00:0104"), so a test compares whole request sequences at a glance.
#include "SimulatedPowerBank.h"

#include <QByteArray>
#include <QStringList>

namespace quorvantine::testing {

inline QStringList describe(const std::vector<SimRequest>& requests)
{
    QStringList out;
    for (const SimRequest& r : requests) {
        const QByteArray payload(reinterpret_cast<const char*>(r.payload.data()),
                                 qsizetype(r.payload.size()));
        out << QStringLiteral("%1/%2:%3")
                   .arg(r.command, 2, 16, QChar('0'))
                   .arg(r.subcommand, 2, 16, QChar('0'))
                   .arg(QString::fromLatin1(payload.toHex()));
    }
    return out;
}

// Only the requests of one command and subcommand.
inline QStringList describe(const std::vector<SimRequest>& requests, uint8_t command, uint8_t subcommand)
{
    std::vector<SimRequest> some;
    for (const SimRequest& r : requests) {
        if (r.command == command && r.subcommand == subcommand)
            some.push_back(r);
    }
    return describe(some);
}

} // namespace quorvantine::testing
