#pragma once

// What the benchmarks that run whole programs measure of a process: time on the system-wide
// monotonic clock, which a launching process and the launched one share, and resident memory.
#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <ctime>

namespace quorvantine::bench {

inline qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Of this process, in KiB; -1 when it cannot be read.
inline long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace quorvantine::bench
