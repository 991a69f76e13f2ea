// Full synchronisation of both device event logs through the real bridge and service, with the
// simulated device answering at once, beside the floor the link allows: three records per page,
// and a page costs two 30 ms polls (one to write it, one to read its reply, which lifts the
// 100 ms write spacing). Then the time to build the report rows of a full 65535-record log.
#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "common/I18n.h"
#include "transport/HidBridge.h"
#include "transport/HidServiceApi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

using namespace quorvantine;
using Log = testing::SimulatedDevice::Log;

namespace {

double syncSeconds(int records)
{
    testing::SimulatedDevice device;
    device.update([&](testing::SimulatedDevice::State& s) {
        s.activity.capacity = size_t(records);
        s.abnormal.capacity = size_t(records);
    });
    device.startNewLog(Log::Activity, 1);
    device.startNewLog(Log::Abnormal, 1);
    device.appendEvents(Log::Activity, size_t(records));
    device.appendEvents(Log::Abnormal, size_t(records));

    testing::SimulatedHid::reset();
    auto bank = std::make_shared<testing::SimulatedPowerBank>(0x3A7C, 0x0001, "/dev/hidraw0");
    device.attach(*bank);
    testing::SimulatedHid::plug(bank);

    transport::HidServiceApi* service = transport::HidServiceApi::instance();
    service->setStatisticPollInterval(24 * 3600 * 1000); // only the connection's own poll
    int activity = 0;
    const auto counter =
        QObject::connect(service, &transport::HidServiceApi::activityEvent, [&] { ++activity; });
    QElapsedTimer timer;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        const QVariantMap meta = service->abnormalLogCacheMeta();
        if (activity == records && meta.value("complete").toBool() &&
            meta.value("available").toInt() == records)
            QCoreApplication::quit();
    });
    timer.start();
    // The connection polls the statistics, which start the abnormal log; the Diagnostics page
    // asks for the activity log.
    if (!transport::HidBridge::instance()->openSupportedPowerBank())
        return -1;
    service->requestActivityEvents(1, records);
    check.start(20);
    QCoreApplication::exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QObject::disconnect(counter);
    transport::HidBridge::instance()->closeDevice();
    return seconds;
}

double rowsMilliseconds(int records)
{
    QList<transport::CacheEvtInfo> cache;
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < records; ++i) {
        // Arrival order is not time order, and some records share a second.
        cache.append({uint16_t(i), 1765000000u + random->bounded(records / 2), uint8_t(i % 4),
                      uint8_t(i % 10), int16_t(i)});
    }
    common::I18n& i18n = *common::I18n::instance();
    const QLocale language = i18n.language();
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QVariantList rows = transport::resortCachedEventLogs(
            i18n, cache, false,
            [&](uint8_t, uint8_t info) { return i18n.resolveActivityEvent(info, language); },
            [](uint8_t, int16_t code) { return QString::number(code); });
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
        if (rows.size() != records)
            return -1;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::max(1, atoi(argv[1])) : 3000;
    const int rowRecords = argc > 2 ? std::max(1, atoi(argv[2])) : 65535;

    const double sync = syncSeconds(records);
    const int pages = 2 * ((records + 2) / 3);
    const double floor = pages * 2 * 0.030;
    std::printf(
        "full sync of %d activity + %d abnormal records: %.1f s (floor %.1f s: %d pages, two 30 ms polls "
        "each)\n",
        records, records, sync, floor, pages);
    const double rows = rowsMilliseconds(rowRecords);
    std::printf("report rows for %d records: %.0f ms (best of 3)\n", rowRecords, rows);
    return sync < 0 || rows < 0 ? 1 : 0;
}
