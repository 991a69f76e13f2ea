// The simulated power bank must speak the product's protocol and report misuse faithfully,
// or every test built on it proves nothing. The product's codec is the independent check here.

#include "SimulatedPowerBank.h"
#include "common/crc16.h"
#include "protocol/FrameCodec.h"
#include "protocol/TeaCipher.h"

#include <QtTest>

#include <hidapi/hidapi.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>

using namespace quorvantine::testing;
using quorvantine::common::crc16;
using quorvantine::protocol::decodeFrame;
using quorvantine::protocol::encodeFrame;
using quorvantine::protocol::FrameResult;
using Bytes = std::vector<uint8_t>;

// Checks the simulated HID layer and SimulatedPowerBank from the host side, using the product's
// encodeFrame and decodeFrame as an independent check. Reports are either encoded by the product
// or built by hand with crc16 and comp_tea_encrypt, so that exactly one part of them is wrong;
// they are written through hid_write and the replies read back. Each row starts from
// SimulatedHid::reset() with one bank plugged at kPath. Tests then turn on the bank's fault
// switches: reply corruption, delay, failing reads or writes, open failure, unplug and replug.
// They check return values, hid_error texts, the bank's counters of requests, rejected writes and
// pending reports, and the misuse that SimulatedHid records.
Q_DECLARE_METATYPE(SimulatedPowerBank::Corruption)

namespace {

constexpr uint16_t kVendor = 0x1209;
constexpr uint16_t kProduct = 0x0001;
const std::string kPath = "sim-0";

// Key for reports sent to the device. kDeviceKey serves the other direction, and the DeviceKey
// fault uses it for a report sent to the device.
const uint8_t kHostKey[16] = {0x6b, 0x2f, 0x0e, 0x9a, 0xd4, 0x17, 0x3c, 0x58,
                              0xb1, 0xe7, 0xa2, 0x40, 0x9f, 0xd3, 0x6c, 0x15};
const uint8_t kDeviceKey[16] = {0xe0, 0x5a, 0x93, 0xc7, 0x18, 0x2b, 0xf6, 0x4d,
                                0x7a, 0xc9, 0x31, 0x5e, 0x20, 0xb8, 0xd4, 0xf1};

Bytes encode(uint8_t command, uint8_t subcommand, const Bytes& payload = {})
{
    // Copies the product's encoded report into a vector of exactly length bytes.
    const auto result = encodeFrame(command, subcommand, payload.data(), payload.size());
    return Bytes(result->data.get(), result->data.get() + result->length);
}

void putCrc(Bytes& bytes, size_t at, size_t from, size_t count)
{
    // CRC over count bytes starting at from, stored low byte first at at and at + 1.
    const uint16_t crc = crc16(bytes.data() + from, count);
    bytes[at] = uint8_t(crc);
    bytes[at + 1] = uint8_t(crc >> 8);
}

// An output report around any plaintext, so one thing at a time can be wrong in it.
Bytes outputReport(const Bytes& plain, const uint8_t* key)
{
    uint8_t cipher[64];
    // Tells the cipher how large the output buffer is; on return it holds the ciphertext length E.
    uint16_t cipherLength = sizeof cipher;
    if (!comp_tea_encrypt(key, plain.data(), uint16_t(plain.size()), cipher, &cipherLength))
        qFatal("cannot encipher test block");
    // Sized once and filled in place: GCC 12 at -O2 warns falsely on inserting into a vector
    // made from a short list.
    Bytes report(5 + cipherLength + 4);
    const uint8_t head[] = {0x00, 0xAA, 0x55, 0x42, uint8_t(cipherLength)};
    std::copy(std::begin(head), std::end(head), report.begin());
    std::copy_n(cipher, cipherLength, report.begin() + 5);
    putCrc(report, 5 + cipherLength, 3, cipherLength + 2);
    report[5 + cipherLength + 2] = 0x0D;
    report[5 + cipherLength + 3] = 0x0A;
    return report;
}

// Plain frame: a header byte, command, subcommand, payload length, payload, then a CRC over the
// payload + 3 bytes from index 1. An empty payload makes a 6-byte frame whose CRC covers 3 bytes.
Bytes innerFrame(uint8_t command, uint8_t subcommand, const Bytes& payload)
{
    Bytes frame(4 + payload.size() + 2);
    frame[0] = 0xAA;
    frame[1] = command;
    frame[2] = subcommand;
    frame[3] = uint8_t(payload.size());
    std::copy(payload.begin(), payload.end(), frame.begin() + 4);
    putCrc(frame, 4 + payload.size(), 1, payload.size() + 3);
    return frame;
}

// Holds only the bytes read. A timeout (0) or an error (-1) leaves it empty.
Bytes readReport(hid_device* dev, int timeoutMs = 2000)
{
    Bytes buffer(64, 0);
    const int n = hid_read_timeout(dev, buffer.data(), buffer.size(), timeoutMs);
    buffer.resize(size_t(std::max(n, 0)));
    return buffer;
}

std::unique_ptr<FrameResult> decode(const Bytes& report)
{
    return decodeFrame(report.data(), report.size());
}

QString deviceError(hid_device* dev)
{
    return QString::fromWCharArray(hid_error(dev));
}

// Ways to break an output report; each must be refused by the bank without an answer.
enum class Fault {
    None,
    ReportId,
    OuterHeader,
    Truncated,
    CipherLengthNotMultipleOf8,
    OuterCrc,
    Trailer,
    CipherByte,
    DeviceKey,
    InnerHeader,
    InnerCrc,
    BytesAfterInnerCrc,
};

Bytes probeWith(Fault fault)
{
    // Every fault starts from the product's own encoding of the same probe. The None row instead
    // builds the probe by hand, which shows that outputReport() and innerFrame() produce a report
    // the bank accepts; without that, the other hand-built faults would prove nothing.
    Bytes report = encode(0x10, 0x06);
    switch (fault) {
    case Fault::None:
        return outputReport(innerFrame(0x10, 0x06, {}), kHostKey);
    case Fault::ReportId:
        report[0] = 0x01;
        break;
    case Fault::OuterHeader:
        report[2] = 0x54;
        break;
    case Fault::Truncated:
        // Removes CR, LF and the CRC's high byte.
        report.resize(report.size() - 3);
        break;
    case Fault::CipherLengthNotMultipleOf8: {
        // Otherwise consistent: CRC and trailer where E = 12 puts them.
        report = encode(0x10, 0x06, Bytes(12, 0x33)); // E = 24
        // Claims 12 bytes of ciphertext and places the CRC and trailer where that claim puts them,
        // so only the length rule is broken.
        report[4] = 12;
        putCrc(report, 5 + 12, 3, 12 + 2);
        report[19] = 0x0D;
        report[20] = 0x0A;
        break;
    }
    case Fault::OuterCrc:
        // Index size - 4 is the CRC's low byte.
        report[report.size() - 4] ^= 0x01;
        break;
    case Fault::Trailer:
        report[report.size() - 1] = 0x00;
        break;
    case Fault::CipherByte:
        report[7] ^= 0x80;
        // The CRC is recomputed over the changed ciphertext, so the outer check passes and only
        // decryption or the inner frame can reveal the change.
        putCrc(report, report.size() - 4, 3, report[4] + 2);
        break;
    case Fault::DeviceKey:
        return outputReport(innerFrame(0x10, 0x06, {}), kDeviceKey);
    case Fault::InnerHeader: {
        Bytes inner = innerFrame(0x10, 0x06, {});
        inner[0] = 0xAB;
        return outputReport(inner, kHostKey);
    }
    case Fault::InnerCrc: {
        Bytes inner = innerFrame(0x10, 0x06, {});
        inner.back() ^= 0x01;
        return outputReport(inner, kHostKey);
    }
    case Fault::BytesAfterInnerCrc: {
        Bytes inner = innerFrame(0x10, 0x06, {});
        // A correct inner frame followed by one extra byte inside the ciphertext.
        inner.push_back(0x00);
        return outputReport(inner, kHostKey);
    }
    }
    return report;
}

enum class Failure { ReadFails, WriteFails, UnpluggedRead, UnpluggedWrite, OpenFails, EmptyEnumeration };

enum class Misuse {
    ReadAfterClose,
    WriteAfterClose,
    DoubleClose,
    ListFreedTwice,
    ListNeverFreed,
    HandleNeverClosed,
    ConcurrentCalls
};

} // namespace

// Fixture with one bank plugged at kPath per row. Each test opens and closes its own handles.
class TestSimulatedHid : public QObject
{
    Q_OBJECT

    std::shared_ptr<SimulatedPowerBank> bank;

    hid_device* open()
    {
        // A failed open is logged with hid_error(nullptr), the text that has no handle to belong
        // to. Callers check the result with QVERIFY.
        hid_device* dev = hid_open_path(kPath.c_str());
        if (!dev)
            qWarning() << "open failed:" << QString::fromWCharArray(hid_error(nullptr));
        return dev;
    }

private slots:
    void init()
    {
        SimulatedHid::reset();
        bank = SimulatedHid::plug(kVendor, kProduct, kPath);
    }

    void cleanup()
    {
        bank.reset();
        SimulatedHid::reset();
    }

    void requestAndReplyRoundTrip_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("subcommand");
        QTest::addColumn<int>("payloadLength");
        // The probe answered by the default handler; then each ciphertext size on both sides.
        QTest::newRow("battery info probe") << 0x10 << 0x06 << 0;
        QTest::newRow("1 byte, E = 16") << 0x20 << 0x05 << 1;
        QTest::newRow("8 bytes, E = 16") << 0x31 << 0x02 << 8;
        QTest::newRow("9 bytes, E = 24") << 0x31 << 0x02 << 9;
        QTest::newRow("40 bytes, E = 48") << 0x40 << 0x01 << 40;
        QTest::newRow("48 bytes, E = 56") << 0x40 << 0x01 << 48;
    }

    void requestAndReplyRoundTrip()
    {
        QFETCH(int, command);
        QFETCH(int, subcommand);
        QFETCH(int, payloadLength);
        const bool probe = command == 0x10 && subcommand == 0x06;
        Bytes payload(static_cast<size_t>(payloadLength));
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = uint8_t(0xC0 ^ i);
        if (!probe)
            bank->setHandler(uint8_t(command), uint8_t(subcommand), [](const SimRequest& request) {
                // Replies with the payload reversed, so a reply that simply copied the request
                // would not match.
                return std::optional(Bytes(request.payload.rbegin(), request.payload.rend()));
            });
        const Bytes expectedReply =
            probe ? SimulatedPowerBank::defaultBatteryInfo() : Bytes(payload.rbegin(), payload.rend());

        hid_device* dev = open();
        QVERIFY(dev);
        const Bytes request = encode(uint8_t(command), uint8_t(subcommand), payload);
        QCOMPARE(hid_write(dev, request.data(), request.size()), int(request.size()));

        const auto requests = bank->requests();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].command, uint8_t(command));
        QCOMPARE(requests[0].subcommand, uint8_t(subcommand));
        QCOMPARE(requests[0].payload, payload);
        // The bank records the byte at index 3 of the written report as the request's sequence.
        QCOMPARE(requests[0].sequence, request[3]);
        QCOMPARE(bank->rejectedWrites(), size_t(0));

        const Bytes report = readReport(dev);
        // Replies always come as full 64-byte reports, whatever the payload length.
        QCOMPARE(report.size(), size_t(64));
        const auto reply = decode(report);
        QVERIFY2(reply->error.isNull(), qPrintable(reply->error));
        QCOMPARE(reply->data[1], uint8_t(command));
        QCOMPARE(reply->data[2], uint8_t(subcommand));
        QCOMPARE(size_t(reply->data[3]), expectedReply.size());
        // The decoded length is the payload plus 6: four header bytes and two CRC bytes.
        QCOMPARE(reply->length, expectedReply.size() + 6);
        QCOMPARE(Bytes(reply->data.get() + 4, reply->data.get() + 4 + expectedReply.size()), expectedReply);
        if (probe)
            QVERIFY(expectedReply.size() >= 15);

        hid_close(dev);
        QCOMPARE(SimulatedHid::openHandles(), size_t(0));
        QVERIFY(SimulatedHid::violations().empty());
    }

    void corruption_data()
    {
        QTest::addColumn<SimulatedPowerBank::Corruption>("corruption");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("payloadLength");
        using C = SimulatedPowerBank::Corruption;
        QTest::newRow("none") << C::None << QString() << 0x10 << 15;
        QTest::newRow("wrong command") << C::WrongCommand << QString() << 0x11 << 15;
        QTest::newRow("short payload") << C::ShortPayload << QString() << 0x10 << 14;
        QTest::newRow("bad outer crc") << C::BadOuterCrc << QStringLiteral("CRC mismatch") << 0 << 0;
        QTest::newRow("bad inner crc") << C::BadInnerCrc << QStringLiteral("CRC protocol mismatch") << 0 << 0;
    }

    void corruption()
    {
        QFETCH(SimulatedPowerBank::Corruption, corruption);
        QFETCH(QString, error);
        QFETCH(int, command);
        QFETCH(int, payloadLength);
        bank->setCorruption(corruption);

        hid_device* dev = open();
        QVERIFY(dev);
        const Bytes request = encode(0x10, 0x06);
        QCOMPARE(hid_write(dev, request.data(), request.size()), int(request.size()));
        const auto reply = decode(readReport(dev));
        hid_close(dev);

        QCOMPARE(reply->error, error);
        if (!error.isNull())
            return;
        QCOMPARE(reply->data[1], uint8_t(command));
        QCOMPARE(reply->data[2], uint8_t(0x06));
        QCOMPARE(int(reply->data[3]), payloadLength);
        const Bytes full = SimulatedPowerBank::defaultBatteryInfo();
        // The payload must be a prefix of the default battery info, so ShortPayload only shortens
        // the reply and does not change any byte.
        QVERIFY(std::equal(full.begin(), full.begin() + payloadLength, reply->data.get() + 4));
    }

    void replyDelay()
    {
        using namespace std::chrono;
        constexpr auto delay = milliseconds(600);
        bank->setReplyDelay(delay);
        hid_device* dev = open();
        QVERIFY(dev);
        // A non-blocking read returns 0 at once when nothing is readable.
        QCOMPARE(hid_set_nonblocking(dev, 1), 0);

        const Bytes request = encode(0x10, 0x06);
        const auto writtenAt = steady_clock::now();
        QCOMPARE(hid_write(dev, request.data(), request.size()), int(request.size()));
        uint8_t buffer[64];
        QCOMPARE(hid_read(dev, buffer, sizeof buffer), 0); // queued, not readable yet
        // The reply is already queued but is not readable until the delay has passed.
        QCOMPARE(bank->pendingReports(), size_t(1));

        // The 10 s timeout is far longer than the 600 ms delay, so a late reply is not mistaken
        // for a missing one.
        const Bytes report = readReport(dev, 10000);
        QCOMPARE(report.size(), size_t(64));
        QVERIFY(steady_clock::now() - writtenAt >= delay);
        QVERIFY(decode(report)->error.isNull());
        QCOMPARE(bank->pendingReports(), size_t(0));
        hid_close(dev);
    }

    void malformedWritesAreRejected_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("well-formed (control)") << Fault::None;
        QTest::newRow("report id 1") << Fault::ReportId;
        QTest::newRow("outer header") << Fault::OuterHeader;
        QTest::newRow("truncated") << Fault::Truncated;
        QTest::newRow("E not a multiple of 8") << Fault::CipherLengthNotMultipleOf8;
        QTest::newRow("outer crc") << Fault::OuterCrc;
        QTest::newRow("no CR LF") << Fault::Trailer;
        QTest::newRow("ciphertext byte, crc fixed") << Fault::CipherByte;
        QTest::newRow("device-to-host key") << Fault::DeviceKey;
        QTest::newRow("inner header") << Fault::InnerHeader;
        QTest::newRow("inner crc") << Fault::InnerCrc;
        QTest::newRow("bytes after inner crc") << Fault::BytesAfterInnerCrc;
    }

    void malformedWritesAreRejected()
    {
        QFETCH(Fault, fault);
        const bool wellFormed = fault == Fault::None;
        hid_device* dev = open();
        QVERIFY(dev);
        const Bytes report = probeWith(fault);
        // The write itself succeeds: the device takes the report and ignores it.
        QCOMPARE(hid_write(dev, report.data(), report.size()), int(report.size()));
        // The well-formed report is answered, while every faulty one is counted as rejected and
        // produces neither a request nor a reply.
        QCOMPARE(bank->rejectedWrites(), size_t(wellFormed ? 0 : 1));
        QCOMPARE(bank->requests().size(), size_t(wellFormed ? 1 : 0));
        QCOMPARE(bank->pendingReports(), size_t(wellFormed ? 1 : 0));
        hid_close(dev);
    }

    void failureTexts_data()
    {
        QTest::addColumn<Failure>("failure");
        // For failed reads and writes the test injects the text and expects hid_error to report
        // it. For unplug and open failure the text comes from the simulation itself. For empty
        // enumeration the text is set globally and expected from hid_error(nullptr).
        QTest::addColumn<QString>("text");
        QTest::newRow("failed read") << Failure::ReadFails << "Input/output error";
        QTest::newRow("failed write") << Failure::WriteFails << "Broken pipe";
        QTest::newRow("read after unplug")
            << Failure::UnpluggedRead << "hid_read_timeout: unexpected poll error (device disconnected)";
        QTest::newRow("write after unplug") << Failure::UnpluggedWrite << "No such device";
        QTest::newRow("failed open") << Failure::OpenFails
                                     << "Failed to open a device with path 'sim-0': Permission denied";
        QTest::newRow("empty enumeration")
            << Failure::EmptyEnumeration << "No HID devices found in the system.";
    }

    void failureTexts()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, text);
        const Bytes request = encode(0x10, 0x06);
        uint8_t buffer[64];

        // Open and enumeration failures have no handle, so their text is read through
        // hid_error(nullptr).
        if (failure == Failure::OpenFails || failure == Failure::EmptyEnumeration) {
            if (failure == Failure::OpenFails) {
                bank->setOpenFails(true);
                QVERIFY(!hid_open_path(kPath.c_str()));
            } else {
                SimulatedHid::setGlobalErrorText(text.toStdWString());
                SimulatedHid::unplug(bank);
                // Unplugging the only bank leaves enumeration empty, which returns null.
                QVERIFY(!hid_enumerate(kVendor, 0));
            }
            QCOMPARE(QString::fromWCharArray(hid_error(nullptr)), text);
            QCOMPARE(SimulatedHid::openHandles(), size_t(0));
            return;
        }

        hid_device* dev = open();
        QVERIFY(dev);
        int result = 0;
        switch (failure) {
        case Failure::ReadFails:
            bank->failReads(text.toStdWString());
            result = hid_read_timeout(dev, buffer, sizeof buffer, 1000);
            break;
        case Failure::WriteFails:
            bank->failWrites(text.toStdWString());
            result = hid_write(dev, request.data(), request.size());
            break;
        case Failure::UnpluggedRead:
            SimulatedHid::unplug(bank);
            result = hid_read_timeout(dev, buffer, sizeof buffer, 1000);
            break;
        case Failure::UnpluggedWrite:
            SimulatedHid::unplug(bank);
            result = hid_write(dev, request.data(), request.size());
            break;
        default:
            QFAIL("unhandled row");
        }
        QCOMPARE(result, -1);
        QCOMPARE(deviceError(dev), text);
        // A failing write must not reach the bank.
        QVERIFY(bank->requests().empty());
        hid_close(dev);
        QVERIFY(SimulatedHid::violations().empty());
    }

    void replugServesTheNewPathOnly()
    {
        hid_device* old = open();
        QVERIFY(old);
        // A reader blocked without a timeout must be woken by the device going away.
        std::atomic<int> blockedRead{0};
        std::thread reader([&] {
            uint8_t buffer[64];
            blockedRead = hid_read_timeout(old, buffer, sizeof buffer, -1);
        });
        // Waits until the reader is inside hid_read_timeout, so the replug happens while it is
        // blocked and not before it started.
        QTRY_COMPARE(SimulatedHid::callsInProgress(), size_t(1));
        SimulatedHid::replug(bank, "sim-1");
        reader.join();
        QCOMPARE(blockedRead.load(), -1);
        QCOMPARE(deviceError(old),
                 QStringLiteral("hid_read_timeout: unexpected poll error (device disconnected)"));

        hid_device_info* list = hid_enumerate(kVendor, 0);
        QVERIFY(list);
        QCOMPARE(QString::fromLatin1(list->path), QStringLiteral("sim-1"));
        QVERIFY(!list->next);
        hid_free_enumeration(list);
        // The old path no longer opens, even though the bank object is the same.
        QVERIFY(!hid_open_path(kPath.c_str()));

        const Bytes request = encode(0x10, 0x06);
        QCOMPARE(hid_write(old, request.data(), request.size()), -1);
        QCOMPARE(deviceError(old), QStringLiteral("No such device"));

        hid_device* fresh = hid_open_path("sim-1");
        QVERIFY(fresh);
        QCOMPARE(hid_write(fresh, request.data(), request.size()), int(request.size()));
        QVERIFY(decode(readReport(fresh))->error.isNull());
        hid_close(old);
        hid_close(fresh);
        // Counts every open attempt, the failed one included: the open of kPath before the replug,
        // the failed open of kPath after it, and the open of sim-1.
        QCOMPARE(SimulatedHid::openCalls(), size_t(3));
        QVERIFY(SimulatedHid::violations().empty());
    }

    void enumeration_data()
    {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");
        QTest::addColumn<bool>("ignoreVendor");
        QTest::addColumn<QStringList>("paths");
        // Plugged: sim-0 (1209:0001), sim-2 (1209:0002), mouse (046D:C077).
        QTest::newRow("vendor, any product") << 0x1209 << 0 << false << QStringList{"sim-0", "sim-2"};
        QTest::newRow("vendor and product") << 0x1209 << 2 << false << QStringList{"sim-2"};
        QTest::newRow("other vendor") << 0x046D << 0 << false << QStringList{"mouse"};
        QTest::newRow("absent vendor") << 0x9999 << 0 << false << QStringList{};
        QTest::newRow("vendor filter ignored")
            << 0x1209 << 0 << true << QStringList{"sim-0", "sim-2", "mouse"};
    }

    void enumeration()
    {
        QFETCH(int, vendor);
        QFETCH(int, product);
        QFETCH(bool, ignoreVendor);
        QFETCH(QStringList, paths);
        SimulatedHid::plug(0x1209, 0x0002, "sim-2");
        SimulatedHid::plugForeign(0x046D, 0xC077, "mouse");
        SimulatedHid::setEnumerationIgnoresVendor(ignoreVendor);

        hid_device_info* list = hid_enumerate(uint16_t(vendor), uint16_t(product));
        QStringList found;
        for (const hid_device_info* info = list; info; info = info->next) {
            found << QString::fromLatin1(info->path);
            QVERIFY(!ignoreVendor || info->vendor_id != 0);
            QVERIFY(ignoreVendor || info->vendor_id == vendor);
            QVERIFY(product == 0 || info->product_id == product);
        }
        QCOMPARE(found, paths);
        // A list is counted as unfreed until hid_free_enumeration releases it. An empty result is
        // null and is not counted.
        QCOMPARE(SimulatedHid::unfreedEnumerations(), size_t(list ? 1 : 0));
        hid_free_enumeration(list);
        QCOMPARE(SimulatedHid::unfreedEnumerations(), size_t(0));
        QVERIFY(SimulatedHid::violations().empty());
    }

    void foreignDeviceNeverAnswers()
    {
        SimulatedHid::plugForeign(0x046D, 0xC077, "mouse");
        hid_device* dev = hid_open_path("mouse");
        QVERIFY(dev);
        const Bytes request = encode(0x10, 0x06);
        QCOMPARE(hid_write(dev, request.data(), request.size()), int(request.size()));
        // The write is accepted, but no reply arrives within 50 ms.
        QVERIFY(readReport(dev, 50).empty());
        hid_close(dev);
    }

    void disciplineViolations_data()
    {
        QTest::addColumn<Misuse>("misuse");
        // unfreedLists and openHandles are the leak counts expected before reset(). A leak is
        // counted there and not reported as a violation.
        QTest::addColumn<QString>("violation"); // a part of the one text expected; empty for none
        QTest::addColumn<int>("unfreedLists");
        QTest::addColumn<int>("openHandles");
        QTest::newRow("read after close")
            << Misuse::ReadAfterClose << "hid_read_timeout on a closed" << 0 << 0;
        QTest::newRow("write after close") << Misuse::WriteAfterClose << "hid_write on a closed" << 0 << 0;
        QTest::newRow("double close") << Misuse::DoubleClose << "hid_close called twice" << 0 << 0;
        QTest::newRow("list freed twice") << Misuse::ListFreedTwice << "hid_free_enumeration" << 0 << 0;
        QTest::newRow("list never freed") << Misuse::ListNeverFreed << QString() << 1 << 0;
        QTest::newRow("handle never closed") << Misuse::HandleNeverClosed << QString() << 0 << 1;
        QTest::newRow("two calls at once")
            << Misuse::ConcurrentCalls << "hid_write while another call" << 0 << 0;
    }

    void disciplineViolations()
    {
        QFETCH(Misuse, misuse);
        QFETCH(QString, violation);
        QFETCH(int, unfreedLists);
        QFETCH(int, openHandles);
        const Bytes request = encode(0x10, 0x06);
        uint8_t buffer[64];
        hid_device* dev = open();
        QVERIFY(dev);

        switch (misuse) {
        case Misuse::ReadAfterClose:
            hid_close(dev);
            // A read on a closed handle returns -1 and is recorded as a violation.
            QCOMPARE(hid_read_timeout(dev, buffer, sizeof buffer, 0), -1);
            break;
        case Misuse::WriteAfterClose:
            hid_close(dev);
            QCOMPARE(hid_write(dev, request.data(), request.size()), -1);
            QVERIFY(bank->requests().empty());
            break;
        case Misuse::DoubleClose:
            hid_close(dev);
            hid_close(dev);
            break;
        case Misuse::ListFreedTwice: {
            hid_close(dev);
            hid_device_info* list = hid_enumerate(kVendor, 0);
            QVERIFY(list);
            hid_free_enumeration(list);
            hid_free_enumeration(list);
            break;
        }
        case Misuse::ListNeverFreed:
            hid_close(dev);
            // The list is deliberately leaked and shows up in unfreedEnumerations() as 1.
            QVERIFY(hid_enumerate(kVendor, 0));
            break;
        case Misuse::HandleNeverClosed:
            break;
        // Two calls on one handle at the same time form the misuse. It is recorded against the
        // write, which starts while the reader is still blocked.
        case Misuse::ConcurrentCalls: {
            std::atomic<int> read{0};
            std::thread reader([&] {
                uint8_t readBuffer[64];
                read = hid_read_timeout(dev, readBuffer, sizeof readBuffer, -1);
            });
            QTRY_COMPARE(SimulatedHid::callsInProgress(), size_t(1));
            // Both calls still complete: the reply to the write releases the reader.
            QCOMPARE(hid_write(dev, request.data(), request.size()), int(request.size()));
            reader.join();
            // The reader receives the full 64-byte reply to the write.
            QCOMPARE(read.load(), 64);
            hid_close(dev);
            break;
        }
        }

        const auto violations = SimulatedHid::violations();
        if (violation.isEmpty()) {
            QVERIFY(violations.empty());
        } else {
            QCOMPARE(violations.size(), size_t(1));
            QVERIFY2(QString::fromStdString(violations[0]).contains(violation), violations[0].c_str());
        }
        QCOMPARE(SimulatedHid::unfreedEnumerations(), size_t(unfreedLists));
        QCOMPARE(SimulatedHid::openHandles(), size_t(openHandles));

        // reset() forgets all of it; a handle left open reads as a vanished device.
        SimulatedHid::reset();
        QVERIFY(SimulatedHid::violations().empty());
        QCOMPARE(SimulatedHid::unfreedEnumerations(), size_t(0));
        QCOMPARE(SimulatedHid::openHandles(), size_t(0));
        QCOMPARE(SimulatedHid::openCalls(), size_t(0));
        if (misuse == Misuse::HandleNeverClosed) {
            // The handle survives reset() but reads as a vanished device, and closing it
            // afterwards records no new violation.
            QCOMPARE(hid_read_timeout(dev, buffer, sizeof buffer, 0), -1);
            QCOMPARE(deviceError(dev),
                     QStringLiteral("hid_read_timeout: unexpected poll error (device disconnected)"));
            hid_close(dev);
            QVERIFY(SimulatedHid::violations().empty());
        }
    }
};

QTEST_GUILESS_MAIN(TestSimulatedHid)
#include "tst_simulatedhid.moc"
