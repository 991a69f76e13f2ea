#include "CloseBridge.h"
#include "LogWatch.h"
#include "SimulatedPowerBank.h"
#include "protocol/FrameCodec.h"
#include "transport/HidBridge.h"

#include <QtTest>

using namespace quorvantine::transport;
using quorvantine::testing::closeBridgeCleanly;
using quorvantine::testing::LogWatch;
using quorvantine::testing::SimulatedHid;
using quorvantine::testing::SimulatedPowerBank;
using Bytes = std::vector<uint8_t>;
using Corruption = SimulatedPowerBank::Corruption;

namespace {

constexpr uint16_t kVendor = 0x3A7C;
constexpr uint16_t kProduct = 0x0001;
const char* const kPath = "/dev/hidraw3";
const QString kFailed =
    QStringLiteral("HID_CONNECT_FAILED reason=%1 supported_vids=0x3A7C,0x1A86 last_vid=0x%2 "
                   "last_pid=0x%3 enumerated=%4 matched=%5 deferred=0 attempts=%6 "
                   "elapsed_ms=\\d+ error=%7");

HidBridge* bridge()
{
    return HidBridge::instance();
}

// Records what the bridge emits from its worker thread, on the GUI thread (queued).
struct BridgeEvents : QObject {
    QList<bool> connectedChanges;
    QList<QByteArray> received;
    QStringList errors;
    bool receivedOnGuiThread = true;

    BridgeEvents()
    {
        connect(bridge(), &HidBridge::connectedChanged, this, [this](bool c) { connectedChanges << c; });
        connect(bridge(), &HidBridge::dataReceived, this, [this](const QByteArray& data) {
            receivedOnGuiThread =
                receivedOnGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            received << data;
        });
        connect(bridge(), &HidBridge::errorOccurred, this, [this](const QString& e) { errors << e; });
    }
};

void send(uint8_t command, uint8_t subcommand, HidRequestPriority priority)
{
    const auto frame = quorvantine::protocol::encodeFrame(command, subcommand, nullptr, 0);
    QVERIFY(bridge()->sendData(frame->data.get(), frame->length, priority));
}

} // namespace

class TestHidBridge : public QObject
{
    Q_OBJECT

    std::shared_ptr<SimulatedPowerBank> connectBank()
    {
        auto bank = SimulatedHid::plug(kVendor, kProduct, kPath);
        if (!bridge()->openSupportedPowerBank())
            qWarning("connection failed");
        bank->clearRequests();
        return bank;
    }

private slots:
    // Each case starts closed, with no devices and no failure remembered: a failure equal to
    // the one logged last is not logged again until a connection succeeds.
    void init()
    {
        bridge()->closeDevice();
        SimulatedHid::reset();
        SimulatedHid::plug(kVendor, kProduct, "/dev/hidraw-warmup");
        QVERIFY(bridge()->openSupportedPowerBank());
        bridge()->closeDevice();
        QCoreApplication::processEvents();
        SimulatedHid::reset();
    }

    void cleanup()
    {
        QVERIFY(closeBridgeCleanly());
        QCOMPARE(SimulatedHid::openHandles(), size_t(0));
        QCOMPARE(SimulatedHid::unfreedEnumerations(), size_t(0));
    }

    void nothingAttachedIsLoggedOnce()
    {
        SimulatedHid::setGlobalErrorText(L"No HID devices found");
        LogWatch log;
        QVERIFY(!bridge()->openSupportedPowerBank());
        QVERIFY(!bridge()->openSupportedPowerBank());
        const QStringList failed = log.linesStartingWith("HID_CONNECT_FAILED");
        QCOMPARE(failed.size(), 1);
        QVERIFY2(log.matching(kFailed.arg("enumeration_empty", "----", "----", "0", "0", "0",
                                          "No HID devices found"))
                         .size() == 1,
                 qPrintable(failed.join('\n')));
        QCOMPARE(SimulatedHid::openCalls(), size_t(0));
    }

    void connectionFailures_data()
    {
        QTest::addColumn<std::function<void(SimulatedPowerBank&)>>("setUp");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("backoff");

        using Setup = std::function<void(SimulatedPowerBank&)>;
        QTest::newRow("open") << Setup([](SimulatedPowerBank& b) {
            b.setOpenFails(true, L"Permission denied");
        }) << "open_failed"
                              << "Failed to open a device with path '/dev/hidraw3': Permission denied"
                              << false;
        QTest::newRow("non-blocking")
            << Setup([](SimulatedPowerBank& b) { b.setNonblockingFails(true); }) << "nonblocking_failed"
            << "hid_set_nonblocking: Operation not permitted" << false;
        QTest::newRow("silent") << Setup([](SimulatedPowerBank& b) { b.setSilent(true); }) << "probe_timeout"
                                << "" << true;
        QTest::newRow("late") << Setup([](SimulatedPowerBank& b) {
            b.setReplyDelay(std::chrono::milliseconds(450));
        }) << "probe_timeout"
                              << "" << true;
        QTest::newRow("wrong command")
            << Setup([](SimulatedPowerBank& b) { b.setCorruption(Corruption::WrongCommand); })
            << "probe_invalid_response"
            << "" << true;
        QTest::newRow("14-byte answer")
            << Setup([](SimulatedPowerBank& b) { b.setCorruption(Corruption::ShortPayload); })
            << "probe_invalid_response"
            << "" << true;
        QTest::newRow("outer crc") << Setup([](SimulatedPowerBank& b) {
            b.setCorruption(Corruption::BadOuterCrc);
        }) << "probe_invalid_response"
                                   << "" << true;
        QTest::newRow("inner crc") << Setup([](SimulatedPowerBank& b) {
            b.setCorruption(Corruption::BadInnerCrc);
        }) << "probe_invalid_response"
                                   << "" << true;
        QTest::newRow("read error") << Setup([](SimulatedPowerBank& b) {
            b.failReads(L"Input/output error");
        }) << "probe_read_failed"
                                    << "Input/output error" << true;
        QTest::newRow("write error") << Setup([](SimulatedPowerBank& b) { b.failWrites(L"Broken pipe"); })
                                     << "probe_write_failed"
                                     << "Broken pipe" << true;
        QTest::newRow("read: unplugged")
            << Setup([](SimulatedPowerBank& b) {
                   b.failReads(L"hid_read_timeout: unexpected poll error (device disconnected)");
               })
            << "probe_disconnected"
            << "hid_read_timeout: unexpected poll error \\(device disconnected\\)" << false;
        QTest::newRow("write: unplugged")
            << Setup([](SimulatedPowerBank& b) { b.failWrites(L"No such device"); }) << "probe_disconnected"
            << "No such device" << false;
    }

    void connectionFailures()
    {
        QFETCH(std::function<void(SimulatedPowerBank&)>, setUp);
        QFETCH(QString, reason);
        QFETCH(QString, error);
        QFETCH(bool, backoff);
        auto bank = SimulatedHid::plug(kVendor, kProduct, kPath);
        setUp(*bank);
        LogWatch log;
        QVERIFY(!bridge()->openSupportedPowerBank());
        QVERIFY(!bridge()->connected());
        const QString expected = kFailed.arg(reason, "3A7C", "0001", "1", "1", "1", error);
        QVERIFY2(log.matching(expected).size() == 1, qPrintable(log.lines().join('\n')));
        const QStringList backoffLines = log.linesStartingWith("HID_PROBE_BACKOFF");
        if (backoff)
            QCOMPARE(backoffLines,
                     QStringList{"HID_PROBE_BACKOFF VID=0x3A7C PID=0x0001 failures=1 retry_after_s=2"});
        else
            QCOMPARE(backoffLines, QStringList());
        QCOMPARE(SimulatedHid::openHandles(), size_t(0));

        // In back-off the device is skipped silently; otherwise it is tried again.
        log.restart();
        const size_t opens = SimulatedHid::openCalls();
        QVERIFY(!bridge()->openSupportedPowerBank());
        QCOMPARE(SimulatedHid::openCalls(), opens + (backoff ? 0 : 1));
        // Either way the unchanged outcome is not logged again.
        QCOMPARE(log.linesStartingWith("HID_"), QStringList());
        if (backoff)
            QCOMPARE(log.lines(), QStringList());
    }

    void vendorAndPathReasons()
    {
        SimulatedHid::setEnumerationIgnoresVendor(true);
        SimulatedHid::plugForeign(0x046D, 0xC077, "/dev/hidraw0");
        LogWatch log;
        QVERIFY(!bridge()->openSupportedPowerBank());
        QCOMPARE(log.matching(kFailed.arg("no_matching_vendor", "----", "----", "2", "0", "0", "")).size(),
                 1);

        // A supported device without a path cannot be opened.
        SimulatedHid::reset();
        SimulatedHid::plug(kVendor, kProduct, "");
        log.restart();
        QVERIFY(!bridge()->openSupportedPowerBank());
        QVERIFY2(log.matching(kFailed.arg("no_usable_path", "----", "----", "1", "1", "0", "")).size() == 1,
                 qPrintable(log.lines().join('\n')));
        QCOMPARE(SimulatedHid::openCalls(), size_t(0));
    }

    void connects()
    {
        SimulatedHid::plugForeign(0x046D, 0xC077, "/dev/hidraw0");
        auto bank = SimulatedHid::plug(0x1A86, 0xE010, kPath);
        QSignalSpy connected(bridge(), &HidBridge::connectedChanged);
        LogWatch log;
        QVERIFY(bridge()->openSupportedPowerBank());
        // Emitted on the GUI thread before the attempt returns.
        QCOMPARE(connected.size(), 1);
        QCOMPARE(connected.at(0).at(0).toBool(), true);
        QVERIFY(bridge()->connected());
        QCOMPARE(
            log.matching("HID_CONNECTED VID=0x1A86 PID=0xE010 enumerated=1 matched=1 deferred=0 attempts=1 "
                         "elapsed_ms=\\d+")
                .size(),
            1);
        const auto probe = bank->requests();
        QCOMPARE(probe.size(), size_t(1));
        QCOMPARE(probe[0].command, uint8_t(0x10));
        QCOMPARE(probe[0].subcommand, uint8_t(0x06));
    }

    void successClearsTheFailureMemory()
    {
        LogWatch log;
        QVERIFY(!bridge()->openSupportedPowerBank());
        auto bank = connectBank();
        QVERIFY(bridge()->connected());
        SimulatedHid::unplug(bank);
        QTRY_VERIFY(!bridge()->connected());
        log.restart();
        QVERIFY(!bridge()->openSupportedPowerBank());
        QCOMPARE(log.linesStartingWith("HID_CONNECT_FAILED reason=enumeration_empty").size(), 1);
    }

    void sameDeviceTwiceIsOpenedOnce()
    {
        auto bank = SimulatedHid::plug(kVendor, kProduct, kPath);
        auto twin = SimulatedHid::plug(kVendor, kProduct, kPath);
        bank->setSilent(true);
        twin->setSilent(true);
        LogWatch log;
        QVERIFY(!bridge()->openSupportedPowerBank());
        QCOMPARE(SimulatedHid::openCalls(), size_t(1));
        QCOMPARE(log.matching(kFailed.arg("probe_timeout", "3A7C", "0001", "2", "2", "1", "")).size(), 1);
    }

    void backoffIsForgottenOnlyWhenTheDeviceIsGone()
    {
        auto bank = SimulatedHid::plug(kVendor, kProduct, kPath);
        bank->failReads(L"Input/output error");
        QVERIFY(!bridge()->openSupportedPowerBank());
        // Out and back in before the next attempt: still in back-off.
        SimulatedHid::unplug(bank);
        SimulatedHid::plug(bank);
        size_t opens = SimulatedHid::openCalls();
        QVERIFY(!bridge()->openSupportedPowerBank());
        QCOMPARE(SimulatedHid::openCalls(), opens);
        // An attempt while it is absent forgets it.
        SimulatedHid::unplug(bank);
        QVERIFY(!bridge()->openSupportedPowerBank());
        SimulatedHid::plug(bank);
        bank->failReads(L"");
        opens = SimulatedHid::openCalls();
        QVERIFY(bridge()->openSupportedPowerBank());
        QCOMPARE(SimulatedHid::openCalls(), opens + 1);
    }

    // A device's back-off ends when the device leaves the enumeration, when the enumeration
    // is empty, and when the bridge is closed: each time the next attempt probes it again.
    void backoffIsForgotten_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("device gone, another present") << "gone";
        QTest::newRow("nothing enumerated") << "empty";
        QTest::newRow("bridge closed") << "closed";
    }

    void backoffIsForgotten()
    {
        QFETCH(QString, how);
        auto bank = SimulatedHid::plug(kVendor, kProduct, kPath);
        bank->failReads(L"Input/output error");
        QVERIFY(!bridge()->openSupportedPowerBank());
        size_t opens = SimulatedHid::openCalls();
        QVERIFY(!bridge()->openSupportedPowerBank());
        QCOMPARE(SimulatedHid::openCalls(), opens); // in back-off

        if (how == "closed") {
            QVERIFY(bridge()->closeDevice());
        } else {
            SimulatedHid::unplug(bank);
            std::shared_ptr<SimulatedPowerBank> other;
            if (how == "gone") {
                other = SimulatedHid::plug(kVendor, kProduct, "/dev/hidraw9");
                other->setOpenFails(true);
            }
            QVERIFY(!bridge()->openSupportedPowerBank());
            if (other)
                SimulatedHid::unplug(other);
            SimulatedHid::plug(bank);
        }
        bank->failReads(L"");
        opens = SimulatedHid::openCalls();
        QVERIFY(bridge()->openSupportedPowerBank());
        QCOMPARE(SimulatedHid::openCalls(), opens + 1);
    }

    // An attempt that takes 100 ms or more says so, whatever its outcome.
    void slowAttemptsAreNamed_data()
    {
        QTest::addColumn<int>("replyDelayMs");
        QTest::addColumn<QString>("line");
        QTest::newRow("connected") << 150 << "HID_CONNECT_SLOW outcome=connected elapsed_ms=(\\d+)";
        QTest::newRow("probe timed out") << 450 << "HID_CONNECT_SLOW outcome=failed reason=probe_timeout "
                                                   "elapsed_ms=(\\d+)";
    }

    void slowAttemptsAreNamed()
    {
        QFETCH(int, replyDelayMs);
        QFETCH(QString, line);
        auto bank = SimulatedHid::plug(kVendor, kProduct, kPath);
        bank->setReplyDelay(std::chrono::milliseconds(replyDelayMs));
        LogWatch log;
        bridge()->openSupportedPowerBank();
        const QStringList slow = log.matching(line);
        QCOMPARE(slow.size(), 1);
        const int elapsed = QRegularExpression(line).match(slow[0]).captured(1).toInt();
        QVERIFY2(elapsed >= 100, qPrintable(slow[0]));
    }

    void closeEndsTheConnection()
    {
        auto bank = connectBank();
        BridgeEvents events;
        bank->setSilent(true);
        send(0x12, 0x00, Normal);
        send(0x12, 0x01, Background);
        LogWatch log;
        QVERIFY(bridge()->closeDevice());
        // The worker has finished by the time closeDevice returns. A frame it wrote just before
        // may come first in the log.
        QStringList lines = log.lines();
        lines.removeIf([](const QString& line) { return line.startsWith("writeToDevice"); });
        QCOMPARE(lines.mid(0, 2),
                 (QStringList{"HID_DISCONNECTED VID=0x3A7C PID=0x0001 reason=closed", "taskLoop: exit"}));
        QCOMPARE(SimulatedHid::openHandles(), size_t(0));
        QCOMPARE(bridge()->backgroundQueueDepth(), size_t(0));
        QVERIFY(!bridge()->sendData(reinterpret_cast<const uint8_t*>("x"), 1, Normal));
        QTRY_COMPARE(events.connectedChanges, QList<bool>{false});
    }

    void receivedReportsReachTheGuiThread()
    {
        auto bank = connectBank();
        BridgeEvents events;
        const Bytes report = bank->buildReport(0x20, 0x01, {1, 2, 3});
        bank->pushRawReport(report);
        bank->pushRawReport(Bytes(64, 0x55)); // garbage is passed on; decoding is the service's job
        QTRY_COMPARE(events.received.size(), 2);
        QCOMPARE(events.received[0], QByteArray(reinterpret_cast<const char*>(report.data()), 64));
        QVERIFY(events.receivedOnGuiThread);
    }

    void normalFramesGoFirstAndWritesArePaced()
    {
        auto bank = connectBank();
        bank->setSilent(true);
        // The worker writes only after a poll that read nothing: while reports keep coming it
        // cannot write, so all four frames wait together until the reports stop.
        for (int i = 0; i < 1000; ++i)
            bank->pushRawReport(Bytes(64, 0x55));
        send(0x12, 0x01, Background);
        send(0x12, 0x02, Normal);
        send(0x12, 0x03, Normal);
        send(0x12, 0x04, Background);
        QCOMPARE(bank->requests().size(), size_t(0));
        bank->discardPendingReports();
        QTRY_COMPARE(bank->requests().size(), size_t(4));
        const auto requests = bank->requests();
        QCOMPARE(requests[0].subcommand, uint8_t(0x02));
        QCOMPARE(requests[1].subcommand, uint8_t(0x03));
        QCOMPARE(requests[2].subcommand, uint8_t(0x01));
        QCOMPARE(requests[3].subcommand, uint8_t(0x04));
        // No write starts sooner than 100 ms after the previous one ended, and the bank stamps a
        // frame while it is being written: the stamps are at least 100 ms apart. A loaded machine
        // can only make the gaps longer.
        for (int i = 1; i < 4; ++i) {
            const auto gap = requests[i].receivedAt - requests[i - 1].receivedAt;
            QVERIFY2(gap >= std::chrono::milliseconds(100),
                     qPrintable(QStringLiteral("frame %1 came %2 us after the one before")
                                    .arg(i)
                                    .arg(std::chrono::duration_cast<std::chrono::microseconds>(gap).count())));
        }
    }

    void aReplyLiftsThePacing()
    {
        auto bank = connectBank();
        bank->setHandler(0x31, 0x01, [](const auto&) { return std::optional<Bytes>(Bytes(8, 0)); });
        BridgeEvents events;
        send(0x31, 0x01, Normal);
        send(0x12, 0x00, Normal);
        QTRY_COMPARE(bank->requests().size(), size_t(2));
        const auto requests = bank->requests();
        // Counted in polls, not milliseconds, so a loaded machine cannot change the answer: the
        // reply is read by the first poll after the write and the second frame goes out in the
        // next one. Paced at 100 ms it would wait at least four polls.
        QCOMPARE(requests[1].readsBefore - requests[0].readsBefore, uint64_t(2));
        QTRY_COMPARE(events.received.size(), 1);
    }

    void backgroundDepthCountsFramesTaken()
    {
        auto bank = connectBank();
        bank->failWrites(L"Input/output error");
        BridgeEvents events;
        send(0x12, 0x00, Background);
        send(0x12, 0x01, Background);
        QCOMPARE(bridge()->backgroundQueueDepth(), size_t(2));
        QTRY_COMPARE(bridge()->backgroundQueueDepth(), size_t(0));
        // A failed write that is not a removal drops the frame and keeps the link.
        QTRY_COMPARE(events.errors, (QStringList{"Input/output error", "Input/output error"}));
        QVERIFY(bridge()->connected());
    }

    // A write that takes no bytes drops its frame: nothing reaches the device, the link stays,
    // and, not being a write, it does not hold back the next one.
    void zeroByteWritesDropTheFrame()
    {
        auto bank = connectBank();
        BridgeEvents events;
        bank->setNextWritesReturnZero(3);
        send(0x12, 0x01, Normal);
        send(0x12, 0x02, Normal);
        send(0x12, 0x03, Normal);
        send(0x12, 0x04, Normal);
        QTRY_COMPARE(bank->requests().size(), size_t(1));
        QCOMPARE(bank->requests()[0].subcommand, uint8_t(0x04));
        const std::vector<uint64_t> dropped = bank->zeroWrites();
        QCOMPARE(dropped.size(), size_t(3));

        // Counted in polls: each attempt follows the one before in the very next poll, where a
        // real write would have held the next one back 100 ms, at least three polls.
        QCOMPARE(dropped[1] - dropped[0], uint64_t(1));
        QCOMPARE(dropped[2] - dropped[1], uint64_t(1));
        QCOMPARE(bank->requests()[0].readsBefore - dropped[2], uint64_t(1));
        QVERIFY(bridge()->connected());
        QCOMPARE(events.errors, QStringList());
    }

    void readErrorsThatAreNotRemovalsAreLogged()
    {
        auto bank = connectBank();
        LogWatch log;
        bank->failReads(L"Resource temporarily unavailable");
        QTRY_VERIFY(log.indexOf("taskLoop: read packet err  Resource temporarily unavailable") >= 0);
        QVERIFY(bridge()->connected());
        bank->failReads(L"");
    }

    // Whatever names the removal (hidraw's texts, the macOS backend's "kIOHID..." codes, a
    // "removed" device) ends the link, from a read or from a write.
    void unplugDuringTraffic_data()
    {
        QTest::addColumn<bool>("whileWriting");
        QTest::addColumn<QString>("failure"); // empty: the device really goes
        QTest::newRow("read sees it") << false << QString();
        QTest::newRow("write sees it") << true << "No such device";
        QTest::newRow("read error naming kIOHID") << false << "IOHIDDeviceGetReport failed: kIOHIDNotConnected";
        QTest::newRow("read error naming a removal") << false << "hid_read: the device was removed";
    }

    void unplugDuringTraffic()
    {
        QFETCH(bool, whileWriting);
        QFETCH(QString, failure);
        auto bank = connectBank();
        BridgeEvents events;
        LogWatch log;
        if (whileWriting) {
            // A write error that names a removal ends the link even while reads still work.
            bank->failWrites(failure.toStdWString());
            send(0x12, 0x00, Normal);
        } else if (!failure.isEmpty()) {
            bank->failReads(failure.toStdWString());
        } else {
            SimulatedHid::unplug(bank);
        }
        QTRY_COMPARE(events.connectedChanges, QList<bool>{false});
        QVERIFY(!bridge()->connected());
        QStringList expected{"HID_DISCONNECTED VID=0x3A7C PID=0x0001 reason=device_disconnected",
                             "taskLoop: exit"};
        if (whileWriting) {
            expected.prepend("taskLoop: connect disconnect while write");
            QCOMPARE(events.errors, QStringList{"No such device"});
        } else {
            QCOMPARE(events.errors, QStringList());
        }
        QCOMPARE(log.lines().mid(log.lines().size() - expected.size()), expected);
        QVERIFY(!bridge()->sendData(reinterpret_cast<const uint8_t*>("x"), 1, Normal));

        // The handle stays open until the next attempt, which closes it and connects anew.
        QCOMPARE(SimulatedHid::openHandles(), size_t(1));
        bank->failWrites(L"");
        bank->failReads(L"");
        SimulatedHid::replug(bank, "/dev/hidraw7");
        QVERIFY(bridge()->openSupportedPowerBank());
        QCOMPARE(SimulatedHid::openHandles(), size_t(1));
        QCOMPARE(events.connectedChanges.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestHidBridge)
#include "tst_hidbridge.moc"
