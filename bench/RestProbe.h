#pragma once

// The inside half of the cost-at-rest benchmark (bench_rest): installed in each program it
// compares when the application object is created. It reports on standard output
//
//     first-frame-ms MS        the first frame of the first Qt Quick window was swapped
//     graphics-api NAME        what that window draws with
//     window W H               its size
//     rss-kb KB                resident memory, 1.5 s after the benchmark launched the process
//     ok COMMAND               a command from standard input was carried out
//
// and carries out one command per line of standard input: "hide", "show", "quit", or anything
// a program hands to setRestCommandHandler (the application's "plug" and "page N"). Times are
// counted from QV_BENCH_T0_NS, the moment the benchmark launched the process on the
// system-wide monotonic clock.
#include "ProcessMeasures.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace quorvantine::bench {

inline void restSay(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

inline const char* graphicsApiName(QSGRendererInterface::GraphicsApi api)
{
    switch (api) {
    case QSGRendererInterface::Software:
        return "software";
    case QSGRendererInterface::OpenGL:
        return "opengl";
    case QSGRendererInterface::Vulkan:
        return "vulkan";
    default:
        return "other";
    }
}

// Returns true when the program took the command; "ok COMMAND" follows at once. A handler that
// finishes later prints its own lines.
using RestCommandHandler = std::function<bool(const QByteArray& command)>;

inline RestCommandHandler& restCommandHandler()
{
    static RestCommandHandler handler;
    return handler;
}

inline void setRestCommandHandler(RestCommandHandler handler)
{
    restCommandHandler() = std::move(handler);
}

inline QQuickWindow* restWindow()
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window))
            return quick;
    }
    return nullptr;
}

inline void runRestCommand(const QByteArray& command)
{
    QQuickWindow* window = restWindow();
    if (command == "quit") {
        QCoreApplication::exit(0);
    } else if (command == "hide" && window) {
        window->hide();
    } else if (command == "show" && window) {
        window->show();
    } else if (!restCommandHandler() || !restCommandHandler()(command)) {
        restSay("unknown " + command);
        return;
    }
    restSay("ok " + command);
}

inline void installRestProbe()
{
    const qint64 t0 =
        qEnvironmentVariableIsSet("QV_BENCH_T0_NS") ? qgetenv("QV_BENCH_T0_NS").toLongLong() : monotonicNs();
    QObject* app = QCoreApplication::instance();

    const qint64 rssDueMs = 1500 - (monotonicNs() - t0) / 1000000;
    QTimer::singleShot(std::max<qint64>(0, rssDueMs), app,
                       [] { restSay("rss-kb " + QByteArray::number(qlonglong(residentKb()))); });

    // Windows appear once the event loop runs; look for the first one from there.
    auto* poll = new QTimer(app);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, t0] {
        QQuickWindow* quick = restWindow();
        if (!quick)
            return;
        poll->stop();
        auto reported = std::make_shared<bool>(false);
        QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [quick, t0, reported] {
            if (*reported)
                return;
            *reported = true;
            restSay("first-frame-ms " + QByteArray::number(double(monotonicNs() - t0) / 1e6, 'f', 1));
            restSay(QByteArray("graphics-api ") + graphicsApiName(quick->rendererInterface()->graphicsApi()));
            restSay("window " + QByteArray::number(quick->width()) + ' ' + QByteArray::number(quick->height()));
        });
    });
    poll->start(0);

    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, app);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(input, &QSocketNotifier::activated, input, [input, pending] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input->setEnabled(false); // the benchmark went away: stay until killed
            return;
        }
        pending->append(buffer, got);
        qsizetype end;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QByteArray command = pending->left(end).trimmed();
            pending->remove(0, end + 1);
            if (!command.isEmpty())
                runRestCommand(command);
        }
    });
}

} // namespace quorvantine::bench

namespace {
void installRestProbeAtStart()
{
    quorvantine::bench::installRestProbe();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(installRestProbeAtStart)
