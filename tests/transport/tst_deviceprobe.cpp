/*
 * Tests the probe helpers against a scripted device instead of real hardware. ScriptedDevice hands
 * probeQuorvantineDevice a writer and a reader closure, and each data row sets whether the write
 * fails and what each read returns, then checks the ProbeResult. Other cases check the frame
 * predicates, the result names, and the per-device backoff map: its delay schedule, eviction once
 * 64 entries are held, and its key hash.
 */
#include "SimulatedPowerBank.h"
#include "transport/DeviceProbe.h"

#include <QtTest>

#include <deque>

using namespace quorvantine::transport;
using quorvantine::testing::SimulatedPowerBank;
using Bytes = std::vector<uint8_t>;

namespace {

// A scripted device: each read hands out the next scripted answer (a report, 0 for nothing, or
// -1 for an error); past the end of the script it reports nothing.
struct ScriptedDevice {
    // Scripted answers are taken from the front, so earlier entries answer earlier reads, and
    // writes and readCalls count what the probe actually did.
    bool writeFails = false;
    std::deque<std::variant<Bytes, int>> reads;
    int writes = 0;
    int readCalls = 0;

    ProbeWriter writer()
    {
        // The lambda captures this, so the device must outlive the probe call that uses it; each
        // test keeps it as a local for that reason.
        return [this](const uint8_t*, size_t length) {
            ++writes;
            return writeFails ? -1 : int(length);
        };
    }
    ProbeReader reader()
    {
        return [this](uint8_t* buffer, size_t capacity, int) {
            ++readCalls;
            if (reads.empty())
                return 0;
            auto next = reads.front();
            reads.pop_front();
            if (std::holds_alternative<int>(next))
                return std::get<int>(next);
            const Bytes& report = std::get<Bytes>(next);
            // A report longer than the caller's buffer is cut to capacity, and the returned count
            // is the number of bytes actually copied.
            const size_t n = std::min(capacity, report.size());
            std::copy_n(report.begin(), n, buffer);
            return int(n);
        };
    }
};

// Builds a real report through the simulated bank with a payload of payloadLength bytes of 0x21.
// The 15 and 14 rows use it to show that 15 payload bytes are accepted for 0x10/0x06 and 14 are
// not.
Bytes reply(uint8_t command, uint8_t subcommand, size_t payloadLength)
{
    SimulatedPowerBank bank(0x3A7C, 0x0001, "probe");
    return bank.buildReport(command, subcommand, Bytes(payloadLength, 0x21));
}

} // namespace

// Registering ProbeResult lets it be a QTest data column and be compared with QCOMPARE.
Q_DECLARE_METATYPE(ProbeResult)

class TestDeviceProbe : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data()
    {
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<QList<QVariant>>("reads"); // QByteArray report, or int result
        QTest::addColumn<ProbeResult>("expected");

        // Each report is wrapped as a QByteArray in a QVariant, so one row list can mix reports
        // with int results.
        const auto report = [](const Bytes& b) {
            return QVariant(QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())));
        };
        QTest::newRow("answer") << false << QList<QVariant>{report(reply(0x10, 0x06, 16))} << ProbeResult::Success;
        QTest::newRow("15-byte answer") << false << QList<QVariant>{report(reply(0x10, 0x06, 15))}
                                        << ProbeResult::Success;
        QTest::newRow("14-byte answer") << false << QList<QVariant>{report(reply(0x10, 0x06, 14))}
                                        << ProbeResult::InvalidResponse;
        QTest::newRow("write fails") << true << QList<QVariant>{} << ProbeResult::WriteFailed;
        QTest::newRow("read fails") << false << QList<QVariant>{-1} << ProbeResult::ReadFailed;
        QTest::newRow("silence") << false << QList<QVariant>{0} << ProbeResult::Timeout;
        // A report for another command followed by silence gives InvalidResponse, not Timeout.
        QTest::newRow("other command, then nothing")
            << false << QList<QVariant>{report(reply(0x31, 0x01, 20)), 0} << ProbeResult::InvalidResponse;
        // A report with the wrong subcommand is skipped, and the probe goes on to read the
        // matching answer that follows.
        QTest::newRow("other subcommand, then the answer")
            << false << QList<QVariant>{report(reply(0x10, 0x07, 20)), report(reply(0x10, 0x06, 20))}
            << ProbeResult::Success;
        QTest::newRow("garbage, then a read error")
            << false << QList<QVariant>{QVariant(QByteArray(64, '\x55')), -1} << ProbeResult::ReadFailed;
    }

    void outcomes()
    {
        QFETCH(bool, writeFails);
        QFETCH(QList<QVariant>, reads);
        QFETCH(ProbeResult, expected);
        ScriptedDevice device;
        device.writeFails = writeFails;
        for (const QVariant& read : reads) {
            // Int variants become read results (0 or -1), and every other variant is taken as
            // report bytes.
            if (read.typeId() == QMetaType::Int) {
                device.reads.emplace_back(read.toInt());
            } else {
                const QByteArray bytes = read.toByteArray();
                device.reads.emplace_back(Bytes(bytes.begin(), bytes.end()));
            }
        }
        QCOMPARE(probeQuorvantineDevice(device.writer(), device.reader(), 300), expected);
        // Every row expects exactly one write, even when the write fails or several reads follow
        // it.
        QCOMPARE(device.writes, 1);
    }

    void zeroTimeoutWritesButNeverReads()
    {
        ScriptedDevice device;
        // With a zero timeout the request is still written, but no read is attempted and the
        // result is Timeout.
        QCOMPARE(probeQuorvantineDevice(device.writer(), device.reader(), 0), ProbeResult::Timeout);
        QCOMPARE(device.writes, 1);
        QCOMPARE(device.readCalls, 0);
    }

    void missingFunctionsFailToEncode()
    {
        ScriptedDevice device;
        // An empty writer or reader fails before anything is written.
        QCOMPARE(probeQuorvantineDevice({}, device.reader(), 300), ProbeResult::EncodeFailed);
        QCOMPARE(probeQuorvantineDevice(device.writer(), {}, 300), ProbeResult::EncodeFailed);
        QCOMPARE(device.writes, 0);
    }

    void decodedFrameTest()
    {
        const uint8_t ok[21] = {0xAA, 0x10, 0x06, 15};
        // The length byte is 15, and 15 + 6 = 21, so a 21-byte frame is exactly long enough.
        QVERIFY(isQuorvantineProbeDecodedFrame(ok, 21));
        QVERIFY(!isQuorvantineProbeDecodedFrame(ok, 20)); // L + 6 beyond the frame
        QVERIFY(!isQuorvantineProbeDecodedFrame(ok, 3));
        QVERIFY(!isQuorvantineProbeDecodedFrame(nullptr, 21));
        QVERIFY(!isQuorvantineProbeResponse(nullptr, 64));
        const Bytes answer = reply(0x10, 0x06, 15);
        QVERIFY(!isQuorvantineProbeResponse(answer.data(), 0));
        QVERIFY(isQuorvantineProbeResponse(answer.data(), answer.size()));
    }

    void resultNames()
    {
        // 42 is not one of the listed enumerators, and it shows that any other value maps to
        // probe_unknown.
        const std::pair<ProbeResult, const char*> names[] = {
            {ProbeResult::Success, "success"},
            {ProbeResult::EncodeFailed, "probe_encode_failed"},
            {ProbeResult::WriteFailed, "probe_write_failed"},
            {ProbeResult::ReadFailed, "probe_read_failed"},
            {ProbeResult::Timeout, "probe_timeout"},
            {ProbeResult::InvalidResponse, "probe_invalid_response"},
            {ProbeResult::Disconnected, "probe_disconnected"},
            {ProbeResult(42), "probe_unknown"},
        };
        for (const auto& [result, name] : names)
            QCOMPARE(probeResultName(result), name);
    }

    void backoffProgression()
    {
        ProbeBackoffMap map;
        const DeviceId id{0x3A7C, 0x0001};
        const SteadyTime t0{};
        const struct {
            uint32_t failures;
            bool changed;
            int64_t seconds;
        } expected[] = {{1, true, 2}, {2, true, 5}, {3, true, 10}, {4, true, 30}, {4, false, 30}, {4, false, 30}};
        SteadyTime now = t0;
        for (const auto& step : expected) {
            // Steps are 40 s apart, longer than the 30 s maximum, so each failure is recorded
            // after the previous retryAt has passed.
            now += std::chrono::seconds(40);
            const ProbeBackoffUpdate update = recordProbeFailure(map, id, "/dev/hidraw0", now);
            QCOMPARE(update.failures, step.failures);
            QCOMPARE(update.changed, step.changed);
            QCOMPARE(update.retryAfterSeconds, step.seconds);
            // The retry time is the failure time plus the reported delay.
            QCOMPARE(map.at({id, "/dev/hidraw0"}).retryAt, now + std::chrono::seconds(step.seconds));
        }

        // Success forgets the device: its next failure starts again at 2 s.
        dropProbeBackoff(map, id, "/dev/hidraw0");
        QVERIFY(map.empty());
        QCOMPARE(recordProbeFailure(map, id, "/dev/hidraw0", now).retryAfterSeconds, int64_t(2));

        // Without a path nothing is remembered.
        const ProbeBackoffUpdate none = recordProbeFailure(map, id, "", now);
        QCOMPARE(none.failures, 0u);
        QVERIFY(!none.changed);
        QCOMPARE(map.size(), size_t(1));
    }

    void backoffEvictsOldestAt64()
    {
        ProbeBackoffMap map;
        const SteadyTime t0{};
        // Failure times out of insertion order, so the oldest is not simply the first inserted.
        for (int i = 0; i < 64; ++i) {
            // Because 37 is coprime with 64, the times 1..64 s are each used once. For example, i
            // = 1 fails at 38 s and i = 0 at 1 s.
            const auto at = t0 + std::chrono::seconds((i * 37) % 64 + 1);
            recordProbeFailure(map, {0x3A7C, uint16_t(i)}, "/dev/hidraw" + std::to_string(i), at);
        }
        QCOMPARE(map.size(), size_t(64));
        // i = 0 failed at 1 s, the oldest.
        recordProbeFailure(map, {0x1A86, 0x0999}, "/dev/hidraw99", t0 + std::chrono::seconds(100));
        QCOMPARE(map.size(), size_t(64));
        QVERIFY(!map.contains({{0x3A7C, 0}, "/dev/hidraw0"}));
        QVERIFY(map.contains({{0x1A86, 0x0999}, "/dev/hidraw99"}));
        // A device already remembered evicts nobody.
        recordProbeFailure(map, {0x3A7C, 5}, "/dev/hidraw5", t0 + std::chrono::seconds(101));
        QCOMPARE(map.size(), size_t(64));
    }

    void keyHashMixesEveryField()
    {
        const ProbeBackoffKeyHash hash;
        // Changing the product, the vendor or the path each changes the hash, while an equal key
        // hashes the same.
        const ProbeBackoffKey a{{0x3A7C, 1}, "p"};
        QVERIFY(hash(a) != hash({{0x3A7C, 2}, "p"}));
        QVERIFY(hash(a) != hash({{0x1A86, 1}, "p"}));
        QVERIFY(hash(a) != hash({{0x3A7C, 1}, "q"}));
        QCOMPARE(hash(a), hash({{0x3A7C, 1}, "p"}));
    }
};

QTEST_GUILESS_MAIN(TestDeviceProbe)
#include "tst_deviceprobe.moc"
