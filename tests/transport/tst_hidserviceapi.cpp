/*
 * Exercises the singleton HID service against simulated power banks plugged in through the real
 * bridge. Each case drives traffic by letting bank handlers answer requests or by pushing built
 * reports. It then compares three things: the signals captured by the SignalRecorder, the log
 * lines captured by LogWatch, and the frames the bank received as rendered by describe(). init
 * closes the previous device, resets the simulation and connects a quiet bank, so every case
 * starts with the connection's own traffic settled and all three recordings empty. The service's
 * monotonic clock reads the clockMs field, so cache lifetimes can be stepped without waiting.
 * Helpers in the anonymous namespace build the little-endian reply payloads the cases feed in.
 */
#include "CloseBridge.h"
#include "LogWatch.h"
#include "RequestText.h"
#include "SignalRecorder.h"
#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "transport/HidBridge.h"
#include "transport/HidServiceApi.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Registers the statically linked QML plugin so the QML case can import the Quorvantine module.
Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using namespace quorvantine::transport;
using quorvantine::testing::closeBridgeCleanly;
using quorvantine::testing::describe;
using quorvantine::testing::LogWatch;
using quorvantine::testing::SignalRecorder;
using quorvantine::testing::SimRequest;
using quorvantine::testing::SimulatedDevice;
using quorvantine::testing::SimulatedHid;
using quorvantine::testing::SimulatedPowerBank;
using Bytes = std::vector<uint8_t>;
using Corruption = SimulatedPowerBank::Corruption;

namespace {

// Every simulated bank in these cases reports this vendor and product pair, and each connection
// expects openSupportedPowerBank to accept it.
constexpr uint16_t kVendor = 0x3A7C;
constexpr uint16_t kProduct = 0x0001;

// Bridge and service are process-wide singletons, so state carried between cases is reset in init
// rather than by creating fresh objects.
HidBridge* bridge()
{
    return HidBridge::instance();
}

HidServiceApi* service()
{
    return HidServiceApi::instance();
}

// Little-endian field builders for reply payloads.
QByteArray le(quint64 value, int width)
{
    QByteArray out;
    // Byte i takes bits 8*i to 8*i+7 and char() keeps only those, so le(0x0305, 4) gives 05 03 00
    // 00 and any bits above width*8 are dropped.
    for (int i = 0; i < width; ++i)
        out += char(value >> (8 * i));
    return out;
}

// Sixteen bytes: seq (2), timestamp (8), flags, a zero byte, info, a zero byte, code (2);
// shortReplies cuts it to 15 to hit the "needs 16" check.
QByteArray eventRecord(quint16 seq, quint64 ts, quint8 flags, quint8 info, quint16 code)
{
    return le(seq, 2) + le(ts, 8) + char(flags) + '\0' + char(info) + '\0' + le(code, 2);
}

// Eight bytes: index, millivolts, milliamps, temperature and a trailing zero. The cast keeps the
// temperature's two's-complement bits, so -10 goes out as F6 FF.
QByteArray cellRecord(quint8 index, quint16 mv, quint16 ma, qint16 temp)
{
    return char(index) + le(mv, 2) + le(ma, 2) + le(quint16(temp), 2) + '\0';
}

// Twelve bytes: index, a status/type byte, millivolts, milliamps, temperature, protocol, power and
// a trailing zero; shortReplies cuts it to 11.
QByteArray portRecord(quint8 index, quint8 statusType, quint16 mv, quint16 ma, qint16 temp, quint8 protocol,
                      quint16 power)
{
    // The explicit QByteArray is needed because char + char would add two integers instead of
    // joining bytes.
    return QByteArray(1, char(index)) + char(statusType) + le(mv, 2) + le(ma, 2) + le(quint16(temp), 2) +
           char(protocol) + le(power, 2) + '\0';
}

// Fifteen bytes: the cell count, then capacity and voltage (4 bytes each), and 65, 500 and 4200 (2
// bytes each). The expected batteryInfo signal lists these in the same order. A count of zero
// means the connection asks for no cell details.
QByteArray batteryRecord(quint8 cells)
{
    return char(cells) + le(20000, 4) + le(3850, 4) + le(65, 2) + le(500, 2) + le(4200, 2);
}

Bytes bytes(const QByteArray& data)
{
    // Copies into the byte vector the simulator's handlers and report builder take.
    return Bytes(data.begin(), data.end());
}

SimulatedPowerBank::Handler answer(const QByteArray& payload)
{
    // The payload is captured by value, so the handler outlives the caller's array and gives the
    // same bytes to every request, whatever it carries.
    return [payload](const SimRequest&) { return std::optional(bytes(payload)); };
}

// One data-table row: the command and subcommand the report is built with, and its payload.
struct Reply {
    int command;
    int subcommand;
    QByteArray payload;
};

} // namespace

// Lets Reply be used as a QTest column type and fetched with QFETCH.
Q_DECLARE_METATYPE(Reply)

class TestHidServiceApi : public QObject
{
    Q_OBJECT

    std::shared_ptr<SimulatedPowerBank> bank;
    // Renders each service signal as "name(arg, ...)" in emission order; it is cleared, never
    // replaced, between steps.
    std::unique_ptr<SignalRecorder> recorder;
    // Collects log lines; restart() drops everything seen so far, so later checks see only the
    // current step.
    LogWatch watch;
    // Returned by the clock installed in initTestCase; liveStatusLifetimes moves it forward and
    // puts it back.
    qint64 clockMs = 1'000'000;

    // Connects `device` through the real bridge and waits for the connection's own traffic
    // (the battery information) to settle; then starts the recording afresh.
    void connectBank(std::shared_ptr<SimulatedPowerBank> device)
    {
        bank = std::move(device);
        SimulatedHid::plug(bank);
        QVERIFY(bridge()->openSupportedPowerBank());
        // The service logs this line once the connection's battery information is handled, so the
        // connection's own requests are done.
        QTRY_VERIFY(!watch.linesStartingWith("handleStaticInfo: cached: len=").isEmpty());
        // The statistics poll starts with the connection; unanswered, it stays in flight.
        QTRY_VERIFY(describe(bank->requests()).contains("11/01:"));
        // Only the bank's record of frames is cleared here; the statistics poll itself is still
        // unanswered inside the service.
        bank->clearRequests();
        watch.restart();
        recorder->clear();
    }

    // A bank whose battery has no cells, so that connecting asks for nothing more.
    static std::shared_ptr<SimulatedPowerBank> quietBank(const char* path = "/dev/hidraw3")
    {
        // Only the battery information request has a handler here.
        auto device = std::make_shared<SimulatedPowerBank>(kVendor, kProduct, path);
        device->setHandler(0x10, 0x06, answer(batteryRecord(0)));
        return device;
    }

    // Every report the service handles, decodable or not, leaves one raw dump line with this
    // prefix, so the count tracks finished deliveries.
    int handledReports() const { return int(watch.linesStartingWith("handlePacketReceived:0x").size()); }

    // Queues one input report and returns once the service has handled it.
    void deliver(const Bytes& report)
    {
        // The count is taken before pushing so the wait below expects exactly one more, however
        // many reports came earlier.
        const int before = handledReports();
        bank->pushRawReport(report);
        // QTRY_COMPARE runs the event loop until the queued report has been handled or the timeout
        // fails the case.
        QTRY_COMPARE(handledReports(), before + 1);
    }

    void reply(int command, int subcommand, const QByteArray& payload)
    {
        // Frames the payload with the bank's own report builder, so a corruption set on the bank
        // also applies to replies sent this way.
        deliver(bank->buildReport(uint8_t(command), uint8_t(subcommand), bytes(payload)));
    }

    // Every frame sent since the bank's requests were last cleared, in order. A marker request
    // that nothing else sends goes out last and waits its turn in the same first-in-first-out
    // queue, so once it has arrived everything sent before it has arrived too.
    QStringList sentSinceLastLook()
    {
        // requestInputOutputInfo writes position then amount, one byte each, so (0xEE, 1) becomes
        // "31/00:ee01", a frame no case sends itself.
        static const QString marker = QStringLiteral("31/00:ee01");
        service()->requestInputOutputInfo(0xEE, 1);
        // On timeout a single explanatory entry is returned, so the caller's QCOMPARE shows the
        // reason instead of a bare failure.
        if (!QTest::qWaitFor([&] { return describe(bank->requests()).contains(marker); }, 5000))
            return {QStringLiteral("(the marker never arrived)")};
        QStringList sent = describe(bank->requests());
        // Cleared so the next look starts from nothing.
        bank->clearRequests();
        // takeLast also strips the marker, so the returned list holds only the caller's own
        // frames.
        if (sent.takeLast() != marker) // nothing may follow it before it has been seen
            return {QStringLiteral("(frames after the marker)")};
        return sent;
    }

private slots:
    void initTestCase()
    {
        // QStandardPaths test mode redirects the writable locations to test directories, keeping
        // anything the service stores out of the user's.
        QStandardPaths::setTestModeEnabled(true);
        // The lambda reads clockMs on every call, so assigning the field moves the service's time
        // at once.
        service()->setMonotonicClock([this] { return clockMs; });
        // Each connection asks for the time; a public server's reply would write the device clock
        // in the middle of a test.
        service()->setTimeServers({});
        // Only the poll each connection makes; the timer's would land in the middle of cases.
        service()->setStatisticPollInterval(24 * 3600 * 1000);
        // One recorder for the whole run, connected to the singleton service.
        recorder = std::make_unique<SignalRecorder>(service());
    }

    void init()
    {
        // The previous case's device is closed first, so the reconnect below starts from no
        // connection.
        bridge()->closeDevice();
        QCoreApplication::processEvents(); // the disconnection reaches the service
        // Drops every plugged simulated device, so only the bank plugged next can be found.
        SimulatedHid::reset();
        // Restarted before connecting because connectBank waits for the "cached" line; a leftover
        // line from the previous case would end that wait early.
        watch.restart();
        connectBank(quietBank());
    }

    void cleanup()
    {
        // Fails the case if the bridge does not close cleanly, so no device or pending work leaks
        // into the next case.
        QVERIFY(closeBridgeCleanly());
    }

    // ---- replies ----

    void replies_data()
    {
        // Each row gives the reply, the signals expected from it in order, and one log line that
        // must appear; an empty string skips the log check.
        QTest::addColumn<Reply>("incoming");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<QString>("logLine");

        // Subcommand, signal name and the log prefix the service writes for each plain text field.
        const struct {
            int subcommand;
            const char* signal;
            const char* prefix;
        } texts[] = {
            {0x01, "brand", "brand"},
            {0x02, "factory", "factory"},
            {0x03, "batteryManufacturer", "mannufacturer"},
            {0x04, "productSn", "product sn"},
            {0x05, "batteryType", "battery type"},
            {0x08, "productionDate", "production date"},
            {0x09, "model", "model"},
            {0x0B, "productName", "product name"},
            {0x0C, "hardwareVersion", "hardware version"},
            {0x0D, "softwareVersion", "software version"},
            {0x10, "batteryModel", "battery model"},
        };
        // Every text answers "Tx-9", so it must be emitted as signal(Tx-9) and logged as
        // "handleStaticInfo: <prefix> Tx-9".
        for (const auto& t : texts) {
            QTest::addRow("text %s", t.signal)
                << Reply{0x10, t.subcommand, "Tx-9"} << QStringList{QString("%1(Tx-9)").arg(t.signal)}
                << QString("handleStaticInfo: %1 Tx-9").arg(t.prefix);
        }
        // The explicit length of 4 keeps both NULs in the payload; the expected text stops at the
        // first of them.
        QTest::newRow("text cut at its first NUL")
            << Reply{0x10, 0x01, QByteArray("AB\0\0", 4)} << QStringList{"brand(AB)"}
            << "handleStaticInfo: brand AB";
        const QByteArray full(48, 'x');
        // Forty-eight bytes fill the payload completely, the same maximum the oversized-length
        // corruption row tests against.
        QTest::newRow("text to the last data byte")
            << Reply{0x10, 0x0B, full} << QStringList{"productName(" + full + ")"} << QString();
        // An empty text is emitted as an empty string, not rejected the way fixed-width fields are
        // when short.
        QTest::newRow("empty text") << Reply{0x10, 0x02, {}} << QStringList{"factory()"} << QString();
        QTest::newRow("battery information")
            << Reply{0x10, 0x06, batteryRecord(0)}
            << QStringList{"batteryInfo(0, 20000, 3850, 65, 500, 4200)"}
            << "handleStaticInfo: battery info cell_count(0), capacity(20000), voltage(3850), power(65), "
               "cycle_rated(500), full_voltage(4200)";
        // A single byte 0x04 gives portCount(4).
        QTest::newRow("port count") << Reply{0x10, 0x07, "\x04"} << QStringList{"portCount(4)"}
                                    << "handleStaticInfo: port count 4";
        // 0x80000101 is 2147483648 + 257 = 2147483905; with the top bit set, the mask must come
        // out unsigned and not negative.
        QTest::newRow("protocol mask, top bit set")
            << Reply{0x10, 0x0E, le(0x80000101u, 4)} << QStringList{"supportProtocol(2147483905)"}
            << "handleStaticInfo: supported protocol 2147483905";
        // Either half of the two-part title on its own emits nothing; only its length is logged.
        QTest::newRow("first part alone")
            << Reply{0x10, 0x11, "Power"} << QStringList{} << "handleStaticInfo: apptitle1 LEN=5";
        QTest::newRow("second part without its first")
            << Reply{0x10, 0x21, "Bank"} << QStringList{} << "handleStaticInfo: apptitle2 LEN=4";
        // The first byte is the cell index (2). A serial alone emits nothing until that cell's
        // activation time arrives.
        QTest::newRow("serial before activation time")
            << Reply{0x10, 0x0A, QByteArray("\x02SN-2", 5)} << QStringList{}
            << "handleStaticInfo: battery sn SN-2";
        // The unknown subcommand is logged in decimal: 0x30 appears as 48.
        QTest::newRow("unknown static subcommand") << Reply{0x10, 0x30, "x"} << QStringList{}
                                                   << "handleStaticInfo: Not matched resolved for subcmd 48";

        // Two one-byte counts, then eight 16-bit fields. The temperatures -45 and -278 are sent as
        // two's complement and must come back signed, while 65535 stays unsigned.
        QTest::newRow("log statistics, temperatures below zero")
            << Reply{0x11, 0x01,
                     QByteArray("\x03\x07", 2) + le(1200, 2) + le(65535, 2) + le(quint16(-45), 2) +
                         le(quint16(-278), 2) + le(4210, 2) + le(3001, 2) + le(5000, 2) + le(6500, 2)}
            << QStringList{"staticsEvent(3, 7, 1200, 65535, -45, -278, 4210, 3001, 5000, 6500)"}
            << "handleDeviceEvents: statistic abnormalNo(3), activityNo(7), abnormalCount(1200), "
               "activityCount(65535), maxTemp(-45), minTemp(-278), maxVoltage(4210), minVoltage(3001), "
               "maxCharge(5000), maxDischarge(6500)";
        // 0x100000001 is 4294967297, so the device time must keep all 64 bits.
        QTest::newRow("device time beyond 32 bits")
            << Reply{0x12, 0x01, le(0x100000001ull, 8)} << QStringList{"currentTime(4294967297)"}
            << "handleDeviceSettings: current time (4294967297)";
        // 0x50 is 80.
        QTest::newRow("brightness") << Reply{0x12, 0x02, "\x50"} << QStringList{"brightness(80)"}
                                    << "handleDeviceSettings: brightness (80)";
        // 300 little-endian, i.e. bytes 2C 01.
        QTest::newRow("screen timeout") << Reply{0x12, 0x03, le(300, 2)} << QStringList{"screenTimeout(300)"}
                                        << "handleDeviceSettings: screen timeout (300)";
        QTest::newRow("unknown setting") << Reply{0x12, 0x07, "\x01"} << QStringList{}
                                         << "handleDeviceSettings: Not matched resolved for subcmd 7";

        // 0x4c is 76.
        QTest::newRow("soc") << Reply{0x20, 0x01, "\x4c"} << QStringList{"soc(76)"}
                             << "handleCellRealtimeStatus: soc 76";
        // 0x96 is 150; values above 100 are emitted as 100 and logged as illegal with the raw
        // value.
        QTest::newRow("soc above 100") << Reply{0x20, 0x01, "\x96"} << QStringList{"soc(100)"}
                                       << "handleCellRealtimeStatus: illegal soc 150";
        // Bytes past the one-byte field are ignored.
        QTest::newRow("soc with more data than its field")
            << Reply{0x20, 0x01, QByteArray("\x4c\x63\x63\x63", 4)} << QStringList{"soc(76)"} << QString();
        // 0xff is 255, clamped the same way.
        QTest::newRow("soh above 100") << Reply{0x20, 0x02, "\xff"} << QStringList{"soh(100)"}
                                       << "handleCellRealtimeStatus: illegal soh 255";
        QTest::newRow("cycle count") << Reply{0x20, 0x03, le(65535, 2)} << QStringList{"cycleCount(65535)"}
                                     << "handleCellRealtimeStatus: cycle count 65535";
        // With flags 0x12 here and 0x02 in the next row, the first signal argument is 1 and 0
        // respectively; the second is the info byte. Code 0xFFF6 is checked in
        // currentEventLogLine.
        QTest::newRow("abnormal current event")
            << Reply{0x20, 0x04, eventRecord(7, 1765000000, 0x12, 9, 0xFFF6)}
            << QStringList{"currentEvent(1, 9)"} << QString();
        QTest::newRow("activity current event") << Reply{0x20, 0x04, eventRecord(8, 1765000000, 0x02, 3, 5)}
                                                << QStringList{"currentEvent(0, 3)"} << QString();
        // The index byte (1) leads, and the activation time alone emits nothing; the logged byte
        // count is the whole payload of 11.
        QTest::newRow("activation time before serial")
            << Reply{0x20, 0x05,
                     QByteArray("\x01"
                                "2026-03-18",
                                11)}
            << QStringList{} << "handleCellRealtimeStatus: activate 2026-03-18, bytes=11";
        QTest::newRow("unknown live subcommand")
            << Reply{0x20, 0x09, "\x01"} << QStringList{}
            << "handleCellRealtimeStatus: Not matched resolved for subcmd 9";

        // Two whole 8-byte records are emitted; the 4-byte remainder is too short for a record and
        // yields nothing. Only the first record's log line is checked.
        QTest::newRow("two cells and a remainder")
            << Reply{0x30, 0x00, cellRecord(0, 0, 0, -10) + cellRecord(1, 3850, 1200, 251) + "ABCD"}
            << QStringList{"cellDetailInfo(0, 0, 0, -10)", "cellDetailInfo(1, 3850, 1200, 251)"}
            << "handleCellDetailInfo: index(0), voltage(0), currentMa(0), tempC(-10)";
        // The status/type byte splits into nibbles: 0x21 becomes status 2, type 1 and 0x14 becomes
        // status 1, type 4, as the expected portInfo arguments show.
        QTest::newRow("four ports") << Reply{0x31, 0x00,
                                             portRecord(0, 0x21, 20000, 2250, 35, 6, 450) +
                                                 portRecord(1, 0x22, 5000, 1200, 31, 1, 60) +
                                                 portRecord(2, 0x23, 9000, 1000, -5, 0, 90) +
                                                 portRecord(3, 0x14, 0, 0, 28, 0, 0)}
                                    << QStringList{"portInfo(0, 2, 1, 20000, 2250, 35, 6, 450)",
                                                   "portInfo(1, 2, 2, 5000, 1200, 31, 1, 60)",
                                                   "portInfo(2, 2, 3, 9000, 1000, -5, 0, 90)",
                                                   "portInfo(3, 1, 4, 0, 0, 28, 0, 0)"}
                                    << "handleInputOutputInfo: index(2), status(2), type(3), voltage(9000), "
                                       "currentMa(1000), tempC(-5), "
                                       "protocol(0), power(90)";

        // Acknowledgement status bytes: 0 gives (true, true), 2 gives (false, false), and 1 or 7
        // give (true, false).
        QTest::newRow("time applied")
            << Reply{0xA1, 0x01, QByteArray(1, 0)} << QStringList{"currentTimeResult(true, true)"}
            << "handleSendConfig: current time support(1)ok(1)";
        QTest::newRow("brightness unsupported")
            << Reply{0xA1, 0x02, "\x02"} << QStringList{"brightnessResult(false, false)"}
            << "handleSendConfig: brightness support(0), ok(0)";
        // For this row the checked line is the generic dispatch log rather than a handleSendConfig
        // line.
        QTest::newRow("brightness failed")
            << Reply{0xA1, 0x02, "\x01"} << QStringList{"brightnessResult(true, false)"}
            << "handlePacketReceived: command=A1, subcmd=2";
        QTest::newRow("brightness applied") << Reply{0xA1, 0x02, QByteArray(1, 0)}
                                            << QStringList{"brightnessResult(true, true)"} << QString();
        QTest::newRow("timeout applied")
            << Reply{0xA1, 0x03, QByteArray(1, 0)} << QStringList{"screenTimeoutResult(true, true)"}
            << "handleSendConfig: screen timeout support(1), ok(1)";
        QTest::newRow("timeout unsupported")
            << Reply{0xA1, 0x03, "\x02"} << QStringList{"screenTimeoutResult(false, false)"} << QString();
        QTest::newRow("timeout failed")
            << Reply{0xA1, 0x03, "\x07"} << QStringList{"screenTimeoutResult(true, false)"} << QString();
        // An unknown configuration subcommand is logged and emits nothing.
        QTest::newRow("unknown configuration")
            << Reply{0xA1, 0x04, QByteArray(1, 0)} << QStringList{} << "handleSendConfig: subcommand=4";
        // Command 0x40 has no handler; the report is logged as omitted and emits nothing.
        QTest::newRow("unknown command")
            << Reply{0x40, 0x01, QByteArray(1, 0)} << QStringList{} << "handlePacketReceived: ommit cmd";
    }

    // Each reply as the bank sends it and what the service makes of it.
    void replies()
    {
        QFETCH(Reply, incoming);
        QFETCH(QStringList, emitted);
        QFETCH(QString, logLine);

        // reply() returns only after the report was handled, so every signal from it is already
        // recorded; the comparison needs no wait.
        reply(incoming.command, incoming.subcommand, incoming.payload);
        QCOMPARE(recorder->all(), emitted);
        if (!logLine.isEmpty())
            QVERIFY2(watch.lines().contains(logLine), qPrintable(watch.lines().join('\n')));
    }

    // Temperatures are signed in the cell and port lines, the event code unsigned.
    void currentEventLogLine()
    {
        // 0xFFF6 is 65526 unsigned (it would read as -10 signed), so the event code must be logged
        // unsigned.
        reply(0x20, 0x04, eventRecord(7, 1765000000, 0x12, 9, 0xFFF6));
        const QStringList lines = watch.linesStartingWith("handleCellRealtimeStatus: current event ");
        QCOMPARE(lines.size(), 1);
        // Only the start and the end are checked; the fields between them are left open.
        QVERIFY2(lines[0].startsWith(
                     "handleCellRealtimeStatus: current event seq(7), ts(1765000000), type(ABNORMAL), "),
                 qPrintable(lines[0]));
        QVERIFY2(lines[0].endsWith("), code(65526)"), qPrintable(lines[0]));
    }

    void shortReplies_data()
    {
        QTest::addColumn<Reply>("incoming");
        QTest::addColumn<QString>("logLine");

        // %1 is the handler, %2 the command in hex (passed as a string), then the subcommand, the
        // length received and the length needed. arg(a, b) fills %1 and %2 in one call, and each
        // later arg() fills the lowest marker left.
        const QString tooShort =
            QStringLiteral("%1: reply too short, command=%2, subcmd=%3, len=%4, needs %5");
        // One byte short of the 15 a battery record needs.
        QTest::newRow("battery information, 14 bytes")
            << Reply{0x10, 0x06, batteryRecord(4).left(14)}
            << tooShort.arg("handleStaticInfo", "10").arg(6).arg(14).arg(15);
        QTest::newRow("battery information, empty")
            << Reply{0x10, 0x06, {}} << tooShort.arg("handleStaticInfo", "10").arg(6).arg(0).arg(15);
        QTest::newRow("port count, empty")
            << Reply{0x10, 0x07, {}} << tooShort.arg("handleStaticInfo", "10").arg(7).arg(0).arg(1);
        // The serial reply needs at least its index byte.
        QTest::newRow("cell serial without an index")
            << Reply{0x10, 0x0A, {}} << tooShort.arg("handleStaticInfo", "10").arg(10).arg(0).arg(1);
        // Three bytes of a four-byte mask.
        QTest::newRow("protocol mask, 3 bytes")
            << Reply{0x10, 0x0E, le(7, 3)} << tooShort.arg("handleStaticInfo", "10").arg(14).arg(3).arg(4);
        // Seven bytes of the eight-byte time.
        QTest::newRow("device time, 7 bytes")
            << Reply{0x12, 0x01, le(1, 7)} << tooShort.arg("handleDeviceSettings", "12").arg(1).arg(7).arg(8);
        QTest::newRow("brightness, empty")
            << Reply{0x12, 0x02, {}} << tooShort.arg("handleDeviceSettings", "12").arg(2).arg(0).arg(1);
        QTest::newRow("screen timeout, 1 byte")
            << Reply{0x12, 0x03, "\x1e"} << tooShort.arg("handleDeviceSettings", "12").arg(3).arg(1).arg(2);
        QTest::newRow("soc, empty") << Reply{0x20, 0x01, {}}
                                    << tooShort.arg("handleCellRealtimeStatus", "20").arg(1).arg(0).arg(1);
        QTest::newRow("soh, empty") << Reply{0x20, 0x02, {}}
                                    << tooShort.arg("handleCellRealtimeStatus", "20").arg(2).arg(0).arg(1);
        QTest::newRow("cycle count, 1 byte")
            << Reply{0x20, 0x03, "\x05"}
            << tooShort.arg("handleCellRealtimeStatus", "20").arg(3).arg(1).arg(2);
        // Fifteen bytes of the sixteen-byte event record.
        QTest::newRow("current event, 15 bytes")
            << Reply{0x20, 0x04, eventRecord(1, 2, 3, 4, 5).left(15)}
            << tooShort.arg("handleCellRealtimeStatus", "20").arg(4).arg(15).arg(16);
        QTest::newRow("activation time without an index")
            << Reply{0x20, 0x05, {}} << tooShort.arg("handleCellRealtimeStatus", "20").arg(5).arg(0).arg(1);
        // Cell and port records do not use the template; a payload shorter than one record logs
        // that no record was found.
        QTest::newRow("cell record, 7 bytes") << Reply{0x30, 0x00, cellRecord(1, 2, 3, 4).left(7)}
                                              << "handleCellDetailInfo: no cell detail info";
        QTest::newRow("cell records, empty")
            << Reply{0x30, 0x00, {}} << "handleCellDetailInfo: no cell detail info";
        QTest::newRow("port record, 11 bytes")
            << Reply{0x31, 0x00, portRecord(1, 0x21, 3, 4, 5, 6, 7).left(11)}
            << "handleInputOutputInfo: no input out info";
        // Each acknowledgement subcommand needs its one status byte.
        for (int subcommand : {1, 2, 3}) {
            QTest::addRow("acknowledgement %d without status", subcommand)
                << Reply{0xA1, subcommand, {}}
                << tooShort.arg("handleSendConfig", "A1").arg(subcommand).arg(0).arg(1);
        }
    }

    // A reply too short for its fields is logged, emits nothing and is not kept.
    void shortReplies()
    {
        QFETCH(Reply, incoming);
        QFETCH(QString, logLine);

        reply(incoming.command, incoming.subcommand, incoming.payload);
        QVERIFY2(watch.lines().contains(logLine), qPrintable(watch.lines().join('\n')));
        QCOMPARE(recorder->all(), QStringList());
        // No "cached" line means the short reply was not stored.
        QVERIFY(watch.linesStartingWith("handleStaticInfo: cached").isEmpty());

        // Nothing was kept: the connection's battery information is still the one replayed,
        // and the live status is asked of the device.
        service()->requestStaticCellInfo();
        QCOMPARE(recorder->all(), QStringList{"batteryInfo(0, 20000, 3850, 65, 500, 4200)"});
        // Live status was never cached, so all three fields are asked of the device.
        service()->requestCellRealtimeStatus();
        QTRY_COMPARE(describe(bank->requests()), (QStringList{"20/01:", "20/02:", "20/03:"}));
    }

    void corruptReports_data()
    {
        QTest::addColumn<Corruption>("corruption");
        QTest::addColumn<QString>("failure");

        // Each corruption kind and the reason text expected after "decode frame fail, ".
        QTest::newRow("outer CRC") << Corruption::BadOuterCrc << "CRC mismatch";
        QTest::newRow("inner CRC") << Corruption::BadInnerCrc << "CRC protocol mismatch";
        QTest::newRow("length beyond the data") << Corruption::LengthOverrun << "Protocol frame overflowed";
        QTest::newRow("length above 48")
            << Corruption::OversizedLength << "Payload exceeds HID protocol maximum";
    }

    // A report that does not decode leaves two lines, the raw dump and the reason, and nothing else.
    void corruptReports()
    {
        QFETCH(Corruption, corruption);
        QFETCH(QString, failure);

        // Applies to the reports the bank builds from now on, including the one below.
        bank->setCorruption(corruption);
        // A four-cell battery record would emit batteryInfo and start cell requests if it decoded,
        // so an empty recording shows it did not.
        reply(0x10, 0x06, batteryRecord(4));
        QStringList lines = watch.lines();
        // The bridge's own lines are dropped so only the service's lines are counted.
        lines.removeIf([](const QString& line) { // the bridge's own
            return line.startsWith("taskLoop") || line.startsWith("writeToDevice");
        });
        QVERIFY2(lines.size() == 2, qPrintable(lines.join('\n')));
        QVERIFY(lines[0].startsWith("handlePacketReceived:0xAA 0x55"));
        QCOMPARE(lines[1], "handlePacketReceived: decode frame fail, " + failure);
        QCOMPARE(recorder->all(), QStringList());
    }

    void unreadableReports()
    {
        // Sixty-four zero bytes, then a three-byte report: each still leaves a dump line, which is
        // what deliver waits on, and each fails to decode.
        deliver(Bytes(64, 0));
        deliver(Bytes{0xAA, 0x55, 0x01});
        QCOMPARE(watch.linesStartingWith("handlePacketReceived: decode frame fail, ").size(), 2);
        QCOMPARE(recorder->all(), QStringList());
    }

    // ---- requests ----

    void requests_data()
    {
        // Each row gives a call on the service, the frames the bank must receive in order, and a
        // regular expression for watch.matching; an empty string skips the log check.
        QTest::addColumn<std::function<void()>>("call");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QString>("logLine");

        using Call = std::function<void()>;
        QTest::newRow("current event") << Call([] { service()->requestCellCurrentEvent(); })
                                       << QStringList{"20/04:"} << "requestCellCurrentEvent:0x0 0xAA 0x55 .*";
        QTest::newRow("cell details")
            << Call([] { service()->requestCellDetailInfo(); }) << QStringList{"30/00:"} << QString();
        // Position 4, amount 4, one byte each: "0404".
        QTest::newRow("ports 4 to 7") << Call([] { service()->requestInputOutputInfo(4, 4); })
                                      << QStringList{"31/00:0404"} << QString();
        QTest::newRow("device settings") << Call([] { service()->requestDeviceSettings(); })
                                         << QStringList{"12/01:", "12/02:", "12/03:"} << QString();
        QTest::newRow("live status") << Call([] { service()->requestCellRealtimeStatus(); })
                                     << QStringList{"20/01:", "20/02:", "20/03:"} << QString();
        QTest::newRow("port count") << Call([] { service()->requestPortCount(); }) << QStringList{"10/07:"}
                                    << "requestPortCount:.*";
        QTest::newRow("app title") << Call([] { service()->requestAppTitle(); })
                                   << QStringList{"10/11:", "10/21:"} << "requestAppTitle2:.*";
        // 40 is 0x28.
        QTest::newRow("brightness") << Call([] { service()->setBrighteness(40); }) << QStringList{"a1/02:28"}
                                    << "setBrighteness=40";
        // 300 is 0x012C, sent little-endian as "2c01".
        QTest::newRow("screen timeout") << Call([] { service()->setScreenTimeout(300); })
                                        << QStringList{"a1/03:2c01"} << "setScreenTimeout=300";
        // 256 does not fit the one-byte field, so nothing is sent and the refusal is logged.
        QTest::newRow("brightness out of range") << Call([] { service()->setBrighteness(256); })
                                                 << QStringList{} << "setBrighteness: invalid value=256";
        QTest::newRow("negative brightness") << Call([] { service()->setBrighteness(-1); }) << QStringList{}
                                             << "setBrighteness: invalid value=-1";
        // 65536 does not fit the two-byte field.
        QTest::newRow("timeout out of range") << Call([] { service()->setScreenTimeout(65536); })
                                              << QStringList{} << "setScreenTimeout: invalid value=65536";
        // A negative position is refused before any frame is built.
        QTest::newRow("negative port position")
            << Call([] { service()->requestInputOutputInfo(-1, 4); }) << QStringList{}
            << "requestInputOutputInfo: invalid position=-1, amount=4";
    }

    // Each request's frames as the device receives them; values a frame cannot carry are refused.
    void requests()
    {
        QFETCH(std::function<void()>, call);
        QFETCH(QStringList, frames);
        QFETCH(QString, logLine);

        call();
        // sentSinceLastLook waits for its marker, so refused calls compare equal to an empty list
        // without a separate wait.
        QCOMPARE(sentSinceLastLook(), frames);
        if (!logLine.isEmpty())
            QVERIFY2(!watch.matching(logLine).isEmpty(), qPrintable(watch.lines().join('\n')));
    }

    // ---- static information ----

    // The walk asks in its fixed order; once every answer is kept, a second walk asks nothing
    // and emits the same signals, the two-part texts joined again.
    void staticInfoWalkAndReplay()
    {
        // Sixteen subcommands in the order the walk sends them. Pairs 0x0F/0x2F and 0x12/0x22 each
        // join into one signal, which leaves 14 signals.
        const QList<int> walk = {0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0B,
                                 0x0C, 0x0D, 0x0E, 0x0F, 0x2F, 0x12, 0x22, 0x10};
        // Each answers "T" plus its subcommand in hex, so 0x0C answers "Tc".
        for (int subcommand : walk)
            bank->setHandler(0x10, uint8_t(subcommand),
                             answer(QByteArray("T") + QByteArray::number(subcommand, 16)));
        // The mask is numeric: 0x0305 is 773.
        bank->setHandler(0x10, 0x0E, answer(le(0x0305, 4)));
        // "充电宝" split inside its second character.
        const QByteArray chinese = QStringLiteral("充电宝").toUtf8();
        // Each of the three characters takes three UTF-8 bytes, so left(4) ends one byte into the
        // second. The other part carries the remaining five bytes plus three NULs, which the join
        // must drop.
        bank->setHandler(0x10, 0x12, answer(chinese.left(4)));
        bank->setHandler(0x10, 0x22, answer(chinese.mid(4) + QByteArray(3, '\0')));

        service()->requestStaticInfo();
        QTRY_COMPARE(recorder->all().size(), 14);
        QStringList asked;
        for (int subcommand : walk)
            asked << QStringLiteral("10/%1:").arg(subcommand, 2, 16, QChar('0'));
        QCOMPARE(describe(bank->requests()), asked);
        const QStringList live = recorder->all();
        // "Tf" from 0x0F joined with "T2f" from 0x2F.
        QVERIFY(live.contains("originManufacturer(TfT2f)"));
        QVERIFY(live.contains(QStringLiteral("batteryManufacturerCn(充电宝)")));
        QVERIFY(live.contains("supportProtocol(773)"));
        QVERIFY(live.contains("hardwareVersion(Tc)"));

        bank->clearRequests();
        recorder->clear();
        watch.restart();
        service()->requestStaticInfo();
        // No wait is needed: every signal comes from the cache before requestStaticInfo returns.
        QCOMPARE(recorder->all(), live); // emitted inside the call, in the same order
        QVERIFY(watch.lines().contains("handleStaticInfo: hardware version Tc"));
        // The replay logs each cached answer, tagged here with subcommand 0x0C.
        QVERIFY(!watch.linesStartingWith("requestStaticInfo(Cache[0xc]):0xAA").isEmpty());
        QCOMPARE(sentSinceLastLook(), QStringList());
    }

    void appTitleJoinedFromTwoParts()
    {
        // The second half arrives first, so joining must not depend on arrival order.
        reply(0x10, 0x21, " Bank");
        QCOMPARE(recorder->all(), QStringList());
        reply(0x10, 0x11, "Power");
        QCOMPARE(recorder->all(), QStringList());

        // Both halves are cached, so the title is emitted inside the call, with both halves logged
        // as cache hits and no frames sent.
        service()->requestAppTitle();
        QCOMPARE(recorder->all(), QStringList{"appTitle(Power Bank)"});
        QVERIFY(!watch.linesStartingWith("requestAppTitle1(Cache):").isEmpty());
        QVERIFY(!watch.linesStartingWith("requestAppTitle2(Cache):").isEmpty());
        QCOMPARE(sentSinceLastLook(), QStringList());
    }

    // On connection the battery information is asked for, then each cell's serial and
    // activation time in turn; a cell is reported once both have arrived, and later asks
    // replay every known cell without device traffic.
    void cellsOnConnection()
    {
        auto device = std::make_shared<SimulatedPowerBank>(kVendor, kProduct, "/dev/hidraw4");
        // Echoes the requested index byte, then "SN-" and the index, so cell 2 answers "SN-2".
        device->setHandler(0x10, 0x0A, [](const SimRequest& r) {
            return std::optional(
                bytes(char(r.payload.at(0)) + QByteArray("SN-") + QByteArray::number(r.payload.at(0))));
        });
        // Echoes the index, then a date whose last digit is index + 1.
        device->setHandler(0x20, 0x05, [](const SimRequest& r) {
            return std::optional(bytes(char(r.payload.at(0)) + QByteArray("2026-01-0") +
                                       QByteArray::number(r.payload.at(0) + 1)));
        });
        // The same reset as init, done by hand because this bank must not be the quiet one.
        bridge()->closeDevice();
        QCoreApplication::processEvents();
        SimulatedHid::reset();
        watch.restart();
        bank = device;
        SimulatedHid::plug(bank);
        QVERIFY(bridge()->openSupportedPowerBank());
        // This bank sets no battery handler of its own, yet it reports four cells (see the replay
        // below); the connection asks each of them.
        QTRY_VERIFY2(recorder->of("cellItemInfo").size() == 4, qPrintable(watch.lines().join('\n')));
        QCOMPARE(recorder->of("cellItemInfo"),
                 (QStringList{"cellItemInfo(0, SN-0, 2026-01-01)", "cellItemInfo(1, SN-1, 2026-01-02)",
                              "cellItemInfo(2, SN-2, 2026-01-03)", "cellItemInfo(3, SN-3, 2026-01-04)"}));
        // The connection's statistics poll goes out in the background, so it may come last.
        QTRY_VERIFY(describe(bank->requests()).contains("11/01:"));
        // The first two frames are skipped as the probe and the battery request.
        QStringList asked = describe(bank->requests()).mid(2); // after the probe and the battery request
        // The statistics poll runs in the background, so its position varies and it is left out.
        asked.removeAll("11/01:");
        // Cells are asked in order, each serial before its activation time.
        QCOMPARE(asked, (QStringList{"10/0a:00", "20/05:00", "10/0a:01", "20/05:01", "10/0a:02", "20/05:02",
                                     "10/0a:03", "20/05:03"}));

        bank->clearRequests();
        recorder->clear();
        // Battery and cells come from the cache inside the call, so the comparison needs no wait.
        service()->requestStaticCellInfo();
        QCOMPARE(recorder->all(),
                 (QStringList{"batteryInfo(4, 20000, 3850, 65, 500, 4200)",
                              "cellItemInfo(0, SN-0, 2026-01-01)", "cellItemInfo(1, SN-1, 2026-01-02)",
                              "cellItemInfo(2, SN-2, 2026-01-03)", "cellItemInfo(3, SN-3, 2026-01-04)"}));
        QCOMPARE(sentSinceLastLook(), QStringList());
    }

    void serialThenActivationTime()
    {
        // The serial for cell 2 alone emits nothing.
        reply(0x10, 0x0A,
              QByteArray("\x02"
                         "SN-2",
                         5));
        QCOMPARE(recorder->all(), QStringList());
        // The activation time completes cell 2, which is then emitted and logged.
        reply(0x20, 0x05,
              QByteArray("\x02"
                         "2026-02-01",
                         11));
        QCOMPARE(recorder->all(), QStringList{"cellItemInfo(2, SN-2, 2026-02-01)"});
        QVERIFY(watch.lines().contains("handleCellItemInfo: index=2, sn=SN-2, activateTs2026-02-01"));
    }

    // ---- live status cache ----

    void liveStatusLifetimes()
    {
        bank->setHandler(0x20, 0x01, answer("\x96")); // 150: reported as 100
        bank->setHandler(0x20, 0x02, answer("\x61"));
        bank->setHandler(0x20, 0x03, answer(le(132, 2)));
        // First fill: all three fields are asked of the device and cached.
        service()->requestCellRealtimeStatus();
        QTRY_COMPARE(recorder->all().size(), 3);
        QCOMPARE(recorder->all(), (QStringList{"soc(100)", "soh(97)", "cycleCount(132)"}));
        QCOMPARE(describe(bank->requests()), (QStringList{"20/01:", "20/02:", "20/03:"}));

        const struct {
            qint64 atMs;
            QStringList asked;
        } steps[] = {
            {1000, {}},
            {4999, {}},
            {5000, {"20/01:"}},
            {59999, {"20/01:"}}, // soc was stored again at 5000
            {65000, {"20/01:", "20/02:", "20/03:"}},
        };
        const qint64 start = clockMs;
        for (const auto& step : steps) {
            // The service's clock reads this on its next call.
            clockMs = start + step.atMs;
            bank->clearRequests();
            recorder->clear();
            watch.restart();
            service()->requestCellRealtimeStatus();
            QTRY_COMPARE(recorder->all().size(), 3);
            QStringList emitted = recorder->all(); // replays come at once, live replies later
            emitted.sort();
            // Sorted because replays are emitted inside the call and device answers later, so the
            // order varies with the mix.
            QCOMPARE(emitted, (QStringList{"cycleCount(132)", "soc(100)", "soh(97)"}));
            QCOMPARE(sentSinceLastLook(), step.asked);
            // The illegal value is kept as received, so a replay reports it again.
            QCOMPARE(watch.lines().count("handleCellRealtimeStatus: illegal soc 150"), 1);
        }
        // Put back so the clock does not stay moved forward after this case.
        clockMs = start;
    }

    // ---- against a whole device ----

    // Every request answered by a believable device: the identity texts (two-part texts and
    // a Chinese one split inside a character, joined), the battery and its cells, the ports.
    void wholeDevice()
    {
        // The simulated device gives believable answers to every request on the bank it is
        // attached to.
        SimulatedDevice device;
        auto whole = std::make_shared<SimulatedPowerBank>(kVendor, kProduct, "/dev/hidraw6");
        device.attach(*whole);
        // Reconnects by hand, as in init, so the connection talks to this device.
        bridge()->closeDevice();
        QCoreApplication::processEvents();
        SimulatedHid::reset();
        bank = whole;
        SimulatedHid::plug(bank);
        QVERIFY(bridge()->openSupportedPowerBank());
        QTRY_COMPARE(recorder->of("cellItemInfo").size(), 4);
        // The first cell's serial and activation time must be the device's own.
        QCOMPARE(recorder->of("cellItemInfo").constFirst(),
                 QString::fromStdString("cellItemInfo(0, " + device.state().cells[0].serial + ", " +
                                        device.state().cells[0].activated + ")"));

        recorder->clear();
        // Three requests queued back to back; their replies are handled in turn.
        service()->requestStaticInfo();
        service()->requestAppTitle();
        service()->requestPortCount();
        QTRY_COMPARE(recorder->of("appTitle").size(), 1);
        QTRY_COMPARE(recorder->of("portCount"), QStringList{"portCount(4)"});
        using Text = SimulatedDevice::Text;
        // Builds "signal(text)" from the device's text, so the expected values follow the device
        // and are not spelled out here.
        const auto expect = [&](const char* signal, Text text) {
            return QStringLiteral("%1(%2)").arg(signal, QString::fromStdString(device.text(text)));
        };
        // Battery model is the last subcommand of the walk, so once it arrives the earlier texts
        // are in too.
        QTRY_VERIFY(recorder->all().contains(expect("batteryModel", Text::BatteryModel)));
        const QStringList texts = recorder->all();
        QVERIFY(texts.contains(expect("brand", Text::Brand)));
        QVERIFY(texts.contains(expect("originManufacturer", Text::OriginManufacturer)));
        QVERIFY(texts.contains(expect("batteryManufacturerCn", Text::BatteryManufacturerCn)));
        QVERIFY(texts.contains(expect("appTitle", Text::AppTitle)));

        recorder->clear();
        // Positions 0 to 3.
        service()->requestInputOutputInfo(0, 4);
        QTRY_COMPARE(recorder->of("portInfo").size(), 4);
        const SimulatedDevice::Port port = device.state().ports[0];
        // Only the first port's temperature comes from the device state; its other fields are
        // fixed here.
        QCOMPARE(recorder->of("portInfo").constFirst(),
                 QStringLiteral("portInfo(0, 2, 1, 20000, 2250, %1, 33, 450)").arg(port.tempDeciC));
    }

    // Settings the device applies are read back changed; refused ones leave it as it was.
    void settingsWritesChangeTheDevice()
    {
        SimulatedDevice device;
        // Attached to the quiet bank from init, so writes are applied to and read back from the
        // device state.
        device.attach(*bank);
        service()->setBrighteness(40);
        service()->setScreenTimeout(300);
        // Acknowledgements arrive in the order the writes were sent.
        QTRY_COMPARE(recorder->all(),
                     (QStringList{"brightnessResult(true, true)", "screenTimeoutResult(true, true)"}));
        recorder->clear();
        service()->requestDeviceSettings();
        QTRY_COMPARE(recorder->all().size(), 3);
        // The first of the three signals is the device time, which is not checked here.
        QCOMPARE(recorder->all().mid(1), (QStringList{"brightness(40)", "screenTimeout(300)"}));

        device.update([](SimulatedDevice::State& s) {
            // Forced status bytes 2 and 1 give (false, false) and (true, false), matching the
            // acknowledgement rows in replies.
            s.forcedConfigStatus[0x02] = 2; // brightness: not supported
            s.forcedConfigStatus[0x03] = 1; // timeout: supported, not applied
        });
        recorder->clear();
        service()->setBrighteness(90);
        service()->setScreenTimeout(60);
        QTRY_COMPARE(recorder->all(),
                     (QStringList{"brightnessResult(false, false)", "screenTimeoutResult(true, false)"}));
        // Neither refused write changed the device, so it keeps 40 and 300.
        QCOMPARE(device.state().brightness, 40);
        QCOMPARE(device.state().screenTimeoutS, 300);
    }

    // ---- QML ----

    // QML gets the one service (not a second object of its own), receives every argument as a
    // number, 64-bit times included, and calls the requests with plain numbers.
    void qmlSeesTheServiceAndNumbers()
    {
        QQmlEngine engine;
        // Adds the resource path where the engine looks up imported modules.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // note() records each argument as "type:value". ask() requests ports 1 and 2 and a
        // brightness of 300, which is out of range.
        component.setData(R"(
            import QtQuick
            import Quorvantine
            QtObject {
                property QtObject service: HidServiceApi
                property var seen: []
                function note(values) { seen = seen.concat([values.map(v => typeof v + ":" + v).join(",")]) }
                function ask() { HidServiceApi.requestInputOutputInfo(1, 2); HidServiceApi.setBrighteness(300) }
                property Connections watcher: Connections {
                    target: HidServiceApi
                    function onCurrentTime(ts) { note([ts, new Date(ts * 1000).getUTCFullYear()]) }
                    function onPortInfo(index, status, type, voltageMv, currentMa, tempC, protocol, powerW) {
                        note([index, status, type, voltageMv, currentMa, tempC, protocol, powerW])
                    }
                    function onSupportProtocol(protocol) { note([protocol]) }
                    function onBrightnessResult(support, success) { note([support, success]) }
                }
            })",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        // QML's HidServiceApi must be the same object the C++ singleton returns.
        QCOMPARE(root->property("service").value<QObject*>(), service());

        // The time reaches QML as a number of seconds, and new Date(ts * 1000) turns it into a
        // year in JavaScript.
        reply(0x12, 0x01, le(1765000000, 8));
        reply(0x31, 0x00, portRecord(2, 0x23, 9000, 1000, -5, 3, 90));
        // 0x80000001 is 2147483649 and must reach QML as a positive number.
        reply(0x10, 0x0E, le(0x80000001u, 4));
        // Status 2 gives two boolean false values.
        reply(0xA1, 0x02, "\x02");
        QCOMPARE(
            root->property("seen").toStringList(),
            (QStringList{"number:1765000000,number:2025",
                         "number:2,number:2,number:3,number:9000,number:1000,number:-5,number:3,number:90",
                         "number:2147483649", "boolean:false,boolean:false"}));

        // Only the port request goes out, as bytes 01 02; the brightness of 300 is refused and
        // logged.
        QMetaObject::invokeMethod(root.get(), "ask");
        QTRY_COMPARE(describe(bank->requests()), QStringList{"31/00:0102"});
        QVERIFY(watch.lines().contains("setBrighteness: invalid value=300"));
    }

    // ---- connection ----

    // Losing the device empties every cache: the next device is asked, never answered from
    // what the previous one said.
    void disconnectionClearsEverything()
    {
        // Fills every kind of cache from the old bank: port count, title, soc, and cell 0 below.
        bank->setHandler(0x10, 0x07, answer("\x04"));
        bank->setHandler(0x10, 0x11, answer("Old"));
        bank->setHandler(0x10, 0x21, answer(" title"));
        bank->setHandler(0x20, 0x01, answer("\x20"));
        service()->requestPortCount();
        service()->requestAppTitle();
        service()->requestCellRealtimeStatus();
        QTRY_VERIFY(recorder->all().contains("soc(32)"));
        QTRY_VERIFY(recorder->all().contains("appTitle(Old title)"));
        // The explicit length keeps the leading zero index byte, which the literal alone would end
        // at.
        reply(0x10, 0x0A,
              QByteArray("\x00"
                         "SN-old",
                         7));
        reply(0x20, 0x05,
              QByteArray("\x00"
                         "2020-01-01",
                         11));

        SimulatedHid::unplug(bank);
        // The service logs this once the disconnection has emptied its caches.
        QTRY_VERIFY(watch.lines().contains("handleConnectedChanged:0, Clear Cache"));

        auto next = std::make_shared<SimulatedPowerBank>(kVendor, kProduct, "/dev/hidraw5");
        // The new bank has one cell with different texts, so anything replayed from the old bank
        // would show.
        next->setHandler(0x10, 0x06, answer(batteryRecord(1)));
        next->setHandler(0x10, 0x0A,
                         answer(QByteArray("\x00"
                                           "SN-new",
                                           7)));
        next->setHandler(0x20, 0x05,
                         answer(QByteArray("\x00"
                                           "2026-06-06",
                                           11)));
        recorder->clear();
        watch.restart();
        bank = next;
        SimulatedHid::plug(bank);
        QVERIFY(bridge()->openSupportedPowerBank());
        // Cell 0 must come from the new bank, not the old one.
        QTRY_COMPARE(recorder->of("cellItemInfo"), QStringList{"cellItemInfo(0, SN-new, 2026-06-06)"});
        QTRY_VERIFY(describe(bank->requests()).contains("11/01:"));
        bank->clearRequests();
        recorder->clear();

        service()->requestPortCount();
        service()->requestAppTitle();
        service()->requestCellRealtimeStatus();
        // Every request goes to the device; none is answered from cache.
        QTRY_COMPARE(describe(bank->requests()),
                     (QStringList{"10/07:", "10/11:", "10/21:", "20/01:", "20/02:", "20/03:"}));
        // No cache-hit line at all after the reconnect.
        QVERIFY(watch.matching(".*\\(Cache.*").isEmpty());
        QVERIFY(!recorder->all().contains("appTitle(Old title)"));
        QVERIFY(!recorder->all().contains("soc(32)"));
    }
};

// Runs the cases in a QCoreApplication, whose event loop the QTRY waits and queued report
// deliveries need.
QTEST_GUILESS_MAIN(TestHidServiceApi)

#include "tst_hidserviceapi.moc"
