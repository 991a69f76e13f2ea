// The Health page fed by the simulated power bank through the real bridge and service, beside
// the sidebar that polls the current event: what it shows, how often it asks for cell details,
// what a revisit shows at once from the service's caches and what it starts again from.
//
// The page's timers and the sidebar's poll are QML timers, which run on the animation clock:
// the test moves that clock itself, so "one request a second" is counted exactly.

#include "CloseBridge.h"
#include "ManualAnimationClock.h"
#include "RequestText.h"
#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "common/I18n.h"
#include "transport/HidBridge.h"
#include "transport/HidServiceApi.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using namespace quorvantine::transport;
using quorvantine::common::I18n;
using quorvantine::testing::closeBridgeCleanly;
using quorvantine::testing::describe;
using quorvantine::testing::ManualAnimationClock;
using quorvantine::testing::SimRequest;
using quorvantine::testing::SimulatedDevice;
using quorvantine::testing::SimulatedHid;
using quorvantine::testing::SimulatedPowerBank;

namespace {

// The shown rows of the cell list, in cellIndex order: [label, voltage text].
QList<QStringList> shownRows(QObject* page)
{
    auto* list = page->findChild<QQuickItem*>(QStringLiteral("cellVoltageList"));
    auto* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!content)
        return {};
    QList<QQuickItem*> rows;
    const auto children = content->childItems();
    for (QQuickItem* row : children)
        if (row->objectName() == QStringLiteral("cellRow") && row->isVisible())
            rows << row;
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->property("cellIndex").toInt() < b->property("cellIndex").toInt();
    });
    QList<QStringList> out;
    for (QQuickItem* row : rows) {
        auto* label = row->findChild<QObject*>(QStringLiteral("cellLabel"));
        auto* voltage = row->findChild<QObject*>(QStringLiteral("cellVoltage"));
        out << QStringList{label ? label->property("text").toString() : QString(),
                           voltage ? voltage->property("text").toString() : QString()};
    }
    return out;
}

QString faultLayout(QObject* page)
{
    auto* loader = page->findChild<QObject*>(QStringLiteral("faultContent"));
    auto* item = loader ? loader->property("item").value<QObject*>() : nullptr;
    return item ? item->objectName() : QString();
}

} // namespace

class TestHealthPageDevice : public QObject
{
    Q_OBJECT

    std::shared_ptr<SimulatedPowerBank> bank;
    std::unique_ptr<SimulatedDevice> device;
    ManualAnimationClock clock;
    std::unique_ptr<QQmlEngine> clockEngine;
    std::unique_ptr<QObject> clockKeeper;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> sidebar;
    std::unique_ptr<QObject> page;

    std::unique_ptr<QObject> create(const QByteArray& qml)
    {
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl());
        std::unique_ptr<QObject> object(component.create());
        if (!object) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        qobject_cast<QQuickItem*>(object.get())->setParentItem(window->contentItem());
        return object;
    }

    // The page as the main window makes it; its completion request and the first firing of its
    // timers go out as it starts.
    void openPage()
    {
        page = create("import Quorvantine\nHealthPage { width: 1280; height: 960 }\n");
        QVERIFY(page);
    }

    // The sidebar, which asks for the current event once a second of the clock.
    void openSidebar()
    {
        sidebar = create("import Quorvantine\nSidebar { width: 100; height: 900 }\n");
        QVERIFY(sidebar);
    }

    // Moves the clock on in frame-sized steps.
    void advance(int ms)
    {
        for (int t = 0; t < ms; t += 20) {
            clock.advanceBy(std::min(20, ms - t));
            QCoreApplication::processEvents();
        }
    }

    // Moves the clock on in one step: each timer fires at most once, and few requests queue.
    void advanceAtOnce(int ms)
    {
        clock.advanceBy(ms);
        QCoreApplication::processEvents();
    }

    int count(uint8_t command, uint8_t subcommand) const
    {
        return int(describe(bank->requests(), command, subcommand).size());
    }

    // Every request made before this returns has reached the bank: the normal queue is in order,
    // and the page never asks for the device settings.
    void flushRequests()
    {
        QCoreApplication::processEvents();
        const int before = count(0x12, 0x03);
        HidServiceApi::instance()->requestDeviceSettings();
        QTRY_COMPARE(count(0x12, 0x03), before + 1);
    }

    void setEvent(uint8_t type, uint8_t info)
    {
        device->update([=](SimulatedDevice::State& s) {
            s.currentEvent.type = type;
            s.currentEvent.info = info;
        });
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        I18n::instance()->setLanguage(I18n::englishLocale());
        // Statistics traffic would only share the link with what is counted here.
        HidServiceApi::instance()->setStatisticPollInterval(24 * 3600 * 1000);
        clock.install();
        // The first step after an install carries the real time since the last frame.
        clock.advanceBy(0);
        // One endless animation for the whole run: while every running animation is a pause (QML
        // timers are), Qt times them on real time instead of the clock.
        clockEngine = std::make_unique<QQmlEngine>();
        QQmlComponent keeper(clockEngine.get());
        keeper.setData(
            "import QtQuick\nItem { NumberAnimation on x { loops: Animation.Infinite; from: 0; to: 1; "
            "duration: 1000 } }\n",
            QUrl());
        clockKeeper.reset(keeper.create());
        QVERIFY(clockKeeper);
    }

    void cleanupTestCase()
    {
        clockKeeper.reset();
        clockEngine.reset();
        clock.uninstall();
    }

    void init()
    {
        SimulatedHid::reset();
        bank = SimulatedHid::plug(0x3A7C, 0x0001, "/dev/hidraw-health");
        device = std::make_unique<SimulatedDevice>();
        device->attach(*bank);
        QVERIFY(HidBridge::instance()->openSupportedPowerBank());
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window = std::make_unique<QQuickWindow>();
        window->resize(1440, 960);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        openSidebar();
    }

    void cleanup()
    {
        page.reset();
        sidebar.reset();
        window.reset();
        engine.reset();
        QVERIFY(closeBridgeCleanly());
        device.reset();
        bank.reset();
    }

    // Health, cycles, both temperatures from the pack's record and one row per cell with the
    // total, from the first replies.
    void valuesAppear_data()
    {
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("packDeciC");
        QTest::addColumn<int>("celsius");
        QTest::addColumn<int>("fahrenheit");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("four cells") << 4 << 298 << 30 << 86
                                    << QList<QStringList>{{"Total", "15.44 V"},
                                                          {"Cell 1", "3.86 V"},
                                                          {"Cell 2", "3.86 V"},
                                                          {"Cell 3", "3.86 V"},
                                                          {"Cell 4", "3.86 V"}};
        QTest::newRow("one cell below freezing")
            << 1 << -55 << -5 << 22 << QList<QStringList>{{"Total", "3.86 V"}, {"Cell 1", "3.86 V"}};
        QTest::newRow("five cells") << 5 << 402 << 40 << 104
                                    << QList<QStringList>{{"Total", "19.30 V"}, {"Cell 1", "3.86 V"},
                                                          {"Cell 2", "3.86 V"}, {"Cell 3", "3.86 V"},
                                                          {"Cell 4", "3.86 V"}, {"Cell 5", "3.86 V"}};
    }

    void valuesAppear()
    {
        QFETCH(int, cells);
        QFETCH(int, packDeciC);
        QFETCH(int, celsius);
        QFETCH(int, fahrenheit);
        QFETCH(QList<QStringList>, rows);
        // The service read the battery information as the device connected: connect again.
        HidBridge::instance()->closeDevice();
        QCoreApplication::processEvents();
        device->update([=](SimulatedDevice::State& s) {
            s.battery.cells = uint8_t(cells);
            s.cells.resize(size_t(cells), s.cells.front());
            s.pack.tempDeciC = int16_t(packDeciC);
        });
        QVERIFY(HidBridge::instance()->openSupportedPowerBank());
        openPage();

        QTRY_COMPARE(page->property("soh").toInt(), 97);
        QTRY_COMPARE(page->property("cycles").toInt(), 132);
        QTRY_COMPARE(page->property("temperatureC").toInt(), celsius);
        QCOMPARE(page->property("temperatureF").toInt(), fahrenheit);
        QCOMPARE(page->property("maxIndex").toInt(), cells + 1);
        QTRY_COMPARE(shownRows(page.get()), rows);
    }

    // Every second of the clock one cell-detail request, answered or not; none in between.
    void oneDetailRequestASecond_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("answered") << true;
        QTest::newRow("never answered") << false;
    }

    void oneDetailRequestASecond()
    {
        QFETCH(bool, answered);
        if (!answered)
            bank->setHandler(0x30, 0x00,
                             [](const SimRequest&) { return std::optional<std::vector<uint8_t>>(); });
        openPage();
        flushRequests();
        QCOMPARE(count(0x30, 0x00), 1);
        for (int second = 1; second <= 4; ++second) {
            advance(1000);
            flushRequests();
            QCOMPARE(count(0x30, 0x00), 1 + second);
        }
        advance(980);
        flushRequests();
        QCOMPARE(count(0x30, 0x00), 5);
        advance(20);
        flushRequests();
        QCOMPARE(count(0x30, 0x00), 6);
        if (answered)
            QCOMPARE(page->property("temperatureF").toInt(), 86);
        else
            QCOMPARE(page->property("temperatureF").toInt(), 0);
    }

    // Health and cycles are asked for as the page opens and every two minutes of the clock after,
    // for as long as the page stays; each time the service's minute-old answer has expired.
    void healthAndCyclesEveryTwoMinutes()
    {
        // The service's cache ages on the same clock.
        HidServiceApi::instance()->setMonotonicClock([this] { return clock.time(); });
        auto realTime = qScopeGuard([] { HidServiceApi::instance()->setMonotonicClock({}); });
        openPage();
        flushRequests();
        QCOMPARE(count(0x20, 0x02), 1);
        for (int round = 2; round <= 4; ++round) {
            advanceAtOnce(119999);
            flushRequests();
            QCOMPARE(count(0x20, 0x02), round - 1);
            advanceAtOnce(1);
            flushRequests();
            QCOMPARE(count(0x20, 0x02), round);
            QCOMPARE(count(0x20, 0x03), round);
        }
    }

    // Within a minute of the device's answer a new page shows health and cycles from the
    // service's cache, without asking the device; everything else starts again from its
    // initial value until the next cell-detail reply.
    void revisitWithinAMinute()
    {
        openPage();
        QTRY_COMPARE(page->property("soh").toInt(), 97);
        QTRY_COMPARE(page->property("temperatureF").toInt(), 86);
        flushRequests();
        QCOMPARE(count(0x20, 0x02), 1);
        QCOMPARE(count(0x20, 0x03), 1);
        page.reset();
        device->update([](SimulatedDevice::State& s) {
            s.soh = 50;
            s.cycles = 300;
        });
        bank->clearRequests();

        openPage();
        // The battery information is answered inside the completion request.
        QCOMPARE(page->property("maxIndex").toInt(), 5);
        QCOMPARE(page->property("temperatureF").toInt(), 0);
        QCOMPARE(page->property("temperatureC").toInt(), 0);
        QCOMPARE(page->property("soh").toInt(), 0);
        QCOMPARE(shownRows(page.get()).value(1), (QStringList{"Cell 1", "0.00 V"}));

        QCoreApplication::processEvents(); // the timers' first firing
        QCOMPARE(page->property("soh").toInt(), 97);
        QCOMPARE(page->property("cycles").toInt(), 132);
        QTRY_COMPARE(page->property("temperatureF").toInt(), 86);
        flushRequests();
        QCOMPARE(count(0x20, 0x02), 0);
        QCOMPARE(count(0x20, 0x03), 0);
        QCOMPARE(count(0x30, 0x00), 1);
    }

    // A protection event reaches the page with the sidebar's next poll, a second of the clock
    // after it started; a new page shows the all-clear layout until the poll after that.
    void protectionEvent()
    {
        openPage();
        QTRY_COMPARE(page->property("soh").toInt(), 97);
        QCOMPARE(faultLayout(page.get()), QStringLiteral("normalModule"));
        setEvent(1, 2);

        advance(1000);
        QTRY_COMPARE(faultLayout(page.get()), QStringLiteral("warningModule"));
        auto* panel = page->findChild<QObject*>(QStringLiteral("faultPanel"));
        QVERIFY(panel);
        QCOMPARE(panel->property("title").toString(), QStringLiteral("Over Voltage Protection"));
        QCOMPARE(panel->property("warningStatus").toString(),
                 QStringLiteral("Latch off (permanently disabled)."));
        QCOMPARE(count(0x20, 0x04), 1);

        page.reset();
        openPage();
        QCOMPARE(faultLayout(page.get()), QStringLiteral("normalModule"));
        QCOMPARE(page->findChild<QObject*>(QStringLiteral("faultPanel"))->property("title").toString(),
                 QStringLiteral("System Check Complete"));
        advance(1000);
        QTRY_COMPARE(faultLayout(page.get()), QStringLiteral("warningModule"));

        setEvent(0, 2);
        advance(1000);
        QTRY_COMPARE(faultLayout(page.get()), QStringLiteral("normalModule"));
    }
};

QTEST_MAIN(TestHealthPageDevice)
#include "tst_healthpage_device.moc"
