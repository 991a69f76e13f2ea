/*
 * Tests the HID frame codec: encodeFrame wraps a command, subcommand and payload into an
 * enciphered output report, and decodeFrame unwraps an input report into its deciphered block or a
 * specific error. Helpers build input reports by hand with the test key, so each decode check can
 * be reached with one flaw at a time. A simulated power bank acts as an independent reader and
 * writer of the same layout. Tests that depend on the shared frameSequence counter or the logger
 * set the counter or snapshot the log before calling the codec.
 */
#include "SimulatedPowerBank.h"
#include "common/LoggerManager.h"
#include "common/crc16.h"
#include "protocol/FrameCodec.h"
#include "protocol/TeaCipher.h"

#include <QtTest>

#include <hidapi.h>

#include <vector>

using namespace quorvantine::protocol;
using quorvantine::common::crc16;
using quorvantine::common::LoggerManager;
using Bytes = std::vector<uint8_t>;

namespace {

// 16-byte key that reportAround passes to comp_tea_encrypt; the hand-built reports decode only if
// decodeFrame deciphers with this same key.
const uint8_t kDeviceKey[16] = {0xe0, 0x5a, 0x93, 0xc7, 0x18, 0x2b, 0xf6, 0x4d,
                                0x7a, 0xc9, 0x31, 0x5e, 0x20, 0xb8, 0xd4, 0xf1};

// Computes crc16 over count bytes starting at from and stores it at index at, low byte first; a
// CRC of 0x1234 is stored as 34 12.
void putCrc(Bytes& bytes, size_t at, size_t from, size_t count)
{
    const uint16_t crc = crc16(bytes.data() + from, count);
    bytes[at] = uint8_t(crc);
    bytes[at + 1] = uint8_t(crc >> 8);
}

// Builds an input report around an arbitrary deciphered block, so each decode step can be
// reached with exactly one thing wrong. `plain` is the message handed to the cipher.
Bytes reportAround(const Bytes& plain, uint8_t sequence = 0x33)
{
    uint8_t cipher[64];
    // cipherLength goes in as the buffer capacity and comes out as the enciphered size E, which
    // fills byte 3 and places the CRC and CR LF.
    uint16_t cipherLength = sizeof cipher;
    if (!comp_tea_encrypt(kDeviceKey, plain.data(), uint16_t(plain.size()), cipher, &cipherLength))
        qFatal("cannot encipher test block");
    Bytes report(64, 0);
    report[0] = 0xAA;
    report[1] = 0x55;
    report[2] = sequence;
    report[3] = uint8_t(cipherLength);
    std::copy(cipher, cipher + cipherLength, report.begin() + 4);
    // The outer CRC covers the sequence byte, the length byte and the cipher text, and sits right
    // after the cipher; with E = 24 it takes bytes 28 and 29, and CR LF takes 30 and 31.
    putCrc(report, 4 + cipherLength, 2, cipherLength + 2);
    report[6 + cipherLength] = 0x0D;
    report[7 + cipherLength] = 0x0A;
    return report;
}

Bytes innerFrame(uint8_t cmd, uint8_t sub, const Bytes& payload)
{
    // The inner layout is AA, cmd, sub, length, payload, CRC, which is six framing bytes, so a
    // 2-byte payload makes an 8-byte frame.
    Bytes frame(payload.size() + 6, 0);
    frame[0] = 0xAA;
    frame[1] = cmd;
    frame[2] = sub;
    frame[3] = uint8_t(payload.size());
    std::copy(payload.begin(), payload.end(), frame.begin() + 4);
    // The inner CRC skips the AA start byte and covers cmd, sub, length and payload.
    putCrc(frame, 4 + payload.size(), 1, payload.size() + 3);
    return frame;
}

QString lastLogLine()
{
    // Returns an empty string when the logger has no entries.
    const auto entries = LoggerManager::instance().entries();
    return entries.isEmpty() ? QString() : entries.constLast().message;
}

} // namespace

class TestFrameCodec : public QObject
{
    Q_OBJECT

private slots:
    void probeFrameBytes()
    {
        frameSequence.store(0);
        // With the counter reset, the first frame carries sequence 0 at byte 3. Byte 0 is a
        // leading zero and AA 55 starts at byte 1, so each offset is one higher than in input
        // reports.
        const auto result = encodeFrame(0x10, 0x06, nullptr, 0);
        QVERIFY(result->error.isNull());
        // 17 = 1 leading zero + AA 55 + sequence + length + 8 cipher bytes + 2 CRC bytes + CR LF.
        QCOMPARE(result->length, size_t(17));
        const QByteArray bytes(reinterpret_cast<const char*>(result->data.get()), 65);
        QCOMPARE(bytes.left(17).toHex(' '), QByteArray("00 aa 55 00 08 90 f6 16 f0 cd f4 b2 ea 40 36 0d 0a"));
        // The buffer is read as 65 bytes, and every byte past the 17 in use must be zero.
        QCOMPARE(bytes.mid(17), QByteArray(48, '\0'));
        // The log records the plaintext inner frame before enciphering: AA, command, subcommand,
        // zero length and its two CRC bytes.
        QCOMPARE(lastLogLine(), QStringLiteral("encodeFrame:0xAA 0x10 0x6 0x0 0x73 0xA5"));
    }

    void payloadLengths_data()
    {
        QTest::addColumn<int>("payload");
        QTest::addColumn<int>("length");
        // The rows follow one rule: the cipher is the inner frame (payload + 6) plus 2, rounded up
        // to a multiple of 8, and the report adds 9 framing bytes. For 1 byte: 7 + 2 = 9, rounded
        // to 16, total 25. For 41 bytes: 47 + 2 = 49, rounded to 56, total 65.
        QTest::newRow("0") << 0 << 17;
        QTest::newRow("1") << 1 << 25;
        QTest::newRow("8") << 8 << 25;
        QTest::newRow("9") << 9 << 33;
        QTest::newRow("40") << 40 << 57;
        QTest::newRow("41") << 41 << 65;
        QTest::newRow("48") << 48 << 65;
    }

    // What the host writes, the bank (an independent reader of the layout) reads back intact.
    void payloadLengths()
    {
        QFETCH(int, payload);
        QFETCH(int, length);
        Bytes bytes(static_cast<size_t>(payload));
        for (int i = 0; i < payload; ++i)
            bytes[size_t(i)] = uint8_t(0xC0 + i);
        const auto result = encodeFrame(0x31, 0x02, bytes.data(), bytes.size());
        QCOMPARE(result->length, size_t(length));
        // Byte 4 is the cipher length, which is the total minus the 9 framing bytes.
        QCOMPARE(result->data[4], uint8_t(length - 9));
        QCOMPARE(result->data[length - 2], uint8_t(0x0D));
        QCOMPARE(result->data[length - 1], uint8_t(0x0A));
        // Bytes after the frame, up to the report size, must stay zero.
        for (size_t i = size_t(length); i < kOutputReportSize; ++i)
            QCOMPARE(result->data[i], uint8_t(0));

        using quorvantine::testing::SimulatedHid;
        // Resetting before plugging gives each data row a bank whose request list holds only this
        // row's write, as the size check of 1 expects.
        SimulatedHid::reset();
        const auto bank = SimulatedHid::plug(0x1209, 0x0001, "codec");
        hid_device* device = hid_open_path("codec");
        QVERIFY(device);
        QCOMPARE(hid_write(device, result->data.get(), result->length), length);
        hid_close(device);
        const auto requests = bank->requests();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].command, uint8_t(0x31));
        QCOMPARE(requests[0].subcommand, uint8_t(0x02));
        QCOMPARE(requests[0].payload, bytes);
    }

    void sequenceNumbers()
    {
        // Starting at 250 makes the 260 frames wrap past 255; uint8_t(previous + 1) turns 255 into
        // 0, so the wrap is checked like any other step.
        frameSequence.store(250);
        uint8_t previous = 0;
        for (int i = 0; i < 260; ++i) {
            const auto result = encodeFrame(0x12, 0x00, nullptr, 0);
            if (i > 0)
                QCOMPARE(result->data[3], uint8_t(previous + 1));
            previous = result->data[3];
        }
        // An oversized payload fails before it takes a number, and logs nothing.
        const Bytes big(49, 0);
        const qint64 bytesBefore = LoggerManager::instance().totalBytes();
        const auto failed = encodeFrame(0x12, 0x00, big.data(), big.size());
        QCOMPARE(failed->error, QStringLiteral("Payload exceeds HID protocol maximum"));
        QCOMPARE(failed->length, size_t(0));
        QVERIFY(!failed->data);
        QCOMPARE(LoggerManager::instance().totalBytes(), bytesBefore);
        const auto next = encodeFrame(0x12, 0x00, nullptr, 0);
        // The next number follows the last successful frame directly, so the failed call consumed
        // none.
        QCOMPARE(next->data[3], uint8_t(previous + 1));
    }

    void decodesDeviceReply()
    {
        // Any sequence number, anything after the outer CRC, bytes beyond the inner frame kept.
        Bytes plain = innerFrame(0x20, 0x01, {0x11, 0x22});
        // Padding leaves 12 bytes after the 8-byte inner frame; decodeFrame must return all 20,
        // not trim to the inner length.
        plain.resize(20, 0x77);
        Bytes report = reportAround(plain, 0xFE);
        report[62] = 0x99;
        report[63] = 0x42;
        const auto result = decodeFrame(report.data(), report.size());
        QVERIFY2(result->error.isNull(), qPrintable(result->error));
        QCOMPARE(result->length, size_t(20));
        QCOMPARE(result->data[1], uint8_t(0x20));
        QCOMPARE(result->data[4], uint8_t(0x11));
        QCOMPARE(result->data[8], uint8_t(0x77));
        QCOMPARE(result->data[19], uint8_t(0x77));
        // data[20] is one past the reported length and must read zero, so the result buffer
        // extends beyond length and is zero there.
        QCOMPARE(result->data[20], uint8_t(0));

        // Exactly as long as the frame, CR LF and all: still fine without the trailer.
        const auto trimmed = decodeFrame(report.data(), 4 + report[3] + 2);
        QVERIFY(trimmed->error.isNull());
    }

    // One case per check, in the order the checks run.
    void decodeFailures_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("message");

        const auto bytes = [](const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())); };
        // good wraps a 21-byte inner frame (15-byte payload) into a 24-byte cipher, which the "E
        // 24 in 29 bytes" row relies on.
        const Bytes good = reportAround(innerFrame(0x10, 0x06, Bytes(15, 1)));

        QTest::newRow("null") << QByteArray() << 64 << "Frame data is null";
        // Seven bytes are rejected, while the 8-byte emptyCipher report below gets past this
        // check.
        QTest::newRow("7 bytes") << bytes(good) << 7 << "Frame too short";
        Bytes badHeader = good;
        badHeader[1] = 0x56;
        QTest::newRow("header") << bytes(badHeader) << 64 << "Invalid frame header";
        Bytes overflow = good;
        overflow[3] = 59;
        // The length check needs 4 + E + 2 bytes: E = 59 needs 65 of 64, and E = 24 needs 30 of
        // 29.
        QTest::newRow("E 59 in 64 bytes") << bytes(overflow) << 64 << "Frame overflowed";
        QTest::newRow("E 24 in 29 bytes") << bytes(good) << 29 << "Frame overflowed";
        Bytes badCrc = good;
        // Byte 10 lies inside the cipher text, which the outer CRC covers, so the mismatch is
        // caught before deciphering.
        badCrc[10] ^= 0x01;
        QTest::newRow("outer crc") << bytes(badCrc) << 64 << "CRC mismatch";

        Bytes emptyCipher = {0xAA, 0x55, 0x00, 0x00, 0, 0, 0x0D, 0x0A};
        // Both decrypt cases recompute the outer CRC, so every earlier check passes and only
        // deciphering can reject them; emptyCipher is the smallest report, with E = 0.
        putCrc(emptyCipher, 4, 2, 2);
        QTest::newRow("E 0") << bytes(emptyCipher) << 8 << "Decrypt HID data failure";
        Bytes oddCipher = good;
        oddCipher[3] = 12;
        // E = 12 keeps the first 12 cipher bytes; the new CRC over bytes 2 to 15 goes at 16 and
        // 17.
        putCrc(oddCipher, 16, 2, 14);
        QTest::newRow("E 12") << bytes(oddCipher) << 64 << "Decrypt HID data failure";

        // A 5-byte block is one short of the six framing bytes of an empty inner frame.
        QTest::newRow("D 5") << bytes(reportAround({0xAA, 0x10, 0x06, 0x00, 0x73})) << 64
                             << "Protocol frame to short";
        Bytes wrongStart = innerFrame(0x10, 0x06, {});
        wrongStart[0] = 0xAB;
        QTest::newRow("inner header") << bytes(reportAround(wrongStart)) << 64 << "Invalid protocol header";
        Bytes tooLong = innerFrame(0x10, 0x06, {});
        // L = 49 would also overflow the 54-byte block (49 + 6 = 55), so this row shows the
        // maximum check runs before the overflow check.
        tooLong[3] = 49;
        tooLong.resize(54, 0);
        QTest::newRow("L 49") << bytes(reportAround(tooLong)) << 64 << "Payload exceeds HID protocol maximum";
        Bytes cut = innerFrame(0x10, 0x06, Bytes(10, 2));
        // Ten payload bytes make a 16-byte frame; cutting it to 15 drops the last CRC byte, so D =
        // 15 < L + 6 = 16.
        cut.resize(15);
        QTest::newRow("D below L+6") << bytes(reportAround(cut)) << 64 << "Protocol frame overflowed";
        Bytes innerCrc = innerFrame(0x10, 0x06, Bytes(3, 2));
        // Flipping frame byte 5 (payload byte 1) after the CRC was computed leaves the inner CRC
        // stale.
        innerCrc[5] ^= 0x80;
        QTest::newRow("inner crc") << bytes(reportAround(innerCrc)) << 64 << "CRC protocol mismatch";
    }

    void decodeFailures()
    {
        QFETCH(QByteArray, report);
        QFETCH(int, length);
        QFETCH(QString, message);
        // A null QByteArray becomes a null pointer while length stays 64, so the null check
        // rejects it, not the length.
        const auto* data = report.isNull() ? nullptr : reinterpret_cast<const uint8_t*>(report.constData());
        const auto result = decodeFrame(data, size_t(length));
        QCOMPARE(result->error, message);
        // Every failure leaves length 0 and no buffer.
        QCOMPARE(result->length, size_t(0));
        QVERIFY(!result->data);
    }

    void encodeDecodeRoundTripThroughBank()
    {
        // The bank answers with the device key; our decoder reads what it built.
        quorvantine::testing::SimulatedPowerBank bank(0x1209, 0x0001, "codec");
        // The sizes cover an empty payload, one byte, a middle size and the 48-byte maximum.
        for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(48)}) {
            Bytes payload(n);
            for (size_t i = 0; i < n; ++i)
                payload[i] = uint8_t(i ^ 0x5A);
            const Bytes report = bank.buildReport(0x30, 0x00, payload);
            const auto result = decodeFrame(report.data(), report.size());
            QVERIFY2(result->error.isNull(), qPrintable(result->error));
            // In the decoded block, byte 3 is the inner length and the payload starts at byte 4,
            // as in innerFrame's layout.
            QCOMPARE(result->data[3], uint8_t(n));
            QVERIFY(std::equal(payload.begin(), payload.end(), result->data.get() + 4));
        }
    }
};

// QTEST_APPLESS_MAIN runs the slots without constructing a QApplication.
QTEST_APPLESS_MAIN(TestFrameCodec)
#include "tst_framecodec.moc"
