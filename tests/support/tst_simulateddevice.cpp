// Product tests take the simulated device's answers as the truth about the protocol, so each
// answer is checked here byte for byte, through the hid_* calls the product uses.

#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "protocol/FrameCodec.h"

#include <QtTest>

#include <hidapi/hidapi.h>

#include <atomic>
#include <thread>

using namespace quorvantine::testing;
using quorvantine::protocol::decodeFrame;
using quorvantine::protocol::encodeFrame;
using Bytes = std::vector<uint8_t>;
using Log = SimulatedDevice::Log;
using Text = SimulatedDevice::Text;

// Checks that SimulatedDevice answers each request with exactly the expected payload bytes, using
// the same hid_open_path, hid_write and hid_read_timeout calls the product makes. init() plugs a
// fresh SimulatedPowerBank, attaches a SimulatedDevice to it and opens one handle. cleanup()
// closes that handle, requires that no misuse of the hid_* calls was recorded, and resets the
// simulated HID layer, so each row starts from the default device state. Tests change that state
// with update(), appendEvents(), setText() and the page drop and hold controls, then compare what
// ask() returns. The metatype declaration lets Log serve as a QTest column type.
Q_DECLARE_METATYPE(SimulatedDevice::Log)

namespace {

// The path plugged in init() and then opened there; the two must match or hid_open_path returns
// null and every row fails in init().
const std::string kPath = "sim-device";
// ask() returns this when the bank queued nothing. Its length is not a multiple of 16, so
// pageSeqs() turns it into {-1}, and any expected payload compares unequal to it without a read
// that would wait out its timeout.
const QByteArray kNoReply = "<no reply>";

QByteArray hex(const char* text)
{
    // Rows write long replies as adjacent string literals, one field per literal; the compiler
    // joins them into one hex string before this converts it.
    return QByteArray::fromHex(text);
}

QByteArray toQByteArray(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Little-endian read of size bytes starting at index at: bytes 34 12 with size 2 give 0x1234. At
// most 8 bytes fit in the result.
uint64_t le(const QByteArray& bytes, qsizetype at, int size)
{
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint64_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

// Each value keeps only its low byte through char(v), so callers split wider numbers themselves,
// as pageRequest() does.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Four-byte page request: log number, start low byte then high byte, record count. A start of 257
// is sent as 01 01.
QByteArray pageRequest(Log log, uint16_t start, uint8_t count)
{
    return bytes({int(log), start & 0xFF, start >> 8, count});
}

// Sequence numbers of the event records in a page reply; -1 for a record of another log or a
// reply that is not whole records.
QList<int> pageSeqs(const QByteArray& page, Log log)
{
    // Page records are 16 bytes each. A reply of any other length, including kNoReply, gives {-1}
    // so the comparison fails. An empty reply gives an empty list.
    if (page.size() % 16 != 0)
        return {-1};
    QList<int> seqs;
    for (qsizetype at = 0; at < page.size(); at += 16)
        seqs << ((uint8_t(page[at + 10]) >> 4) == uint8_t(log) ? int(le(page, at, 2)) : -1);
    return seqs;
}

} // namespace

// Fixture with one plugged bank, the device object that answers for it, and one open handle, all
// recreated by init() before every row.
class TestSimulatedDevice : public QObject
{
    Q_OBJECT

    std::shared_ptr<SimulatedPowerBank> bank;
    // attach() gives the bank its handlers. defaultDeviceHangsTogether() shows that the bank keeps
    // answering after this object is destroyed.
    std::unique_ptr<SimulatedDevice> device;
    // Opened in init() and closed in cleanup(). It is set back to null so that closing never
    // happens twice.
    hid_device* dev = nullptr;

    // Writes a request; the bank answers while hid_write runs, so silence is known at once.
    bool send(uint8_t command, uint8_t subcommand, const QByteArray& payload = {})
    {
        // The bank queues its reply during hid_write, so comparing queue lengths before and after
        // the write shows at once whether an answer came. A request that is dropped, held or
        // ignored leaves the count unchanged and returns false. A short or failed write also
        // returns false.
        const size_t before = bank->pendingReports();
        const auto frame = encodeFrame(command, subcommand, reinterpret_cast<const uint8_t*>(payload.data()),
                                       size_t(payload.size()));
        if (hid_write(dev, frame->data.get(), frame->length) != int(frame->length))
            return false;
        return bank->pendingReports() > before;
    }

    // The next reply's payload; a frame error or an unexpected command fails the test.
    QByteArray next(uint8_t command, uint8_t subcommand)
    {
        // Replies are always full 64-byte input reports, so any other length counts as no reply.
        // The 2 s timeout keeps a missing reply from stalling the run.
        uint8_t report[64] = {};
        if (hid_read_timeout(dev, report, sizeof report, 2000) != int(sizeof report)) {
            QTest::qFail("no reply to read", __FILE__, __LINE__);
            return {};
        }
        const auto reply = decodeFrame(report, sizeof report);
        // The decoded frame carries the command at index 1, the subcommand at 2, the payload
        // length at 3 and the payload from 4. The error is checked first, so those bytes are only
        // read after a successful decode.
        if (!reply->error.isNull() || reply->data[1] != command || reply->data[2] != subcommand) {
            QTest::qFail(qPrintable("bad reply: " + reply->error), __FILE__, __LINE__);
            return {};
        }
        return QByteArray(reinterpret_cast<const char*>(reply->data.get() + 4), reply->data[3]);
    }

    // Skips the read when send() saw no reply, so silence costs no timeout and shows up as
    // kNoReply.
    QByteArray ask(uint8_t command, uint8_t subcommand, const QByteArray& payload = {})
    {
        if (!send(command, subcommand, payload))
            return kNoReply;
        return next(command, subcommand);
    }

    // Text replies may carry trailing zero bytes. Every one of them is removed, so "H1.2" followed
    // by two zeros compares as "H1.2".
    QByteArray text(uint8_t subcommand)
    {
        QByteArray part = ask(0x10, subcommand);
        while (part.endsWith('\0'))
            part.chop(1);
        return part;
    }

private slots:
    // Resetting first keeps devices, handles and recorded violations from an earlier row out of
    // this one.
    void init()
    {
        SimulatedHid::reset();
        bank = SimulatedHid::plug(0x1209, 0x0001, kPath);
        device = std::make_unique<SimulatedDevice>();
        device->attach(*bank);
        dev = hid_open_path(kPath.c_str());
        // A failure here stops the row before its test body runs.
        QVERIFY(dev);
    }

    void cleanup()
    {
        if (dev)
            hid_close(dev);
        dev = nullptr;
        // Every row therefore also checks that it used the hid_* calls correctly.
        QVERIFY(SimulatedHid::violations().empty());
        device.reset();
        bank.reset();
        SimulatedHid::reset();
    }

    // first is the subcommand of the text, or of its first part. second is the subcommand of its
    // second part, for texts too long for one reply. changed is written through setText() and then
    // read back.
    void texts_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second"); // 0: a single-part text
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("changed");
        QTest::newRow("brand") << 0x01 << 0 << "Quorvantine"
                               << "Quorvantine Pro";
        QTest::newRow("factory") << 0x02 << 0 << "Tavrel Works"
                                 << "Tavrel Works II";
        QTest::newRow("battery manufacturer") << 0x03 << 0 << "Tavrel Cell Technology"
                                              << "Other Cells";
        QTest::newRow("product sn") << 0x04 << 0 << "QV20K4C260318A0417"
                                    << "QV20K4C260318A0418";
        QTest::newRow("battery type") << 0x05 << 0 << "Li-ion"
                                      << "Li-Po";
        QTest::newRow("production date") << 0x08 << 0 << "2026-03-18"
                                         << "2026-04-01";
        QTest::newRow("model") << 0x09 << 0 << "QV-PB20K"
                               << "QV-PB10K";
        QTest::newRow("product name") << 0x0B << 0 << "Quorvantine 20K Power Bank"
                                      << "Other Bank";
        QTest::newRow("hardware version") << 0x0C << 0 << "H1.2"
                                          << "H1.3";
        QTest::newRow("software version") << 0x0D << 0 << "V1.0.8"
                                          << "V1.1.0";
        QTest::newRow("battery model") << 0x10 << 0 << "TC-21700-50"
                                       << "TC-18650-35";
        QTest::newRow("origin manufacturer")
            << 0x0F << 0x2F << "Tavrel Works Precision Electronics Manufacturing Company Limited"
            << "Tavrel Works";
        QTest::newRow("app title") << 0x11 << 0x21
                                   << "Quorvantine Power Bank Companion for Desktop and Laptop Computers"
                                   << "Quorvantine";
        QTest::newRow("battery manufacturer, Chinese") << 0x12 << 0x22 << "塔夫雷尔新能源电池科技有限公司"
                                                       << "塔夫雷尔电池";
    }

    void texts()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QString, expected);
        QFETCH(QString, changed);

        // The raw bytes of both parts are joined before UTF-8 decoding, because a part may end
        // inside a multi-byte character.
        const QByteArray head = text(uint8_t(first));
        const QByteArray tail = second ? text(uint8_t(second)) : QByteArray();
        QCOMPARE(QString::fromUtf8(head + tail), expected);
        // The device object returns the whole text, whatever the split.
        QCOMPARE(device->text(Text(first)), expected.toStdString());
        if (second) {
            QVERIFY(!head.isEmpty() && !tail.isEmpty());
            // Neither part may exceed 48 bytes, and both must carry something.
            QVERIFY(head.size() <= 48 && tail.size() <= 48);
            // English texts are split because they need it; the Chinese one mid-character,
            // so only joining the raw bytes gives the text back.
            const bool ascii = expected.toLatin1() == expected.toUtf8();
            if (ascii)
                QVERIFY(expected.size() > 48);
            else
                QVERIFY(QString::fromUtf8(head).toUtf8() != head);
        }

        // The last argument is where a two-part text is cut. After the write, the first part must
        // hold exactly 5 bytes and the second part the rest.
        device->setText(Text(first), changed.toStdString(), 5);
        const QByteArray newHead = text(uint8_t(first));
        const QByteArray newTail = second ? text(uint8_t(second)) : QByteArray();
        QCOMPARE(QString::fromUtf8(newHead + newTail), changed);
        if (second)
            QCOMPARE(newHead.size(), 5);
    }

    // Reads the default device from several angles and checks that the answers agree: port count
    // against port records, cell count against cell records and per-cell texts, counters against
    // event pages, and the clock against the host clock.
    void defaultDeviceHangsTogether()
    {
        QCOMPARE(ask(0x10, 0x06), toQByteArray(SimulatedPowerBank::defaultBatteryInfo()));
        // Four cells in the default battery info. Every count below depends on that default.
        const int cells = 4;

        QCOMPARE(ask(0x10, 0x07), hex("04"));
        // Position 0, amount 4. Each port record is 12 bytes.
        const QByteArray ports = ask(0x31, 0x00, hex("0004"));
        QCOMPARE(ports.size(), 4 * 12);
        QList<int> types;
        for (int i = 0; i < 4; ++i)
            types << (ports[i * 12 + 1] & 0x0F);
        QCOMPARE(types, (QList<int>{1, 1, 2, 3}));
        // The first USB-C port delivers 20 V over a protocol; the second is idle.
        QCOMPARE(uint8_t(ports[1]) >> 4, 2);
        QCOMPARE(le(ports, 2, 2), uint64_t(20000));
        QVERIFY(ports[8] != 0);
        QCOMPARE(uint8_t(ports[12 + 1]) >> 4, 0);

        const QByteArray cellRecords = ask(0x30, 0x00);
        // One 8-byte record for the pack sensor (index 0) plus one per cell, so four cells give 40
        // bytes.
        QCOMPARE(cellRecords.size(), (cells + 1) * 8);
        QSet<QByteArray> serials;
        for (int i = 0; i <= cells; ++i) {
            QCOMPARE(int(cellRecords[i * 8]), i);
            QVERIFY(le(cellRecords, i * 8 + 1, 2) > 3000); // a cell voltage, in mV
            if (i == 0)
                continue;
            // Texts are asked for by cell, counted from 0; cell records count the pack sensor first.
            const QByteArray serial = ask(0x10, 0x0A, QByteArray(1, char(i - 1)));
            const QByteArray activated = ask(0x20, 0x05, QByteArray(1, char(i - 1)));
            QVERIFY(serial.size() > 1 && activated.size() > 1);
            QCOMPARE(int(serial[0]), i - 1);
            QCOMPARE(int(activated[0]), i - 1);
            serials << serial.mid(1);
        }
        // The set drops duplicates, so this requires four distinct serials.
        QCOMPARE(serials.size(), cells);

        QCOMPARE(ask(0x20, 0x01), hex("4c"));   // 76 %
        QCOMPARE(ask(0x20, 0x02), hex("61"));   // 97 %
        QCOMPARE(ask(0x20, 0x03), hex("8400")); // 132 cycles
        QCOMPARE(ask(0x12, 0x02), hex("50"));   // 80 %
        QCOMPARE(ask(0x12, 0x03), hex("1e00")); // 30 s
        // The supported-protocol mask is a 4-byte value.
        QVERIFY(ask(0x10, 0x0E).size() == 4);

        // The clock starts at host time, and the history lies before it.
        const QByteArray clock = ask(0x12, 0x01);
        // Bytes 0 to 7 hold seconds since the epoch, little-endian. The device clock may lag the
        // host by up to an hour, but never run ahead.
        const uint64_t deviceTime = le(clock, 0, 8);
        const auto hostTime = uint64_t(QDateTime::currentSecsSinceEpoch());
        QVERIFY(deviceTime <= hostTime && hostTime - deviceTime < 3600);
        // Abnormal log number 1, activity log number 1, abnormal count 6, activity count 40 (28
        // 00). This is the same layout the statistics lambda in eventLogs() reads.
        QCOMPARE(ask(0x11, 0x01).left(6), hex("010106002800"));
        const QByteArray newest = ask(0x11, 0x02, pageRequest(Log::Activity, 0, 1));
        QCOMPARE(newest.size(), 16);
        // Bytes 2 to 9 of a record hold its time.
        QVERIFY(le(newest, 2, 8) < deviceTime);
        const QByteArray current = ask(0x20, 0x04);
        QCOMPARE(current.size(), 16);
        QCOMPARE(uint8_t(current[10]) >> 4, 0); // an activity, nothing wrong

        // The handlers share the state: the bank keeps answering once the device object is gone.
        device.reset();
        // The bank still answers through the handlers that attach() installed.
        QCOMPARE(ask(0x20, 0x01), hex("4c"));
    }

    void recordLayouts_data()
    {
        // Each row's reply follows from the state set in recordLayouts(), with multi-byte values
        // low byte first. For battery info, 3 comes first, then 26800 as four bytes (b0 68 00 00)
        // and 3700 as four bytes (74 0e 00 00). After those come 100, 800 and 4350 as two bytes
        // each.
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("subcommand");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        // Against the state set in recordLayouts(): every multi-byte value has distinct bytes.
        QTest::newRow("battery info") << 0x10 << 0x06 << QByteArray()
                                      << hex("03"
                                             "b0680000"
                                             "740e0000"
                                             "6400"
                                             "2003"
                                             "fe10");
        // Two ports in the state below.
        QTest::newRow("port count") << 0x10 << 0x07 << QByteArray() << hex("02");
        QTest::newRow("first cell serial") << 0x10 << 0x0A << hex("00") << hex("00") + "S1";
        QTest::newRow("second cell serial") << 0x10 << 0x0A << hex("01") << hex("01") + "S2";
        // Only two cells exist, so the reply is the echoed index alone.
        QTest::newRow("no third cell") << 0x10 << 0x0A << hex("02") << hex("02");
        QTest::newRow("protocol mask") << 0x10 << 0x0E << QByteArray() << hex("d4c3b2a1");
        // Log numbers 7 and 3, counts 1 and 40. Activity keeps its default records and only its
        // number changes. Then the six extremes, each as two signed bytes: 468, -52, 4198, 3012,
        // 3000, 4650, with -52 sent as cc ff.
        QTest::newRow("event statistics") << 0x11 << 0x01 << QByteArray()
                                          << hex("07"
                                                 "03"
                                                 "0100"
                                                 "2800"
                                                 "d401"
                                                 "ccff"
                                                 "6610"
                                                 "c40b"
                                                 "b80b"
                                                 "2a12");
        // Asks for one record from the start of log 1. The answer is the single abnormal record
        // set below, so log 1 is the abnormal log. Byte 10 packs the record's third field into its
        // low nibble and its fourth field into its high nibble: 2 and 1 give 0x12. The record's
        // last value, 300, comes last as 2c 01.
        QTest::newRow("event page") << 0x11 << 0x02 << hex("01000001")
                                    << hex("efbe"
                                           "0807060504030201"
                                           "12"
                                           "00"
                                           "03"
                                           "00"
                                           "2c01");
        QTest::newRow("device time") << 0x12 << 0x01 << QByteArray() << hex("0102030405060708");
        QTest::newRow("brightness") << 0x12 << 0x02 << QByteArray() << hex("2a");
        // 900 s is 0x0384, sent as 84 03.
        QTest::newRow("screen timeout") << 0x12 << 0x03 << QByteArray() << hex("8403");
        QTest::newRow("soc") << 0x20 << 0x01 << QByteArray() << hex("4d");
        QTest::newRow("soh") << 0x20 << 0x02 << QByteArray() << hex("5e");
        QTest::newRow("cycles") << 0x20 << 0x03 << QByteArray() << hex("0302");
        QTest::newRow("current event") << 0x20 << 0x04 << QByteArray()
                                       << hex("3412"
                                              "c2b1a06900000000"
                                              "13"
                                              "00"
                                              "04"
                                              "00"
                                              "feff");
        QTest::newRow("first cell activation") << 0x20 << 0x05 << hex("00") << hex("00") + "2026-03-18";
        QTest::newRow("second cell activation, empty") << 0x20 << 0x05 << hex("01") << hex("01");
        // Three 8-byte records: the pack sensor, then one per cell. Each holds an index, voltage,
        // then two signed values and a zero byte. 3861, 7450 and 298 give 15 0f, 1a 1d and 2a 01,
        // and -35 gives dd ff.
        QTest::newRow("cells") << 0x30 << 0x00 << QByteArray()
                               << hex("00"
                                      "150f"
                                      "1a1d"
                                      "2a01"
                                      "00"
                                      "01"
                                      "160f"
                                      "4407"
                                      "ddff"
                                      "00"
                                      "02"
                                      "740e"
                                      "0000"
                                      "0000"
                                      "00");
        // Position 5, amount 1 selects the port whose own index field is 5, although it is first
        // in the list. Byte 1 packs the second and third fields as 0x21. Then come 20000, 2250 and
        // -15 as two bytes each, 33 as one byte, 450 as two bytes, and a trailing zero.
        QTest::newRow("port") << 0x31 << 0x00 << hex("0501")
                              << hex("05"
                                     "21"
                                     "204e"
                                     "ca08"
                                     "f1ff"
                                     "21"
                                     "c201"
                                     "00");
    }

    void recordLayouts()
    {
        QFETCH(int, command);
        QFETCH(int, subcommand);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        // Overwrites every field the rows read, so no default value leaks into a reply.
        device->update([](SimulatedDevice::State& s) {
            s.battery = {3, 26800, 3700, 100, 800, 4350};
            s.ports = {{5, 2, 1, 20000, 2250, -15, 33, 450}, {6, 1, 4, 230, 500, 250, 0, 1150}};
            s.supportedProtocols = 0xA1B2C3D4;
            s.activity.number = 3;
            s.abnormal.number = 7;
            s.abnormal.records = {{0xBEEF, 0x0102030405060708, 2, 1, 3, 300}};
            s.extremes = {468, -52, 4198, 3012, 3000, 4650};
            s.deviceTime = 0x0807060504030201;
            s.brightness = 42;
            s.screenTimeoutS = 900;
            s.soc = 77;
            s.soh = 94;
            s.cycles = 0x0203;
            s.currentEvent = {0x1234, 0x69A0B1C2, 3, 1, 4, -2};
            s.pack = {3861, 7450, 298, {}, {}};
            s.cells = {{3862, 1860, -35, "S1", "2026-03-18"}, {3700, 0, 0, "S2", ""}};
        });
        QCOMPARE(ask(uint8_t(command), uint8_t(subcommand), request), reply);
    }

    void portSelection_data()
    {
        // position is matched against the port indexes 0 to 5. One reply never carries more than
        // four records, and a range past the end is cut short or left empty.
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("amount");
        QTest::addColumn<QList<int>>("indexes");
        // Six ports, 0..5: the four default ones and two more.
        QTest::newRow("first two") << 0 << 2 << QList<int>{0, 1};
        QTest::newRow("middle") << 1 << 2 << QList<int>{1, 2};
        QTest::newRow("runs past the end") << 3 << 6 << QList<int>{3, 4, 5};
        QTest::newRow("at most four") << 0 << 6 << QList<int>{0, 1, 2, 3};
        QTest::newRow("none there") << 6 << 1 << QList<int>{};
        QTest::newRow("amount 0") << 0 << 0 << QList<int>{};
    }

    void portSelection()
    {
        QFETCH(int, position);
        QFETCH(int, amount);
        QFETCH(QList<int>, indexes);
        device->update([](SimulatedDevice::State& s) {
            s.ports.push_back({4, 2, 1, 9000, 2000, 300, 33, 180});
            s.ports.push_back({5, 0, 4, 0, 0, 250, 0, 0});
        });
        // Two added to the default four.
        QCOMPARE(ask(0x10, 0x07), hex("06"));
        const QByteArray reply = ask(0x31, 0x00, bytes({position, amount}));
        // Each 12-byte record starts with its port index, which is collected here.
        QCOMPARE(reply.size() % 12, 0);
        QList<int> found;
        for (qsizetype at = 0; at < reply.size(); at += 12)
            found << int(reply[at]);
        QCOMPARE(found, indexes);
    }

    void eventPages_data()
    {
        QTest::addColumn<Log>("log");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("seqs");
        // 300 activity records (seq 1..300) and the 6 default abnormal ones; start 0 is the newest.
        QTest::newRow("newest three") << Log::Activity << 0 << 3 << QList<int>{300, 299, 298};
        QTest::newRow("start above 255") << Log::Activity << 257 << 2 << QList<int>{43, 42};
        QTest::newRow("short at the end") << Log::Activity << 298 << 3 << QList<int>{2, 1};
        QTest::newRow("start at the count") << Log::Activity << 300 << 1 << QList<int>{};
        QTest::newRow("at most three") << Log::Activity << 0 << 5 << QList<int>{300, 299, 298};
        QTest::newRow("count 0") << Log::Activity << 0 << 0 << QList<int>{};
        QTest::newRow("abnormal newest") << Log::Abnormal << 0 << 3 << QList<int>{6, 5, 4};
        QTest::newRow("abnormal oldest") << Log::Abnormal << 5 << 3 << QList<int>{1};
    }

    void eventPages()
    {
        QFETCH(Log, log);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(QList<int>, seqs);
        device->appendEvents(Log::Activity, 260);
        const QByteArray page = ask(0x11, 0x02, pageRequest(log, uint16_t(start), uint8_t(count)));
        QCOMPARE(pageSeqs(page, log), seqs);
        // Records arrive newest first, and each record's time must be strictly below the one
        // before it.
        for (qsizetype at = 16; at < page.size(); at += 16)
            QVERIFY(le(page, at + 2, 8) < le(page, at - 16 + 2, 8)); // newest first by time too
    }

    void eventLogs_data()
    {
        QTest::addColumn<Log>("log");
        QTest::addColumn<int>("initial");
        // initial is the default record count of each log, which the statistics also report.
        QTest::newRow("activity") << Log::Activity << 40;
        QTest::newRow("abnormal") << Log::Abnormal << 6;
    }

    // Growth, rotation, sequence wrap and a new log, seen through the statistics and the pages.
    void eventLogs()
    {
        QFETCH(Log, log);
        QFETCH(int, initial);
        const Log other = log == Log::Activity ? Log::Abnormal : Log::Activity;
        const int otherCount = other == Log::Activity ? 40 : 6;
        // Statistics: [0] abnormal log number, [1] activity, [2..3] abnormal count, [4..5] activity.
        auto statistics = [&](Log which) {
            const QByteArray s = ask(0x11, 0x01);
            if (s.size() != 18)
                return std::pair<int, int>(-1, -1);
            const int at = which == Log::Abnormal ? 0 : 1;
            return std::pair<int, int>(uint8_t(s[at]), int(le(s, 2 + 2 * at, 2)));
        };
        auto page = [&](int start, int count) {
            return pageSeqs(ask(0x11, 0x02, pageRequest(log, uint16_t(start), uint8_t(count))), log);
        };

        // Capacity initial + 2. For activity that is 42, and appending 5 to 40 records gives 45.
        // Sequences 1 to 3 drop out, the count stays 42 and the newest record is 45.
        device->update([&](SimulatedDevice::State& s) {
            (log == Log::Activity ? s.activity : s.abnormal).capacity = size_t(initial + 2);
        });
        device->appendEvents(log, 5); // three over capacity: seq 1..3 go
        QCOMPARE(statistics(log), std::make_pair(1, initial + 2));
        QCOMPARE(statistics(other), std::make_pair(1, otherCount));
        QCOMPARE(page(0, 2), (QList<int>{initial + 5, initial + 4}));
        // The kept records fill positions 0 to initial + 1. Starting at the last position returns
        // only the oldest kept record, sequence 4.
        QCOMPARE(page(initial + 1, 3), QList<int>{4});

        device->update([&](SimulatedDevice::State& s) {
            (log == Log::Activity ? s.activity : s.abnormal).nextSeq = 65535;
        });
        // The sequence is 16 bits, so the record after 65535 is numbered 0.
        QCOMPARE(int(device->appendEvent(log, {0, 2000000000, 1, 1, 2, 0}).seq), 65535);
        const SimulatedDevice::EventRecord wrapped = device->appendEvent(log, {0, 2000000060, 1, 1, 3, 0});
        QCOMPARE(int(wrapped.seq), 0);
        QCOMPARE(wrapped.type, uint8_t(log)); // the log decides the type, not the caller
        // Order follows insertion, not sequence value: 0 comes before 65535. The count stays at
        // capacity because each append pushes out the oldest record.
        QCOMPARE(page(0, 3), (QList<int>{0, 65535, initial + 5}));
        QCOMPARE(statistics(log).second, initial + 2);

        // Starting a new log changes only this log's number and empties it. The next append starts
        // again at sequence 1. The other log is untouched.
        device->startNewLog(log, 9);
        QCOMPARE(statistics(log), std::make_pair(9, 0));
        QCOMPARE(statistics(other), std::make_pair(1, otherCount));
        QCOMPARE(page(0, 3), QList<int>{});
        device->appendEvents(log, 1);
        QCOMPARE(page(0, 3), QList<int>{1});
    }

    void droppedPagesAreNeverAnswered()
    {
        // The next two page requests are swallowed. Other commands are unaffected and are not
        // counted against the two.
        device->dropNextPages(2);
        QVERIFY(!send(0x11, 0x02, pageRequest(Log::Activity, 0, 3)));
        QCOMPARE(ask(0x20, 0x01), hex("4c")); // only pages are lost
        QVERIFY(!send(0x11, 0x02, pageRequest(Log::Abnormal, 0, 3)));
        // The third page request is answered normally from the default 40 records.
        QCOMPARE(pageSeqs(ask(0x11, 0x02, pageRequest(Log::Activity, 0, 3)), Log::Activity),
                 (QList<int>{40, 39, 38}));
        // Dropped requests are not held, so there is nothing to release.
        QCOMPARE(device->releaseHeldPages(), size_t(0));
    }

    void heldPagesComeLate()
    {
        // Held behind the next page reply, as a late answer overtaken by a retry would arrive.
        device->holdNextPages(1);
        QVERIFY(!send(0x11, 0x02, pageRequest(Log::Activity, 0, 3)));
        QVERIFY(send(0x11, 0x02, pageRequest(Log::Activity, 3, 3)));
        // The held reply is queued together with the new one, ahead of it, so the older page is
        // read first.
        QCOMPARE(bank->pendingReports(), size_t(2));
        QCOMPARE(pageSeqs(next(0x11, 0x02), Log::Activity), (QList<int>{40, 39, 38}));
        QCOMPARE(pageSeqs(next(0x11, 0x02), Log::Activity), (QList<int>{37, 36, 35}));

        // Or held until the test lets them go.
        device->holdNextPages(2);
        QVERIFY(!send(0x11, 0x02, pageRequest(Log::Abnormal, 0, 2)));
        QVERIFY(!send(0x11, 0x02, pageRequest(Log::Activity, 6, 1)));
        QCOMPARE(ask(0x20, 0x02), hex("61")); // other requests go straight through
        QCOMPARE(device->releaseHeldPages(), size_t(2));
        QCOMPARE(pageSeqs(next(0x11, 0x02), Log::Abnormal), (QList<int>{6, 5}));
        QCOMPARE(pageSeqs(next(0x11, 0x02), Log::Activity), QList<int>{34});
        QCOMPARE(device->releaseHeldPages(), size_t(0));
        QCOMPARE(bank->pendingReports(), size_t(0));
    }

    void configWrites_data()
    {
        // status 0 means applied, 1 failed, 2 unsupported. A forced status is returned whatever
        // the payload, and only status 0 changes what is read back. The time must be exactly 8
        // bytes, brightness 0 to 100, and the screen timeout exactly 2 bytes.
        QTest::addColumn<int>("subcommand");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("forced"); // -1: the device decides
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("readBack"); // 0x12 with the same subcommand, afterwards
        // Before: time 0x11..18 bytes, brightness 80, screen timeout 30 s.
        QTest::newRow("time") << 1 << hex("c2b1a06900000000") << -1 << 0 << hex("c2b1a06900000000");
        QTest::newRow("time, short") << 1 << hex("c2b1a069") << -1 << 1 << hex("1112131415161718");
        QTest::newRow("time, unsupported")
            << 1 << hex("c2b1a06900000000") << 2 << 2 << hex("1112131415161718");
        QTest::newRow("brightness 0") << 2 << hex("00") << -1 << 0 << hex("00");
        QTest::newRow("brightness 100") << 2 << hex("64") << -1 << 0 << hex("64");
        QTest::newRow("brightness 101") << 2 << hex("65") << -1 << 1 << hex("50");
        QTest::newRow("brightness, failed") << 2 << hex("37") << 1 << 1 << hex("50");
        QTest::newRow("brightness, unsupported") << 2 << hex("37") << 2 << 2 << hex("50");
        QTest::newRow("brightness, forced applied") << 2 << hex("37") << 0 << 0 << hex("37");
        QTest::newRow("screen timeout") << 3 << hex("5802") << -1 << 0 << hex("5802");
        QTest::newRow("screen timeout, long") << 3 << hex("580200") << -1 << 1 << hex("1e00");
        QTest::newRow("screen timeout, failed") << 3 << hex("5802") << 1 << 1 << hex("1e00");
    }

    void configWrites()
    {
        QFETCH(int, subcommand);
        QFETCH(QByteArray, request);
        QFETCH(int, forced);
        QFETCH(int, status);
        QFETCH(QByteArray, readBack);
        device->update([&](SimulatedDevice::State& s) {
            // A time whose bytes read back as 11 to 18 shows whether a time write took effect.
            s.deviceTime = 0x1817161514131211;
            if (forced >= 0)
                s.forcedConfigStatus[uint8_t(subcommand)] = uint8_t(forced);
        });
        // Writes use command 0xA1 with the subcommand of the matching read, and are answered with
        // a single status byte.
        QCOMPARE(ask(0xA1, uint8_t(subcommand), request), QByteArray(1, char(status)));
        QCOMPARE(ask(0x12, uint8_t(subcommand)), readBack);
    }

    void malformedRequestsGetNoReply_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("subcommand");
        QTest::addColumn<QByteArray>("request");
        // An index missing or too long, a page request one byte short, a log number that names no
        // log, and a port request without an amount.
        QTest::newRow("cell serial without index") << 0x10 << 0x0A << QByteArray();
        QTest::newRow("activation with two bytes") << 0x20 << 0x05 << hex("0100");
        QTest::newRow("page request short") << 0x11 << 0x02 << hex("000003");
        QTest::newRow("page of an unknown log") << 0x11 << 0x02 << hex("02000003");
        QTest::newRow("ports without amount") << 0x31 << 0x00 << hex("00");
    }

    void malformedRequestsGetNoReply()
    {
        QFETCH(int, command);
        QFETCH(int, subcommand);
        QFETCH(QByteArray, request);
        QVERIFY(!send(uint8_t(command), uint8_t(subcommand), request));
        // The bank decoded the frame and recorded it, so the silence comes from the device's
        // handler and not from a broken frame.
        QCOMPARE(bank->requests().size(), size_t(1)); // it arrived and was ignored
    }

    // The product asks from its I/O thread while a test changes the device from its own.
    void stateChangesWhileAnswering()
    {
        device->update([](SimulatedDevice::State& s) { s.brightness = 20; });
        std::atomic<bool> stop{false};
        std::thread changer([&] {
            for (int i = 0; !stop; ++i) {
                device->update([i](SimulatedDevice::State& s) { s.brightness = i % 2 ? 10 : 20; });
                device->appendEvents(Log::Activity, 1);
            }
        });
        // Stops and joins the changer on every exit, including an early return from a failed
        // QVERIFY. A std::thread still joinable when destroyed would end the process.
        const auto joinChanger = qScopeGuard([&] {
            stop = true;
            changer.join();
        });
        for (int i = 0; i < 200; ++i) {
            const QByteArray brightness = ask(0x12, 0x02);
            QVERIFY(brightness == hex("0a") || brightness == hex("14"));
            const QList<int> seqs =
                pageSeqs(ask(0x11, 0x02, pageRequest(Log::Activity, 0, 3)), Log::Activity);
            QCOMPARE(seqs.size(), 3);
            // Three consecutive sequences show that the page was built from one state, not split
            // across an append.
            QCOMPARE(seqs[1], seqs[0] - 1); // one consistent snapshot per page
            QCOMPARE(seqs[2], seqs[0] - 2);
        }
    }
};

// Creates a QCoreApplication-based main that runs every private slot, with init() and cleanup()
// around each row.
QTEST_GUILESS_MAIN(TestSimulatedDevice)
#include "tst_simulateddevice.moc"
