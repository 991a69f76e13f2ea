#pragma once

// Reports, from inside a starting program, when its first window first drew a frame and how
// much memory it holds once settled, then ends it. Start-up time is counted from the moment
// the benchmark launched the process (QV_BENCH_T0_NS, on the system-wide monotonic clock).
//
// Both programs the start-up benchmark compares include this header once; the probe installs
// itself when the application object is created.
#include "ProcessMeasures.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace quorvantine::bench {

inline void installStartupProbe()
{
    const qint64 t0 = qEnvironmentVariableIsSet("QV_BENCH_T0_NS") ? qgetenv("QV_BENCH_T0_NS").toLongLong() : monotonicNs();
    // Windows appear once the event loop runs; look for the first one from there.
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll, t0] {
        const auto windows = QGuiApplication::topLevelWindows();
        for (QWindow* window : windows) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (!quick)
                continue;
            poll->stop();
            QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [t0] {
                static bool reported = false;
                if (reported)
                    return;
                reported = true;
                std::printf("first-frame-ms %.1f\n", double(monotonicNs() - t0) / 1e6);
                std::fflush(stdout);
                QTimer::singleShot(3000, [] {
                    std::printf("rss-kb %ld\n", residentKb());
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            });
            return;
        }
    });
    poll->start(0);
}

} // namespace quorvantine::bench

namespace {
void installProbe()
{
    quorvantine::bench::installStartupProbe();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(installProbe)
