#pragma once

#include <QHostAddress>
#include <QList>

namespace quorvantine::transport {

// One time request in flight: the servers it went to, and whether a reply may still be applied.
struct NtpExchange {
    QList<QHostAddress> askedServers;
    bool open = false;
};

} // namespace quorvantine::transport
