// The diagnostic table under a full log, on screen in an offscreen window at its page size:
//  - activity rows arriving one signal per turn of the event loop, as the service emits them,
//    each placed by binary search: newest first (the order the device delivers them) and in a
//    shuffled order (inserts all over the list);
//  - the first abnormal snapshot of a full service cache, read 50 rows every 16 ms.
// For each: the time from the first row to the frame that shows the last one, and the longest
// time the event loop went without a turn meanwhile (the longest stall a user would feel).
//
//     bench_diagnostic_table [ACTIVITY_ROWS [ABNORMAL_ROWS]]     (default 65535 65535)

#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "transport/HidBridge.h"
#include "transport/HidServiceApi.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using namespace quorvantine;
using Log = testing::SimulatedDevice::Log;

namespace {

// Measures the gaps between turns of the event loop with a zero-interval timer, which fires
// once per turn: a gap is time spent on other work (handlers, timers, frames) in one go.
class StallProbe
{
public:
    StallProbe()
    {
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start()
    {
        longest = 0;
        clock.start();
        last = 0;
        tick.start(0);
    }
    double stop()
    {
        tick.stop();
        return double(longest) / 1e6;
    }

private:
    QTimer tick;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};

struct Figures {
    double seconds = -1;
    double stallMs = -1;
};

class TableBench
{
public:
    TableBench()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        view = std::make_unique<QQuickView>(&engine, nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(&engine);
        component.setData("import Quorvantine\nDiagnosticTable { logEvent: ({ isActivity: true, no: -1, count: 0 }) }\n",
                          QUrl(QStringLiteral("qrc:/bench/table.qml")));
        table = qobject_cast<QQuickItem*>(component.create());
        if (!table) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        view->setContent(component.url(), &component, table);
        view->resize(1132, 331); // as on the page
        view->show();
        QObject::connect(view.get(), &QQuickWindow::frameSwapped, [this] { ++frames; });
    }

    bool ok() const { return table != nullptr; }

    void show(bool activity, int no, int count)
    {
        QQmlExpression(engine.rootContext(), table,
                       QStringLiteral("logEvent = { isActivity: %1, no: %2, count: %3 }")
                           .arg(activity ? "true" : "false")
                           .arg(no)
                           .arg(count))
            .evaluate();
    }

    int rows() const { return table->property("dataList").value<QObject*>()->property("count").toInt(); }
    bool reading() const { return table->property("_snapshotRendering").toBool(); }

    // Runs the event loop until `done` holds and a frame has been shown after it.
    void waitForFrameAfter(const std::function<bool()>& done)
    {
        QEventLoop loop;
        QTimer check;
        bool seen = false;
        int framesThen = 0;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (!seen && done()) {
                seen = true;
                framesThen = frames;
                view->update();
            }
            if (seen && frames > framesThen)
                loop.quit();
        });
        check.start(1);
        loop.exec();
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickView> view;
    QQuickItem* table = nullptr;
    int frames = 0;
};

// Activity rows, each emitted by the service's own signal on its own turn of the event loop.
Figures activityRows(int count, bool shuffled)
{
    TableBench bench;
    if (!bench.ok())
        return {};
    transport::HidServiceApi* service = transport::HidServiceApi::instance();
    // No device: the table's request goes nowhere, and the rows come from here.
    bench.show(true, 1, count);

    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    if (shuffled)
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    // Record i is the i-th newest; every fourth shares its second with the one before.
    const quint64 newest = 1780000000;
    size_t next = 0;
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        if (next == order.size()) {
            feed.stop();
            return;
        }
        const int i = order[next++];
        emit service->activityEvent(uint16_t(count - i), newest - quint64(i - i / 4) * 60, uint8_t(i % 4),
                                    uint8_t(i % 18), int16_t(i % 300));
    });

    StallProbe probe;
    QElapsedTimer timer;
    probe.start();
    timer.start();
    feed.start(0);
    bench.waitForFrameAfter([&] { return bench.rows() == count; });
    Figures out{double(timer.nsecsElapsed()) / 1e9, probe.stop()};
    return out;
}

// The service's abnormal cache filled with `count` records, as if the device had sent them:
// the bank answers the statistics, and its record pages are handed to the service directly,
// since the link carries three records per 60 ms. Then the table's first snapshot.
Figures abnormalSnapshot(int count)
{
    testing::SimulatedDevice device;
    device.update([&](testing::SimulatedDevice::State& s) { s.abnormal.capacity = size_t(count); });
    device.startNewLog(Log::Abnormal, 1);
    device.appendEvents(Log::Abnormal, size_t(count));
    device.dropNextPages(size_t(1) << 30);
    testing::SimulatedHid::reset();
    auto bank = std::make_shared<testing::SimulatedPowerBank>(0x3A7C, 0x0001, "/dev/hidraw-bench");
    device.attach(*bank);
    testing::SimulatedHid::plug(bank);

    transport::HidServiceApi* service = transport::HidServiceApi::instance();
    service->setStatisticPollInterval(24 * 3600 * 1000); // only the connection's own poll
    if (!transport::HidBridge::instance()->openSupportedPowerBank())
        return {};
    QElapsedTimer wait;
    wait.start();
    while (!service->abnormalLogCacheMeta().value("syncing").toBool()) {
        if (wait.elapsed() > 10000)
            return {};
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The pages in the order the service asked for them: newest first, three records each.
    const auto records = device.state().abnormal.records;
    for (size_t start = 0; start < records.size(); start += 3) {
        std::vector<uint8_t> payload;
        for (size_t i = start; i < std::min(records.size(), start + 3); ++i) {
            const auto& r = records[records.size() - 1 - i];
            const uint8_t flags = uint8_t((r.status & 0x0F) | (r.type & 0x03) << 4);
            const uint8_t bytes[16] = {uint8_t(r.seq), uint8_t(r.seq >> 8), uint8_t(r.ts), uint8_t(r.ts >> 8),
                                       uint8_t(r.ts >> 16), uint8_t(r.ts >> 24), uint8_t(r.ts >> 32),
                                       uint8_t(r.ts >> 40), uint8_t(r.ts >> 48), uint8_t(r.ts >> 56), flags, 0,
                                       r.info, 0, uint8_t(r.code), uint8_t(uint16_t(r.code) >> 8)};
            payload.insert(payload.end(), bytes, bytes + 16);
        }
        const auto report = bank->buildReport(0x11, 0x02, payload);
        service->handlePacketReceived(QByteArray(reinterpret_cast<const char*>(report.data()), qsizetype(report.size())));
    }
    if (service->abnormalLogCacheMeta().value("available").toInt() != count) {
        std::fprintf(stderr, "the service cached %d abnormal records\n",
                     service->abnormalLogCacheMeta().value("available").toInt());
        return {};
    }

    TableBench bench;
    if (!bench.ok())
        return {};
    StallProbe probe;
    QElapsedTimer timer;
    probe.start();
    timer.start();
    bench.show(false, 1, count);
    bench.waitForFrameAfter([&] { return !bench.reading() && bench.rows() == count; });
    Figures out{double(timer.nsecsElapsed()) / 1e9, probe.stop()};
    transport::HidBridge::instance()->closeDevice();
    testing::SimulatedHid::unplug(bank);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int activity = argc > 1 ? std::clamp(atoi(argv[1]), 1, 65535) : 65535;
    const int abnormal = argc > 2 ? std::clamp(atoi(argv[2]), 1, 65535) : 65535;

    bool ok = true;
    for (const bool shuffled : {false, true}) {
        const Figures f = activityRows(activity, shuffled);
        ok &= f.seconds >= 0;
        std::printf("%d activity rows, one signal a turn, %s: all shown after %.2f s, longest stall %.1f ms\n",
                    activity, shuffled ? "shuffled" : "newest first", f.seconds, f.stallMs);
    }
    const Figures f = abnormalSnapshot(abnormal);
    ok &= f.seconds >= 0;
    const int steps = (abnormal + 49) / 50;
    std::printf("%d-row abnormal snapshot, 50 rows a step: all shown after %.2f s (floor %.2f s: %d steps 16 ms "
                "apart), longest stall %.1f ms\n",
                abnormal, f.seconds, (steps - 1) * 0.016, steps, f.stallMs);
    return ok ? 0 : 1;
}
