// The Diagnostics page fed by the simulated power bank through the real bridge and service:
// the statistics and identity it shows, both logs in its table as the bank holds them, the
// logs changing while the page is open, and the report it writes.

#include "CloseBridge.h"
#include "RequestText.h"
#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "transport/HidBridge.h"
#include "transport/HidServiceApi.h"

#include <QDesktopServices>
#include <QJSValue>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using namespace quorvantine::transport;
using quorvantine::testing::closeBridgeCleanly;
using quorvantine::testing::describe;
using quorvantine::testing::SimulatedDevice;
using quorvantine::testing::SimulatedHid;
using quorvantine::testing::SimulatedPowerBank;
using Log = SimulatedDevice::Log;

namespace {

// Sequence numbers of a device log, newest first (time, then sequence number, descending).
QList<int> newestFirst(const SimulatedDevice::EventLog& log)
{
    std::vector<SimulatedDevice::EventRecord> records(log.records.begin(), log.records.end());
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.ts != b.ts ? a.ts > b.ts : a.seq > b.seq; });
    QList<int> out;
    for (const auto& r : records)
        out << r.seq;
    return out;
}

// Items named `name` below `item`, through the visual tree (a repeater's items have no QObject
// parent to find them by).
QList<QQuickItem*> itemsNamed(QQuickItem* item, const QString& name)
{
    QList<QQuickItem*> out;
    const auto children = item->childItems();
    for (QQuickItem* child : children) {
        if (child->objectName() == name)
            out << child;
        out << itemsNamed(child, name);
    }
    return out;
}

} // namespace

class TestDiagnosticsPageDevice : public QObject
{
    Q_OBJECT

    std::shared_ptr<SimulatedPowerBank> bank;
    std::unique_ptr<SimulatedDevice> device;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> page;

    void openPage()
    {
        QQmlComponent component(engine.get());
        component.setData("import Quorvantine\nDiagnosticsPage { width: 1280; height: 960 }\n", QUrl());
        QObject* created = component.create();
        QVERIFY2(created, qPrintable(component.errorString()));
        page.reset(created);
    }

    QObject* table() const { return page->findChild<QObject*>(QStringLiteral("diagnosticTable")); }

    QObject* rows() const { return table()->property("dataList").value<QObject*>(); }

    int rowCount() const { return rows()->property("count").toInt(); }

    // The row's "seq", "event" and "value".
    QVariantMap row(int index) const
    {
        QJSValue out;
        QMetaObject::invokeMethod(rows(), "get", Q_RETURN_ARG(QJSValue, out), Q_ARG(int, index));
        QVariantMap map;
        for (const char* key : {"seq", "event", "value"})
            map.insert(QString::fromLatin1(key), out.property(QString::fromLatin1(key)).toVariant());
        return map;
    }

    QList<int> shownSeqs() const
    {
        QList<int> out;
        for (int i = 0; i < rowCount(); ++i)
            out << row(i).value("seq").toInt();
        return out;
    }

    static bool abnormalLogRead()
    {
        const QVariantMap meta = HidServiceApi::instance()->abnormalLogCacheMeta();
        return meta.value("complete").toBool() && !meta.value("syncing").toBool();
    }

    void showLog(bool activity)
    {
        QVERIFY(QMetaObject::invokeMethod(page.get(), "showLog", Q_ARG(QVariant, activity)));
    }

    // The table shows exactly `seqs`, with no abnormal reading under way.
    void waitForRows(const QList<int>& seqs)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!table()->property("_snapshotRendering").toBool() && shownSeqs() == seqs,
                                 30000);
    }

    static QString pdfText(const QString& file)
    {
        QProcess tool;
        tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        if (!tool.waitForFinished(30000))
            return {};
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    QList<QUrl> opened;

public slots:
    // Stands in for the system's browser.
    void openUrl(const QUrl& url) { opened << url; }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The service is listening to the bridge before the first connection. Its background
        // poll is slowed down: the page's own request brings the statistics it shows first.
        HidServiceApi::instance()->setStatisticPollInterval(24 * 3600 * 1000);
    }

    void init()
    {
        SimulatedHid::reset();
        bank = SimulatedHid::plug(0x3A7C, 0x0001, "/dev/hidraw-diagnostics");
        device = std::make_unique<SimulatedDevice>();
        device->attach(*bank);
        QSignalSpy statistics(HidServiceApi::instance(), &HidServiceApi::staticsEvent);
        QVERIFY(HidBridge::instance()->openSupportedPowerBank());
        // The connection's own statistics come and go before the page is made.
        QVERIFY(statistics.wait(10000));
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    void cleanup()
    {
        page.reset();
        engine.reset();
        QVERIFY(closeBridgeCleanly());
        device.reset();
        bank.reset();
    }

    // What the page shows of the bank: its statistics, its identity, and each log in full,
    // newest first, as the tabs choose it; the activity rows come back on the way back.
    void showsTheBank()
    {
        // {468, 52, 4198, 3012, 3000, 4650}: tenths of °C, mV, mA
        openPage();
        QTRY_COMPARE_WITH_TIMEOUT(page->property("activityNo").toInt(), int(device->state().activity.number),
                                  10000);
        QCOMPARE(page->property("maxTemp").toString(), QStringLiteral("47 °C"));
        QCOMPARE(page->property("minTemp").toString(), QStringLiteral("5 °C"));
        QCOMPARE(page->property("maxVol").toString(), QStringLiteral("4 V"));
        QCOMPARE(page->property("minVol").toString(), QStringLiteral("3 V"));
        QCOMPARE(page->property("maxCharge").toString(), QStringLiteral("3 A"));
        QCOMPARE(page->property("maxDischarge").toString(), QStringLiteral("5 A"));
        QTRY_COMPARE(page->property("softwareVersion").toString(), QStringLiteral("V1.0.8"));
        QCOMPARE(page->property("hardwareVersion").toString(), QStringLiteral("H1.2"));
        QCOMPARE(page->property("model").toString(), QStringLiteral("QV-PB20K"));
        QCOMPARE(page->property("productSn").toString(), QStringLiteral("QV20K4C260318A0417"));

        const SimulatedDevice::State state = device->state();
        const QList<int> activity = newestFirst(state.activity);
        QCOMPARE(activity.size(), 40);
        waitForRows(activity);
        const auto& newest = state.activity.records.back();
        QCOMPARE(row(0).value("value").toString(), QString::number(newest.code));
        QCOMPARE(row(0).value("event").toInt(), int(newest.info));

        showLog(false);
        waitForRows(newestFirst(state.abnormal));
        showLog(true);
        waitForRows(activity);
    }

    // The logs change while the page is open: a new activity log replaces the rows at the
    // service's next statistics poll, newer activity records join at the top, and newer
    // abnormal records reach the abnormal table by its own check of the service's cache.
    void followsTheLogs()
    {
        openPage();
        waitForRows(newestFirst(device->state().activity));

        // In one step: a request answered between emptying the log and filling it would find
        // no records.
        device->update([](SimulatedDevice::State& s) {
            s.activity.number = 9;
            s.activity.records.clear();
            for (uint16_t seq = 1; seq <= 5; ++seq)
                s.activity.records.push_back({seq, s.deviceTime - 600 + seq * 60u, 2, 0, uint8_t(seq), 0});
            s.activity.nextSeq = 6;
        });
        HidServiceApi::instance()->pollStatisticEvents();
        waitForRows(newestFirst(device->state().activity));
        QCOMPARE(page->property("activityNo").toInt(), 9);

        device->appendEvents(Log::Activity, 3);
        HidServiceApi::instance()->pollStatisticEvents();
        waitForRows(newestFirst(device->state().activity));
        QCOMPARE(rowCount(), 8);

        showLog(false);
        waitForRows(newestFirst(device->state().abnormal));
        device->appendEvents(Log::Abnormal, 4);
        HidServiceApi::instance()->pollStatisticEvents();
        waitForRows(newestFirst(device->state().abnormal));
        QCOMPARE(rowCount(), 10);
    }

    // Statistics that repeat the shown log's number and count have the bank compare its newest
    // three activity records with the cache (a probe), while the activity log is shown; with the
    // abnormal log shown no activity record is asked for. The service probes the abnormal log
    // itself, behind the page's own requests.
    void repeatedStatistics_data()
    {
        QTest::addColumn<bool>("activityShown");
        QTest::addColumn<QStringList>("activityPages");
        QTest::newRow("activity shown") << true << QStringList{"11/02:00000003"};
        QTest::newRow("abnormal shown") << false << QStringList();
    }

    void repeatedStatistics()
    {
        QFETCH(bool, activityShown);
        QFETCH(QStringList, activityPages);
        openPage();
        waitForRows(newestFirst(device->state().activity));
        if (!activityShown)
            showLog(false);
        // Both logs read, so that the statistics are asked for at once.
        QTRY_VERIFY_WITH_TIMEOUT(abnormalLogRead(), 30000);
        bank->clearRequests();
        HidServiceApi::instance()->pollStatisticEvents();
        const auto pages = [&](uint8_t log) {
            QStringList out;
            for (const QString& page : describe(bank->requests(), 0x11, 0x02))
                if (page.startsWith(QStringLiteral("11/02:0%1").arg(log)))
                    out << page;
            return out;
        };
        QTRY_COMPARE(pages(1), QStringList{"11/02:01000003"});
        // The page's own request, if any, went out with the statistics' reply: it is in the
        // queue before the display settings asked for now, which the page never asks for.
        HidServiceApi::instance()->requestDeviceSettings();
        QTRY_COMPARE(describe(bank->requests(), 0x12, 0x03).size(), 1);
        QCOMPARE(pages(0), activityPages);
    }

    // A click on a support link hands its address to the system's handler of web addresses.
    void supportLinksOpenTheirAddresses()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });
        QQuickView view(engine.get(), nullptr);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvantine/app/qml/pages/DiagnosticsPage.qml")));
        QQuickItem* root = view.rootObject();
        QVERIFY2(root, qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
        view.resize(1280, 960);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QStringList expected;
        for (QQuickItem* pill : itemsNamed(root, QStringLiteral("helpPill"))) {
            expected << pill->parentItem()->property("address").toString();
            const QPointF centre = pill->mapToScene(QPointF(pill->width() / 2, pill->height() / 2));
            QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
        }
        QCOMPARE(expected.size(), 2);
        QStringList got;
        for (const QUrl& url : std::as_const(opened))
            got << url.toString();
        QCOMPARE(got, expected);
        QVERIFY(got.first().endsWith(QStringLiteral("/product-registration/")));
        QVERIFY(got.last().endsWith(QStringLiteral("/support-center/")));
    }

    // The report of what the page holds: the identity the device sent, in the writer's fields,
    // and both logs as the service has them; the missing folder is made.
    void exportsTheReport()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        openPage();
        waitForRows(newestFirst(device->state().activity));
        QTRY_COMPARE(page->property("productSn").toString(), QStringLiteral("QV20K4C260318A0417"));
        showLog(false);
        waitForRows(newestFirst(device->state().abnormal));

        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("not yet/diagnostic_report_2026_01_02_03_04_05"));
        QVERIFY(QMetaObject::invokeMethod(page.get(), "exportPdf",
                                          Q_ARG(QVariant, QUrl::fromLocalFile(base).toString())));
        const QString file = base + QStringLiteral(".pdf");
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));

        const QString text = pdfText(file);
        const auto field = [&](const QString& label) {
            const QRegularExpression re(QRegularExpression::escape(label) + QStringLiteral(" +(\\S+)"));
            return re.match(text).captured(1);
        };
        QCOMPARE(field(QStringLiteral("Model no.:")), QStringLiteral("QV-PB20K"));
        QCOMPARE(field(QStringLiteral("Serial no.:")), QStringLiteral("QV20K4C260318A0417"));
        QCOMPARE(field(QStringLiteral("Hardware Version:")), QStringLiteral("H1.2"));
        QCOMPARE(field(QStringLiteral("Firmware Version:")), QStringLiteral("V1.0.8"));

        // Every row of both logs, activity first, each newest first.
        const QVariantList logs = HidServiceApi::instance()->getCachedActivityLogs() +
                                  HidServiceApi::instance()->getCachedAbnormalLogs();
        QCOMPARE(logs.size(), 46);
        qsizetype from = text.indexOf(QStringLiteral("Activity Logs"));
        QVERIFY(from > 0);
        for (const QVariant& entry : logs) {
            const QVariantMap log = entry.toMap();
            QStringList words{log.value("date").toString()};
            words << log.value("time").toString().split(QLatin1Char(' '), Qt::SkipEmptyParts)
                  << log.value("event").toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (QString& word : words)
                word = QRegularExpression::escape(word);
            const QString line = words.join(QStringLiteral("\\s+"));
            const auto match = QRegularExpression(line).match(text, from);
            QVERIFY2(match.hasMatch(), qPrintable(log.value("event").toString()));
            from = match.capturedEnd();
        }
        QVERIFY(text.indexOf(QStringLiteral("Abnormal Logs")) >
                text.indexOf(QStringLiteral("Activity Logs")));
    }
};

QTEST_MAIN(TestDiagnosticsPageDevice)

#include "tst_diagnosticspage_device.moc"
