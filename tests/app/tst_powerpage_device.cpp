// The Power page fed by the simulated power bank through the real bridge and service: what it
// shows at each moment of the bank's port story, and how hard its port poll may drive the link.

#include "CloseBridge.h"
#include "LogWatch.h"
#include "RequestText.h"
#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "transport/HidBridge.h"
#include "transport/HidServiceApi.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using namespace quorvantine::transport;
using quorvantine::testing::closeBridgeCleanly;
using quorvantine::testing::describe;
using quorvantine::testing::LogWatch;
using quorvantine::testing::SimRequest;
using quorvantine::testing::SimulatedDevice;
using quorvantine::testing::SimulatedHid;
using quorvantine::testing::SimulatedPowerBank;

namespace {

// The names on the cards, in grid order.
QStringList cardNames(QObject* page)
{
    QStringList names;
    const QVariantList order = page->property("sortedIndexList").toList();
    const QVariantMap ports = page->property("inoutPorts").toMap();
    for (const QVariant& index : order)
        names << ports.value(index.toString()).toMap().value("name").toString();
    return names;
}

int cardCount(QObject* page)
{
    int count = 0;
    for (QQuickItem* item : page->findChildren<QQuickItem*>(QStringLiteral("cardFlow")))
        for (QQuickItem* child : item->childItems())
            count += child->objectName() == QStringLiteral("portCard");
    return count;
}

} // namespace

class TestPowerPageDevice : public QObject
{
    Q_OBJECT

    std::shared_ptr<SimulatedPowerBank> bank;
    std::unique_ptr<SimulatedDevice> device;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> page;
    LogWatch watch;

    // The page as the main window makes it; with manualPoll its timers never run, and the test
    // fires the port poll itself.
    void openPage(bool manualPoll)
    {
        QQmlComponent component(engine.get());
        component.setData("import Quorvantine\nPowerPage { width: 1280; height: 960 }\n", QUrl());
        QObject* created = component.beginCreate(engine->rootContext());
        QVERIFY2(created, qPrintable(component.errorString()));
        if (manualPoll) {
            for (const char* name : {"portTimer", "cellTimer"}) {
                QObject* timer = created->findChild<QObject*>(QString::fromLatin1(name));
                QVERIFY(timer);
                timer->setProperty("running", false);
            }
        }
        component.completeCreate();
        page.reset(created);
    }

    QStringList portRequests() const { return describe(bank->requests(), 0x31, 0x00); }

    // Every request made before this returns has reached the bank: the normal queue is in order.
    void flushRequests()
    {
        const qsizetype before = describe(bank->requests(), 0x30, 0x00).size();
        HidServiceApi::instance()->requestCellDetailInfo();
        QTRY_COMPARE(describe(bank->requests(), 0x30, 0x00).size(), before + 1);
    }

    void firePortTimer() { QVERIFY(QMetaObject::invokeMethod(page.get(), "pollPorts")); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Event-log traffic would only share the link with what is measured here.
        HidServiceApi::instance()->setStatisticPollInterval(24 * 3600 * 1000);
    }

    void init()
    {
        SimulatedHid::reset();
        watch.restart();
        bank = SimulatedHid::plug(0x3A7C, 0x0001, "/dev/hidraw-power");
        device = std::make_unique<SimulatedDevice>();
        device->attach(*bank);
        QVERIFY(HidBridge::instance()->openSupportedPowerBank());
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

    // What the page shows at each moment of the port story, with its own timers running.
    void followsThePorts_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("input");
        QTest::addColumn<bool>("output");
        QTest::addColumn<int>("inputW");
        QTest::addColumn<int>("outputW");
        QTest::addColumn<QStringList>("activeCards");
        // 9 V 1.8 A
        QTest::newRow("discharging: a phone on C1")
            << int(SimulatedDevice::PhoneCharging) << false << true << 0 << 16 << QStringList{"C1"};
        // 20 V 3 A in; 9 V 2.22 A (20.0 W) and 5 V 1 A out
        QTest::newRow("pass-through")
            << int(SimulatedDevice::PassThrough) << true << true << 60 << 25 << QStringList{"C1", "C2", "W"};
        QTest::newRow("charging") << int(SimulatedDevice::BankCharging) << true << false << 60 << 0
                                  << QStringList{"C2"};
        QTest::newRow("all idle") << int(SimulatedDevice::PortsIdle) << false << false << 0 << 0
                                  << QStringList{};
    }

    void followsThePorts()
    {
        QFETCH(int, step);
        QFETCH(bool, input);
        QFETCH(bool, output);
        QFETCH(int, inputW);
        QFETCH(int, outputW);
        QFETCH(QStringList, activeCards);
        device->setPortStep(step);
        openPage(false);

        QTRY_COMPARE(page->property("soc").toInt(), int(device->state().soc));
        QTRY_COMPARE(cardNames(page.get()), (QStringList{"A", "C1", "C2", "W"}));
        QTRY_COMPARE(page->property("hasInput").toBool(), input);
        QTRY_COMPARE(page->property("hasOutput").toBool(), output);
        QTRY_COMPARE(page->property("inputW").toInt(), inputW);
        QTRY_COMPARE(page->property("outputW").toInt(), outputW);
        QCOMPARE(cardCount(page.get()), 4);
        QStringList active;
        const QVariantMap ports = page->property("inoutPorts").toMap();
        for (const QVariant& entry : ports)
            if (entry.toMap().value("status").toInt() != 0)
                active << entry.toMap().value("name").toString();
        active.sort();
        QCOMPARE(active, activeCards);
    }

    // The story moves on while the page is open: the next polls bring the change.
    void changesReachTheOpenPage()
    {
        device->setPortStep(SimulatedDevice::PhoneCharging);
        openPage(false);
        QTRY_VERIFY(page->property("hasOutput").toBool());
        QVERIFY(!page->property("hasInput").toBool());
        device->advancePorts(SimulatedDevice::PassThrough - SimulatedDevice::PhoneCharging);
        QTRY_VERIFY(page->property("hasInput").toBool());
        QVERIFY(page->property("hasOutput").toBool());
        QTRY_COMPARE(page->property("inputW").toInt(), 60);
    }

    // A bank without ports is never asked for port records, and the grid stays empty.
    void noPorts()
    {
        device->update([](SimulatedDevice::State& s) { s.ports.clear(); });
        openPage(true);
        QTRY_VERIFY(watch.lines().contains("handleStaticInfo: port count 0"));
        firePortTimer();
        firePortTimer();
        flushRequests();
        QCOMPARE(portRequests(), QStringList{});
        QCOMPARE(page->property("portCount").toInt(), 0);
        QCOMPARE(cardCount(page.get()), 0);
        QCOMPARE(page->property("outputW").toInt(), 0);
    }

    // A faulty count of 255 would be 64 requests a second; the page asks for sixteen ports, in
    // four requests, and shows what the bank really has.
    void faultyCountIsBounded()
    {
        bank->setHandler(0x10, 0x07,
                         [](const SimRequest&) { return std::optional(std::vector<uint8_t>{255}); });
        openPage(true);
        QTRY_COMPARE(page->property("portCount").toInt(), 255);
        flushRequests();
        QCOMPARE(portRequests(), (QStringList{"31/00:0004", "31/00:0404", "31/00:0804", "31/00:0c04"}));
        QTRY_COMPARE(cardNames(page.get()), (QStringList{"A", "C1", "C2", "W"}));
    }

    // A round waits for its replies; one that never comes back pauses the poll for one firing,
    // never stops it, and a round answered in full lets the next firing ask at once.
    void oneRoundAtATime()
    {
        std::atomic<bool> silent = true;
        bank->setHandler(0x31, 0x00, [&silent](const SimRequest&) -> std::optional<std::vector<uint8_t>> {
            if (silent)
                return std::nullopt;
            // Port 0, output, USB-C, 5 V 1 A.
            return std::vector<uint8_t>{0, 0x21, 0x88, 0x13, 0xE8, 0x03, 250, 0, 33, 50, 0, 0};
        });
        device->update([](SimulatedDevice::State& s) { s.ports.resize(2); });
        openPage(true);
        QTRY_COMPARE(page->property("portCount").toInt(), 2);
        flushRequests();
        QCOMPARE(portRequests().size(), 1); // the round the count started
        bank->clearRequests();

        firePortTimer(); // still waiting
        flushRequests();
        QCOMPARE(portRequests().size(), 0);
        firePortTimer(); // given up: asked again
        flushRequests();
        QCOMPARE(portRequests(), QStringList{"31/00:0002"});
        bank->clearRequests();

        silent = false;
        firePortTimer(); // the last round is still unanswered
        firePortTimer(); // given up again; this one is answered
        QTRY_COMPARE(cardNames(page.get()), QStringList{"C"});
        firePortTimer(); // answered: asked at once
        flushRequests();
        QCOMPARE(portRequests(), (QStringList{"31/00:0002", "31/00:0002"}));
    }
};

QTEST_MAIN(TestPowerPageDevice)
#include "tst_powerpage_device.moc"
