#include "LogWatch.h"
#include "RequestText.h"
#include "SignalRecorder.h"
#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "transport/HidBridge.h"
#include "transport/HidServiceApi.h"

#include <QStandardPaths>
#include <QtTest>

#include <ctime>

using namespace quorvantine::transport;
using quorvantine::testing::describe;
using quorvantine::testing::LogWatch;
using quorvantine::testing::SignalRecorder;
using quorvantine::testing::SimulatedDevice;
using quorvantine::testing::SimulatedHid;
using quorvantine::testing::SimulatedPowerBank;
using Log = SimulatedDevice::Log;

namespace {

HidBridge* bridge()
{
    return HidBridge::instance();
}

HidServiceApi* service()
{
    return HidServiceApi::instance();
}

// The page requests of one log as the device received them: "11/02:" type, start (u16 LE), count.
QStringList pages(const std::shared_ptr<SimulatedPowerBank>& bank, uint8_t type)
{
    QStringList out;
    const QString prefix = QStringLiteral("11/02:%1").arg(type, 2, 16, QChar('0'));
    for (const QString& request : describe(bank->requests(), 0x11, 0x02)) {
        if (request.startsWith(prefix))
            out << request;
    }
    return out;
}

QString page(uint8_t type, uint16_t start, uint8_t count)
{
    return QStringLiteral("11/02:%1%2%3%4")
        .arg(type, 2, 16, QChar('0'))
        .arg(start & 0xFF, 2, 16, QChar('0'))
        .arg(start >> 8, 2, 16, QChar('0'))
        .arg(count, 2, 16, QChar('0'));
}

// The device's records of one log, newest first, as the service's activity signal prints them.
QStringList activitySignals(const SimulatedDevice& device)
{
    QStringList out;
    const auto& records = device.state().activity.records;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        out << QStringLiteral("activityEvent(%1, %2, %3, %4, %5)")
                   .arg(it->seq)
                   .arg(it->ts)
                   .arg(it->status)
                   .arg(it->info)
                   .arg(it->code);
    }
    return out;
}

QVariantMap meta()
{
    return service()->abnormalLogCacheMeta();
}

void setTimeZone(const char* zone)
{
    qputenv("TZ", zone);
    tzset();
}

} // namespace

class TestEventLogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimulatedDevice> device;
    std::shared_ptr<SimulatedPowerBank> bank;
    std::unique_ptr<SignalRecorder> recorder;
    LogWatch watch;
    qint64 clockMs = 1'000'000;

    // Connects a fresh device and waits until the connection's own statistics poll has brought
    // the abnormal log in step; then starts the recording afresh.
    void connectDevice(const std::function<void(SimulatedDevice&)>& setUp = {})
    {
        bridge()->closeDevice();
        QCoreApplication::processEvents();
        SimulatedHid::reset();
        device = std::make_unique<SimulatedDevice>();
        if (setUp)
            setUp(*device);
        bank = std::make_shared<SimulatedPowerBank>(0x3A7C, 0x0001, "/dev/hidraw3");
        device->attach(*bank);
        SimulatedHid::plug(bank);
        watch.restart();
        QVERIFY(bridge()->openSupportedPowerBank());
        QTRY_VERIFY(!watch.linesStartingWith("handleDeviceEvents: statistic ").isEmpty());
        QTRY_VERIFY(!meta().value("syncing").toBool());
        bank->clearRequests();
        recorder->clear();
        watch.restart();
    }

    // Asks for the statistics as the Diagnostics page does and waits for the abnormal log to
    // settle on what they announce.
    void pollAbnormalLog()
    {
        const qsizetype before = watch.linesStartingWith("handleDeviceEvents: statistic ").size();
        service()->requestStatisticEvents();
        QTRY_COMPARE(watch.linesStartingWith("handleDeviceEvents: statistic ").size(), before + 1);
        QTRY_VERIFY(!meta().value("syncing").toBool());
    }

    // Returns once every page asked for has been answered and handled. Follow-up pages are
    // asked for while a reply is handled, so when the two counts meet nothing is in flight.
    void settle()
    {
        const auto asked = [this] {
            return watch.linesStartingWith("requestActivityEvents:0x").size() +
                   watch.linesStartingWith("requestAbnormalEvents:0x").size();
        };
        QTRY_COMPARE(watch.linesStartingWith("handlePacketReceived: command=11, subcmd=2").size(), asked());
    }

    // Presents the activity log's current snapshot and waits for the sync to settle.
    void syncActivity(bool probe = false)
    {
        const auto log = device->state().activity;
        const int amount = int(log.records.size());
        if (probe)
            service()->probeActivityEvents(log.number, amount);
        else
            service()->requestActivityEvents(log.number, amount);
        settle();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        setTimeZone("UTC");
        // The background poll is driven by hand here.
        service()->setStatisticPollInterval(24 * 3600 * 1000);
        service()->setTimeServers({}); // a public server's reply would move the device clock
        service()->setMonotonicClock([this] { return clockMs; });
        recorder = std::make_unique<SignalRecorder>(service());
    }

    void init() { connectDevice(); }

    void cleanup()
    {
        bridge()->closeDevice();
        QCoreApplication::processEvents();
        QVERIFY(SimulatedHid::violations().empty());
    }

    // ---- loading ----

    void firstFullSync()
    {
        // The connection fetched the 6 abnormal records in two background pages.
        QVariantMap m = meta();
        QCOMPARE(m.value("available").toULongLong(), 6u);
        QCOMPARE(m.value("target").toInt(), 6);
        QVERIFY(m.value("complete").toBool());
        QCOMPARE(m.value("revision").toULongLong(), 2u); // one per reply that added records

        service()->requestActivityEvents(1, 40);
        QCOMPARE(recorder->all(), QStringList{"eventCacheReset(0)"}); // before the call returns
        QTRY_COMPARE(recorder->of("activityEvent").size(), 40);
        QCOMPARE(recorder->of("activityEvent"), activitySignals(*device));
        QStringList expected;
        for (uint16_t start = 0; start < 40; start += 3)
            expected << page(0, start, uint8_t(std::min(3, 40 - start)));
        QCOMPARE(pages(bank, 0), expected);

        // The same snapshot again is answered from the cache, inside the call.
        bank->clearRequests();
        recorder->clear();
        service()->requestActivityEvents(1, 40);
        QCOMPARE(recorder->of("activityEvent"), activitySignals(*device));
        QVERIFY(watch.lines().contains(
            "requestActivityEvents: loadedNo=1,loadedCount=40,no=1,amount=40,action=0"));
        pollAbnormalLog(); // probes the newest abnormal records, which match
        QCOMPARE(pages(bank, 0), QStringList());
        QCOMPARE(pages(bank, 1), QStringList{page(1, 0, 3)});
        QCOMPARE(meta().value("revision").toULongLong(), 2u);
    }

    void emptyLogs()
    {
        connectDevice([](SimulatedDevice& d) {
            d.startNewLog(Log::Activity, 1);
            d.startNewLog(Log::Abnormal, 1);
        });
        QVERIFY(meta().value("complete").toBool());
        QCOMPARE(meta().value("available").toULongLong(), 0u);

        service()->requestActivityEvents(1, 0);
        QCOMPARE(recorder->all(), QStringList{"eventCacheReset(0)"});
        service()->probeActivityEvents(1, 0);
        pollAbnormalLog();
        QCOMPARE(describe(bank->requests(), 0x11, 0x02), QStringList());
        QCOMPARE(service()->getCachedActivityLogs(), QVariantList());
    }

    // New records since the last load: only the newest pages are read, down to the record that
    // was newest before, and nothing is reset.
    void newRecordsAreFetchedIncrementally()
    {
        syncActivity();
        device->appendEvents(Log::Activity, 5);
        bank->clearRequests();
        recorder->clear();
        syncActivity();
        QCOMPARE(pages(bank, 0), (QStringList{page(0, 0, 3), page(0, 3, 3)})); // the anchor is at index 5
        QCOMPARE(recorder->of("eventCacheReset"), QStringList());
        QCOMPARE(recorder->of("activityEvent"), activitySignals(*device).mid(0, 5));
        QCOMPARE(service()->getCachedActivityLogs().size(), 45);

        // Abnormal: the statistics announce two more; the anchor search finds them.
        device->appendEvents(Log::Abnormal, 2);
        bank->clearRequests();
        pollAbnormalLog();
        QCOMPARE(pages(bank, 1), (QStringList{page(1, 0, 3)}));
        QCOMPARE(meta().value("available").toULongLong(), 8u);
        QVERIFY(meta().value("complete").toBool());
    }

    void probeRebuildsAChangedLog_data()
    {
        QTest::addColumn<std::function<void(SimulatedDevice&)>>("change");
        using Change = std::function<void(SimulatedDevice&)>;
        // A full log drops its oldest records as new ones come: the count stays the same.
        QTest::newRow("rotated") << Change([](SimulatedDevice& d) { d.appendEvents(Log::Activity, 4); });
        // The newest record keeps its number but not its value.
        QTest::newRow("rewritten") << Change([](SimulatedDevice& d) {
            d.update([](SimulatedDevice::State& s) { s.activity.records.back().code = 99; });
        });
    }

    // Only a probe of the newest records notices a change that keeps number and count; the
    // log is then read again.
    void probeRebuildsAChangedLog()
    {
        QFETCH(std::function<void(SimulatedDevice&)>, change);
        connectDevice([](SimulatedDevice& d) {
            d.update([](SimulatedDevice::State& s) { s.activity.capacity = 10; }); // keeps the newest 10
        });
        QCOMPARE(int(device->state().activity.records.size()), 10);
        syncActivity();
        change(*device);
        QCOMPARE(int(device->state().activity.records.size()), 10);
        recorder->clear();
        syncActivity(true);
        QVERIFY(watch.lines().contains("finishEventResponse: newest records changed, rebuild cache"));
        QCOMPARE(recorder->of("eventCacheReset"), QStringList{"eventCacheReset(0)"});
        QCOMPARE(recorder->of("activityEvent"), activitySignals(*device));
    }

    void newLogNumberStartsAfresh()
    {
        syncActivity();
        device->startNewLog(Log::Activity, 2);
        device->appendEvents(Log::Activity, 3);
        recorder->clear();
        bank->clearRequests();
        syncActivity();
        QCOMPARE(recorder->of("eventCacheReset"), QStringList{"eventCacheReset(0)"});
        QCOMPARE(recorder->of("activityEvent"), activitySignals(*device));
        QCOMPARE(pages(bank, 0), QStringList{page(0, 0, 3)});
        QCOMPARE(service()->getCachedActivityLogs().size(), 3);
    }

    // A page that never comes back leaves the sync waiting; requests made meanwhile are
    // answered from the cache and remembered; 30 s of silence resets it and the next request
    // rebuilds the log. Late records are then ignored.
    void lostReplyAndIdleReset()
    {
        device->dropNextPages(1);
        service()->requestActivityEvents(1, 40);
        QTRY_COMPARE(recorder->of("activityEvent").size(), 37);
        QTRY_COMPARE(bank->pendingReports(), size_t(0));

        recorder->clear();
        service()->requestActivityEvents(1, 40);
        QCOMPARE(recorder->of("activityEvent").size(), 37); // replayed at once
        QVERIFY(watch.lines().contains(
            "requestActivityEvents: already loading, save pending snapshot no=1,amount=40"));

        clockMs += 30000;
        recorder->clear();
        bank->clearRequests();
        service()->requestActivityEvents(1, 40);
        QVERIFY(watch.lines().contains("requestActivityEvents: response idle timeout, invalidate cache"));
        QCOMPARE(recorder->all().constFirst(), "eventCacheReset(0)");
        QTRY_COMPARE(recorder->of("activityEvent").size(), 40);
        QCOMPARE(service()->getCachedActivityLogs().size(), 40);

        // A record arriving now, when nothing is being fetched, is stale.
        const auto newest = device->state().activity.records.back();
        QByteArray record(16, '\0');
        record[0] = char(newest.seq);
        record[1] = char(newest.seq >> 8);
        bank->pushReply(0x11, 0x02, std::vector<uint8_t>(record.begin(), record.end()));
        QTRY_VERIFY(watch.lines().contains(
            QStringLiteral("handleDeviceEvents: ignore stale event seq=%1").arg(newest.seq)));
    }

    // The same sequence number with other fields is a conflict: the cached record stays, the
    // load is incomplete, and two probes of the same snapshot rebuild it.
    void conflictingRecordsAndReconcile()
    {
        connectDevice([](SimulatedDevice& d) {
            d.update([](SimulatedDevice::State& s) {
                auto& records = s.activity.records;
                records.resize(4);
                records[3].seq = records[2].seq; // the newest repeats a sequence number
            });
        });
        syncActivity();
        const uint16_t seq = device->state().activity.records[2].seq;
        QVERIFY(watch.lines().contains(
            QStringLiteral("handleDeviceEvents: conflicting duplicate seq=%1").arg(seq)));
        QVERIFY(
            watch.lines().contains("finishEventResponse: incomplete cache, received=4,unique=3,target=4,keep "
                                   "cache available until snapshot is stable"));
        QCOMPARE(service()->getCachedActivityLogs().size(), 3);

        bank->clearRequests();
        syncActivity(true); // first time: counted
        QCOMPARE(pages(bank, 0), QStringList());
        syncActivity(true); // second time: rebuilt
        QVERIFY(watch.lines().contains("requestActivityEvents: snapshot stable, reconcile incomplete cache"));
        QCOMPARE(pages(bank, 0), (QStringList{page(0, 0, 3), page(0, 3, 1)}));
    }

    // When the anchor is met but the cache holds fewer records than the device, only the
    // oldest missing ones are asked for.
    void gapRepairAfterAnIncompleteLoad()
    {
        connectDevice([](SimulatedDevice& d) {
            d.update(
                [](SimulatedDevice::State& s) { s.activity.records[1].seq = s.activity.records[0].seq; });
        });
        syncActivity(); // the two oldest share a number: 39 unique of 40
        QCOMPARE(service()->getCachedActivityLogs().size(), 39);
        device->appendEvents(Log::Activity, 5);
        bank->clearRequests();
        syncActivity();
        QVERIFY(watch.lines().contains("finishEventResponse: repair oldest cache gap, start=44,amount=1"));
        QCOMPARE(pages(bank, 0), (QStringList{page(0, 0, 3), page(0, 3, 3), page(0, 44, 1)}));
        QCOMPARE(service()->getCachedActivityLogs().size(), 44);
    }

    // ---- statistics poll ----

    void statisticsPollInFlightAndRetry()
    {
        bank->setHandler(0x11, 0x01, [](const auto&) { return std::optional<std::vector<uint8_t>>(); });
        service()->pollStatisticEvents();
        service()->pollStatisticEvents();
        service()->requestStatisticEvents();
        QTRY_COMPARE(describe(bank->requests(), 0x11, 0x01).size(), 1);

        clockMs += 29999;
        service()->pollStatisticEvents();
        clockMs += 1;
        service()->pollStatisticEvents();
        QVERIFY(watch.lines().contains("requestStatisticEvents: background response timeout, retry"));
        QTRY_COMPARE(describe(bank->requests(), 0x11, 0x01).size(), 2);
    }

    // A tick while the abnormal log is being fetched is put off until the fetch ends.
    void pollWaitsForTheAbnormalLog()
    {
        device->appendEvents(Log::Abnormal, 30);
        device->holdNextPages(100);
        service()->requestStatisticEvents(); // starts an incremental fetch of 30 records
        QTRY_VERIFY(meta().value("syncing").toBool());
        bank->clearRequests();
        service()->pollStatisticEvents();
        QCOMPARE(describe(bank->requests(), 0x11, 0x01), QStringList());

        device->holdNextPages(0);
        device->releaseHeldPages();
        QTRY_VERIFY(!meta().value("syncing").toBool());
        QTRY_COMPARE(describe(bank->requests(), 0x11, 0x01).size(), 1); // the deferred tick ran
        QCOMPARE(meta().value("available").toULongLong(), 36u);
    }

    // ---- replies ----

    void recordReplies_data()
    {
        QTest::addColumn<int>("subcommand");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("line");

        QTest::newRow("records, 20 bytes")
            << 0x02 << 20 << "handleDeviceEvents: invalid event payload length=20";
        QTest::newRow("records, none") << 0x02 << 0 << "handleDeviceEvents: no events";
        QTest::newRow("statistics, 17 bytes")
            << 0x01 << 17 << "handleDeviceEvents: reply too short, command=11, subcmd=1, len=17, needs 18";
    }

    void recordReplies()
    {
        QFETCH(int, subcommand);
        QFETCH(int, length);
        QFETCH(QString, line);

        const QVariantMap before = meta();
        bank->pushReply(0x11, uint8_t(subcommand), std::vector<uint8_t>(size_t(length), 0));
        QTRY_VERIFY2(watch.lines().contains(line), qPrintable(watch.lines().join('\n')));
        QCOMPARE(recorder->all(), QStringList());
        QCOMPARE(meta(), before);
    }

    void recordOfUnknownType()
    {
        std::vector<uint8_t> record(16, 0);
        record[0] = 9;
        record[10] = 0x20;                    // type 2
        service()->probeAbnormalEvents(1, 6); // busy, so the record is not stale
        bank->pushReply(0x11, 0x02, record);
        QTRY_VERIFY(watch.lines().contains("handleDeviceEvents: Not matched resolved for type 2"));
        QCOMPARE(meta().value("available").toULongLong(), 6u);
    }

    // ---- snapshot and rows ----

    // The table reads a frozen, sorted copy in pages of at most 50 while new records arrive;
    // the cache's revision shows that a new snapshot is due.
    void snapshotPagesWhileRecordsArrive()
    {
        device->appendEvents(Log::Abnormal, 114);
        pollAbnormalLog();
        const QVariantMap info = service()->beginAbnormalLogSnapshot();
        QCOMPARE(info.value("available").toLongLong(), 120);
        const quint64 revision = info.value("snapshotRevision").toULongLong();
        QCOMPARE(revision, meta().value("revision").toULongLong());

        device->appendEvents(Log::Abnormal, 7);
        pollAbnormalLog();
        QVERIFY(meta().value("revision").toULongLong() > revision);

        QVariantList rows;
        for (int offset = 0;; offset += 50) {
            const QVariantList batch = service()->readAbnormalLogSnapshot(offset, 500);
            QVERIFY(batch.size() <= 50);
            if (batch.isEmpty())
                break;
            rows += batch;
        }
        QCOMPARE(rows.size(), 120);
        const auto& records = device->state().abnormal.records;
        QCOMPARE(rows.first().toMap().value("seq").toInt(), int(records[records.size() - 8].seq));
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY(rows[i - 1].toMap().value("sort").toDouble() >= rows[i].toMap().value("sort").toDouble());
        QCOMPARE(service()->readAbnormalLogSnapshot(120, 10), QVariantList());
        QCOMPARE(service()->readAbnormalLogSnapshot(-1, 10), QVariantList());
        QCOMPARE(service()->readAbnormalLogSnapshot(0, 0), QVariantList());
        QCOMPARE(service()->beginAbnormalLogSnapshot().value("available").toLongLong(), 127);
    }

    // Value texts of abnormal records in the report and in the table, and the order of rows
    // that share a second.
    void valueTexts()
    {
        const struct {
            uint8_t info;
            int16_t code;
            const char* report;
            const char* table;
        } cases[] = {
            {0, -53, "-5.3 \u00B0C", "-5 \u00B0C"},
            {0, 375, "37.5 \u00B0C", "38 \u00B0C"},
            {1, -375, "-37.5 \u00B0C", "-38 \u00B0C"},
            {1, -3, "-0.3 \u00B0C", "0 \u00B0C"},
            {2, 3700, "3.7 V", "3.700 V"},
            {5, 4215, "4.215 V", "4.215 V"},
            {4, -1500, "-1.5 A", "-1.500 A"},
            {7, 0, "N/A", "N/A"},
            {7, -1, "-1", "N/A"},
            {9, 12, "12", "12"},
        };
        const uint64_t ts = 1765000000;
        connectDevice([&](SimulatedDevice& d) {
            d.startNewLog(Log::Abnormal, 1);
            for (const auto& c : cases) {
                SimulatedDevice::EventRecord record;
                record.ts = ts; // one second for all: order is by sequence / cache order
                record.status = 1;
                record.info = c.info;
                record.code = c.code;
                d.appendEvent(Log::Abnormal, record);
            }
        });
        const QVariantList report = service()->getCachedAbnormalLogs();
        service()->beginAbnormalLogSnapshot();
        const QVariantList table = service()->readAbnormalLogSnapshot(0, 50);
        const int n = int(std::size(cases));
        QCOMPARE(report.size(), n);
        QCOMPARE(table.size(), n);
        // The device sends newest first, so the cache (and the report, for equal times) holds
        // the last case first; the table puts the higher sequence number first.
        for (int i = 0; i < n; ++i) {
            const auto& c = cases[n - 1 - i];
            QCOMPARE(report[i].toMap().value("value").toString(), QString::fromUtf8(c.report));
            QCOMPARE(table[i].toMap().value("value").toString(), QString::fromUtf8(c.table));
            QCOMPARE(table[i].toMap().value("event").toInt(), int(c.info));
        }
    }

    // Records of one second: the report lists them in the order the cache holds them, the
    // table by sequence number, higher first. Records read later are appended to the cache, so
    // here the two orders differ.
    void equalTimesOrder()
    {
        const auto append = [](SimulatedDevice& d, int count) {
            for (int i = 0; i < count; ++i) {
                SimulatedDevice::EventRecord record;
                record.ts = 1765000000;
                record.info = 9; // its value shows as the plain number
                record.code = int16_t(d.state().abnormal.nextSeq * 10);
                d.appendEvent(Log::Abnormal, record);
            }
        };
        connectDevice([&](SimulatedDevice& d) {
            d.startNewLog(Log::Abnormal, 1);
            append(d, 3);
        });
        append(*device, 2);
        pollAbnormalLog();

        const auto values = [](const QVariantList& rows) {
            QStringList out;
            for (const QVariant& row : rows)
                out << row.toMap().value("value").toString();
            return out;
        };
        QCOMPARE(values(service()->getCachedAbnormalLogs()), (QStringList{"30", "20", "10", "50", "40"}));
        service()->beginAbnormalLogSnapshot();
        QCOMPARE(values(service()->readAbnormalLogSnapshot(0, 50)), (QStringList{"50", "40", "30", "20", "10"}));
    }

    void rowTimesByZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");

        // 2026-01-15 12:00 UTC and 2026-07-15 12:00 UTC
        QTest::newRow("UTC") << QByteArray("UTC") << "2026/01/15"
                             << "12:00 UTC";
        QTest::newRow("New York, winter") << QByteArray("America/New_York") << "2026/01/15"
                                          << "07:00 EST";
        QTest::newRow("Tokyo") << QByteArray("Asia/Tokyo") << "2026/01/15"
                               << "21:00 JST";
        QTest::newRow("Kathmandu, no abbreviation") << QByteArray("Asia/Kathmandu") << "2026/01/15"
                                                    << "17:45 ";
        QTest::newRow("Auckland, next day") << QByteArray("Pacific/Auckland") << "2026/01/16"
                                            << "01:00 ";
    }

    void rowTimesByZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, date);
        QFETCH(QString, time);

        connectDevice([](SimulatedDevice& d) {
            d.startNewLog(Log::Activity, 1);
            SimulatedDevice::EventRecord record;
            record.ts = 1768478400; // 2026-01-15 12:00:00 UTC
            record.info = 2;
            d.appendEvent(Log::Activity, record);
        });
        syncActivity();
        setTimeZone(zone.constData());
        const QVariantList rows = service()->getCachedActivityLogs();
        setTimeZone("UTC");
        QCOMPARE(rows.size(), 1);
        const QVariantMap row = rows.first().toMap();
        QCOMPARE(row.value("date").toString(), date);
        QCOMPARE(row.value("time").toString(), time);
        QCOMPARE(row.value("ts").toLongLong(), 1768478400);
        QCOMPARE(row.value("value").toString(), "N/A");
    }
};

QTEST_GUILESS_MAIN(TestEventLogs)

#include "tst_eventlogs.moc"
