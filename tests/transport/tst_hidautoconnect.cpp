/*
 * Tests the reconnect driver against simulated HID devices. It checks that the retry interval
 * starts at 2000 ms and shrinks to 1000 ms while opens fail, that the driver reconnects after an
 * unplug and replug, that the active switch works, and that bridge errors are relayed. Attempts
 * are counted as opens of the simulated device and timed by AttemptClock, while LogWatch captures
 * log lines for exact comparison. Each case starts with the bridge closed and the simulation
 * reset, and ends by checking that the simulation recorded no violations.
 */
#include "LogWatch.h"
#include "SimulatedPowerBank.h"
#include "transport/HidAutoConnect.h"
#include "transport/HidBridge.h"

#include <QtTest>

#include <memory>

using namespace quorvantine::transport;
using quorvantine::testing::LogWatch;
using quorvantine::testing::SimulatedHid;
using quorvantine::testing::SimulatedPowerBank;

namespace {

// Qt's coarse timers may fire up to 5 % early, and the machine may be loaded: compare loosely.
constexpr qint64 kSlackMs = 250;

// Times of the connection attempts, seen as opens of a device that refuses to open.
class AttemptClock
{
public:
    AttemptClock() { clock.start(); }

    // Waits until `count` attempts have been made, noting when each was seen.
    bool waitFor(size_t count, int timeoutMs = 15000)
    {
        QElapsedTimer limit;
        limit.start();
        // Polls every 5 ms. All opens that arrived since the last poll are stamped with the
        // current time, so stamps come late, never early.
        while (SimulatedHid::openCalls() < count && limit.elapsed() < timeoutMs) {
            QTest::qWait(5);
            while (size_t(times.size()) < SimulatedHid::openCalls())
                times << clock.elapsed();
        }
        // Returns false if the count was not reached within timeoutMs.
        return SimulatedHid::openCalls() >= count;
    }

    QList<qint64> gaps() const
    {
        QList<qint64> out;
        for (qsizetype i = 0; i < times.size(); ++i)
            out << times[i] - (i == 0 ? 0 : times[i - 1]);
        return out;
    }

    QElapsedTimer clock;
    QList<qint64> times;
};

bool near(qint64 actual, qint64 expected)
{
    // Accepts a value up to 10 % early or up to kSlackMs late. For example, an expected 2000
    // allows 1800 to 2250.
    return actual >= expected * 9 / 10 && actual <= expected + kSlackMs;
}

QString describe(const QList<qint64>& gaps)
{
    QStringList parts;
    for (qint64 gap : gaps)
        parts << QString::number(gap);
    return parts.join(' ');
}

} // namespace

class TestHidAutoConnect : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        HidBridge::instance()->closeDevice();
        SimulatedHid::reset();
    }

    void cleanup()
    {
        HidBridge::instance()->closeDevice();
        QCoreApplication::processEvents();
        QVERIFY(SimulatedHid::violations().empty());
    }

    void retryIntervalShrinksThenConnects()
    {
        auto bank = SimulatedHid::plug(0x3A7C, 0x0001, "/dev/hidraw1");
        bank->setOpenFails(true);
        LogWatch log;
        AttemptClock attempts;
        auto autoConnect = std::make_unique<HidAutoConnect>();
        QSignalSpy intervals(autoConnect.get(), &HidAutoConnect::retryIntervalChanged);
        QSignalSpy connectedChanges(autoConnect.get(), &HidAutoConnect::connectedChanged);
        QVERIFY(autoConnect->active());
        QCOMPARE(autoConnect->retryInterval(), 2000);

        QVERIFY(attempts.waitFor(5));
        // Each attempt is seen a little after it happens, which can shorten the gap that
        // follows; the time of each attempt since the start is seen late, never early.
        const QList<qint64> gaps = attempts.gaps();
        // These are cumulative times: 2000, then +1600, +1200 and +1000, and then it stays at the
        // 1000 floor.
        const qint64 expected[] = {2000, 3600, 4800, 5800, 6800};
        for (int i = 0; i < 5; ++i) {
            // The late bound grows by kSlackMs per attempt because lateness accumulates. For the
            // fifth attempt that is 6800 + 1250 = 8050.
            QVERIFY2(attempts.times[i] >= expected[i] * 95 / 100 &&
                         attempts.times[i] <= expected[i] + (i + 1) * kSlackMs,
                     qPrintable(describe(gaps)));
        }
        QCOMPARE(log.linesStartingWith("decreaseRetryInterval:"),
                 (QStringList{"decreaseRetryInterval:1600MS", "decreaseRetryInterval:1200MS",
                              "decreaseRetryInterval:1000MS"}));
        // Three changes: 2000→1600, 1600→1200 and 1200→1000. Staying at the 1000 floor emits
        // nothing.
        QCOMPARE(intervals.size(), 3);
        QCOMPARE(autoConnect->retryInterval(), 1000);

        // The device becomes usable: the next attempt connects and the interval starts over.
        bank->setOpenFails(false);
        QTRY_VERIFY_WITH_TIMEOUT(autoConnect->connected(), 3000);
        QCOMPARE(autoConnect->retryInterval(), 2000);
        // The fourth change is the reset to 2000 on connecting.
        QCOMPARE(intervals.size(), 4);
        QCOMPARE(connectedChanges.size(), 1);
        const qsizetype connectedLine = log.lines().indexOf(QRegularExpression("^HID_CONNECTED .*"));
        QVERIFY(connectedLine >= 0);
        // The driver's own success line must come directly after the bridge's HID_CONNECTED line.
        QCOMPARE(log.lines().indexOf("reconnectNow: connected to device"), connectedLine + 1);

        // Destruction closes the device.
        autoConnect.reset();
        QVERIFY(!HidBridge::instance()->connected());
        QCOMPARE(SimulatedHid::openHandles(), size_t(0));
    }

    void unplugAndReplugReconnects()
    {
        auto bank = SimulatedHid::plug(0x3A7C, 0x0001, "/dev/hidraw1");
        auto autoConnect = std::make_unique<HidAutoConnect>();
        // The 4000 ms timeout covers the first attempt, which comes about 2000 ms after
        // construction.
        QTRY_VERIFY_WITH_TIMEOUT(autoConnect->connected(), 4000);
        QSignalSpy connectedChanges(autoConnect.get(), &HidAutoConnect::connectedChanged);

        LogWatch log;
        SimulatedHid::unplug(bank);
        QTRY_COMPARE(connectedChanges.size(), 1);
        QVERIFY(!autoConnect->connected());
        QCOMPARE(log.indexOf("handleBridgeConnectedChanged: schedule reconnect") >= 0, true);
        QElapsedTimer sinceLoss;
        sinceLoss.start();
        SimulatedHid::replug(bank, "/dev/hidraw2");
        QTRY_VERIFY_WITH_TIMEOUT(autoConnect->connected(), 4000);
        // The device is back at once, so the connection should come one full 2000 ms interval
        // after the loss.
        QVERIFY2(near(sinceLoss.elapsed(), 2000), qPrintable(QString::number(sinceLoss.elapsed())));
        QCOMPARE(connectedChanges.size(), 2);
    }

    void setActive()
    {
        auto autoConnect = std::make_unique<HidAutoConnect>();
        QSignalSpy activeChanges(autoConnect.get(), &HidAutoConnect::activeChanged);
        LogWatch log;
        autoConnect->setActive(true);
        // The driver starts active, so setting it active again emits nothing and logs nothing.
        QCOMPARE(activeChanges.size(), 0);
        QCOMPARE(log.lines(), QStringList());

        // Inactive: no attempts at all.
        auto bank = SimulatedHid::plug(0x3A7C, 0x0001, "/dev/hidraw1");
        autoConnect->setActive(false);
        QCOMPARE(activeChanges.size(), 1);
        // 2600 ms outlasts the 2000 ms first interval plus the slack, so any attempt would have
        // been counted.
        QTest::qWait(2600);
        QCOMPARE(SimulatedHid::openCalls(), size_t(0));

        AttemptClock attempts;
        autoConnect->setActive(true);
        QCOMPARE(log.lines(), QStringList{"setActive: schedule reconnect"});
        QTRY_VERIFY_WITH_TIMEOUT(autoConnect->connected(), 4000);
        // Reactivating schedules the first attempt 2000 ms out, measured from the clock started
        // just before.
        QVERIFY2(near(attempts.clock.elapsed(), 2000), qPrintable(QString::number(attempts.clock.elapsed())));

        // Going inactive while connected closes the device; the loss schedules nothing.
        QSignalSpy connectedChanges(autoConnect.get(), &HidAutoConnect::connectedChanged);
        const size_t opens = SimulatedHid::openCalls();
        autoConnect->setActive(false);
        QVERIFY(!autoConnect->connected());
        // connected() is already false, but the signal is awaited with a retry in case it arrives
        // later.
        QTRY_COMPARE(connectedChanges.size(), 1);
        QTest::qWait(2600);
        QCOMPARE(SimulatedHid::openCalls(), opens);
        // A deliberate disconnect leaves the interval at its starting value.
        QCOMPARE(autoConnect->retryInterval(), 2000);
    }

    void relaysBridgeErrors()
    {
        auto autoConnect = std::make_unique<HidAutoConnect>();
        QSignalSpy errors(autoConnect.get(), &HidAutoConnect::errorOccurred);
        LogWatch log;
        // The spy is checked without waiting, so the relay must happen within this emit.
        emit HidBridge::instance()->errorOccurred(QStringLiteral("device not open"));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(log.lines(), QStringList{"onErrorMsgRecv:device not open"});
    }
};

// Runs with a QCoreApplication only; the tests need the event loop but no GUI.
QTEST_GUILESS_MAIN(TestHidAutoConnect)
#include "tst_hidautoconnect.moc"
