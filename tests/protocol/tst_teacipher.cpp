/*
 * Tests the TEA cipher wrapper: block encipher and decipher against a reference vector, the
 * framing that comp_tea_encrypt builds and comp_tea_decrypt checks, and the process-wide pad
 * generator teaPadState. Encrypted plaintext is a two-byte little-endian length, then the message,
 * then pad bytes that fill it out to a multiple of eight. Several slots read teaPadState before
 * and after a call, so the generator's state carries over from slot to slot. padSequenceFromStart
 * depends on running first, which QtTest's declaration order gives it. rawDecipher rebuilds the
 * blocks without the wrapper's checks, so the pad bytes can be inspected directly.
 */
#include "protocol/TeaCipher.h"

#include <QtTest>

#include <array>
#include <vector>

namespace {

const uint8_t kKey[16] = {0x6b, 0x2f, 0x0e, 0x9a, 0xd4, 0x17, 0x3c, 0x58,
                          0xb1, 0xe7, 0xa2, 0x40, 0x9f, 0xd3, 0x6c, 0x15};

// Deciphers raw blocks without the length-header checks, to look at the pad bytes.
std::vector<uint8_t> rawDecipher(const uint8_t* cipher, size_t length)
{
    // Key words are packed little-endian, four bytes each, the same order littleEndianLayout
    // relies on for the key.
    uint32_t k[4];
    for (int i = 0; i < 4; ++i)
        k[i] = uint32_t(kKey[4 * i]) | uint32_t(kKey[4 * i + 1]) << 8 | uint32_t(kKey[4 * i + 2]) << 16 |
               uint32_t(kKey[4 * i + 3]) << 24;
    std::vector<uint8_t> plain(length);
    // length must be a multiple of eight, since each step reads and writes a whole 8-byte block.
    for (size_t offset = 0; offset < length; offset += 8) {
        auto word = [&](size_t at) {
            return uint32_t(cipher[at]) | uint32_t(cipher[at + 1]) << 8 | uint32_t(cipher[at + 2]) << 16 |
                   uint32_t(cipher[at + 3]) << 24;
        };
        uint32_t first = word(offset), second = word(offset + 4);
        comp_tea_decipher_block(k, first, second);
        for (int b = 0; b < 4; ++b) {
            plain[offset + b] = uint8_t(first >> (8 * b));
            plain[offset + 4 + b] = uint8_t(second >> (8 * b));
        }
    }
    return plain;
}

uint8_t stepPad(uint8_t x)
{
    // The uint8_t casts drop any bits shifted out of the byte, so the state never leaves eight
    // bits.
    x ^= uint8_t(x << 3);
    x ^= uint8_t(x >> 5);
    x ^= uint8_t(x << 4);
    return x;
}

} // namespace

class TestTeaCipher : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: the process has drawn no pad byte yet.
    void padSequenceFromStart()
    {
        // 0x5A is the generator's untouched start; if an earlier slot had encrypted with padding,
        // this check would fail.
        QCOMPARE(teaPadState.load(), uint8_t(0x5A));
        const uint8_t message[1] = {0x42};
        uint8_t out[8];
        uint16_t outLength = sizeof out;
        QVERIFY(comp_tea_encrypt(kKey, message, 1, out, &outLength));
        QCOMPARE(outLength, uint16_t(8));
        const std::vector<uint8_t> plain = rawDecipher(out, 8);
        // Header 01 00 gives length 1, then the message byte 0x42, then five pad bytes that fill
        // the block to eight.
        const std::vector<uint8_t> expected = {0x01, 0x00, 0x42, 0x6E, 0xFE, 0xEE, 0x3A, 0x3D};
        QCOMPARE(plain, expected);
        // After the call the state equals the last pad byte drawn, the same relation
        // roundTripEveryLength checks for every padded length.
        QCOMPARE(teaPadState.load(), uint8_t(0x3D));
    }

    void padGeneratorCycle()
    {
        // 255 distinct non-zero states, then the start value again.
        uint8_t x = 0x5A;
        std::array<bool, 256> seen{};
        // The walk takes 255 steps; a repeated or zero state fails it before it can return to
        // 0x5A.
        for (int i = 0; i < 255; ++i) {
            x = stepPad(x);
            QVERIFY(x != 0);
            QVERIFY(!seen[x]);
            seen[x] = true;
        }
        QCOMPARE(x, uint8_t(0x5A));
    }

    void publishedBlockVector()
    {
        // TEA reference: key 0, plaintext 0 -> 41EA3A0A 94BAA940.
        const uint32_t key[4] = {0, 0, 0, 0};
        uint32_t first = 0, second = 0;
        comp_tea_encipher_block(key, first, second);
        QCOMPARE(first, 0x41EA3A0Au);
        QCOMPARE(second, 0x94BAA940u);
        comp_tea_decipher_block(key, first, second);
        QCOMPARE(first, 0u);
        QCOMPARE(second, 0u);
    }

    void littleEndianLayout()
    {
        // The probe frame: six bytes, no pad, so the ciphertext is fixed. The words are read
        // little-endian from the block "06 00 AA 10 06 00 73 A5" and from the key.
        const uint8_t message[6] = {0xAA, 0x10, 0x06, 0x00, 0x73, 0xA5};
        uint8_t out[8];
        uint16_t outLength = sizeof out;
        // Two header bytes plus six message bytes fill one block exactly, so no pad byte is drawn
        // and the state must stay where it was.
        const uint8_t before = teaPadState.load();
        QVERIFY(comp_tea_encrypt(kKey, message, 6, out, &outLength));
        QCOMPARE(teaPadState.load(), before);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(out), 8).toHex(), QByteArray("90f616f0cdf4b2ea"));
    }

    void encryptedLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("encrypted");
        // The expected length is 2 + n rounded up to eight: n = 7 gives 9, then 16; n = 54 gives
        // 56. An empty message and the rows for 55 and 65535 return 0.
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 8;
        QTest::newRow("6") << 6 << 8;
        QTest::newRow("7") << 7 << 16;
        QTest::newRow("14") << 14 << 16;
        QTest::newRow("15") << 15 << 24;
        QTest::newRow("47") << 47 << 56;
        QTest::newRow("54") << 54 << 56;
        QTest::newRow("55") << 55 << 0;
        QTest::newRow("65535") << 65535 << 0;
    }

    void encryptedLength()
    {
        QFETCH(int, length);
        QFETCH(int, encrypted);
        QCOMPARE(comp_tea_calc_enc_len(uint16_t(length)), uint16_t(encrypted));
    }

    void roundTripEveryLength()
    {
        for (uint16_t n = 1; n <= 54; ++n) {
            std::vector<uint8_t> message(n);
            for (uint16_t i = 0; i < n; ++i)
                message[i] = uint8_t(i * 37 + n);
            uint8_t cipher[64];
            uint16_t cipherLength = sizeof cipher;
            QVERIFY(comp_tea_encrypt(kKey, message.data(), n, cipher, &cipherLength));
            QCOMPARE(cipherLength, comp_tea_calc_enc_len(n));
            // The pad bytes are the generator's next steps.
            const std::vector<uint8_t> plain = rawDecipher(cipher, cipherLength);
            QCOMPARE(plain[0] | plain[1] << 8, int(n));
            // Only padded blocks are checked: for n = 6 the block holds just the header and the
            // message, so its last byte is message data.
            if (n + 2 < cipherLength)
                QCOMPARE(plain[cipherLength - 1], teaPadState.load());
            uint8_t back[64];
            uint16_t backLength = sizeof back;
            QVERIFY2(comp_tea_decrypt(kKey, cipher, cipherLength, back, &backLength), qPrintable(QString::number(n)));
            QCOMPARE(backLength, n);
            QVERIFY(std::equal(message.begin(), message.end(), back));
        }
    }

    void encryptFailuresChangeNothing_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("capacity");
        QTest::newRow("empty message") << 0 << 64;
        QTest::newRow("55 bytes") << 55 << 64;
        // Seven bytes encrypt to 16, but the capacity allows only 15.
        QTest::newRow("capacity one below") << 7 << 15;
        QTest::newRow("capacity zero") << 1 << 0;
    }

    void encryptFailuresChangeNothing()
    {
        QFETCH(int, length);
        QFETCH(int, capacity);
        const std::vector<uint8_t> message(64, 0x11);
        uint8_t out[64];
        std::fill(std::begin(out), std::end(out), 0xEE);
        uint16_t outLength = uint16_t(capacity);
        const uint8_t before = teaPadState.load();
        QVERIFY(!comp_tea_encrypt(kKey, message.data(), uint16_t(length), out, &outLength));
        // A failed encrypt must draw no pad byte, must leave outLength at the caller's capacity,
        // and must write nothing to out.
        QCOMPARE(teaPadState.load(), before);
        QCOMPARE(outLength, uint16_t(capacity));
        QVERIFY(std::all_of(std::begin(out), std::end(out), [](uint8_t b) { return b == 0xEE; }));
    }

    void nullArgumentsFail()
    {
        uint8_t buffer[64] = {};
        uint16_t length = 64;
        // Each call nulls exactly one pointer, and each call must fail.
        QVERIFY(!comp_tea_encrypt(nullptr, buffer, 6, buffer, &length));
        QVERIFY(!comp_tea_encrypt(kKey, nullptr, 6, buffer, &length));
        QVERIFY(!comp_tea_encrypt(kKey, buffer, 6, nullptr, &length));
        QVERIFY(!comp_tea_encrypt(kKey, buffer, 6, buffer, nullptr));
        QVERIFY(!comp_tea_decrypt(nullptr, buffer, 8, buffer, &length));
        QVERIFY(!comp_tea_decrypt(kKey, nullptr, 8, buffer, &length));
        QVERIFY(!comp_tea_decrypt(kKey, buffer, 8, nullptr, &length));
        QVERIFY(!comp_tea_decrypt(kKey, buffer, 8, buffer, nullptr));
    }

    void decryptRejects_data()
    {
        QTest::addColumn<int>("header");      // length header placed in the plaintext block
        QTest::addColumn<int>("blockLength"); // ciphertext length handed to decrypt
        QTest::addColumn<int>("capacity");
        // 0 and 7 are not whole blocks; 72 exceeds the 56 that a 54-byte message encrypts to;
        // header 0 means an empty message; header 55 is above 54; header 6 fits one block, not
        // two; a capacity of 5 is below the 6-byte message.
        QTest::newRow("0 bytes") << 6 << 0 << 64;
        QTest::newRow("7 bytes") << 6 << 7 << 64;
        QTest::newRow("72 bytes") << 6 << 72 << 64;
        QTest::newRow("header 0") << 0 << 8 << 64;
        QTest::newRow("header 55") << 55 << 64 << 64;
        QTest::newRow("header 6 in 16 bytes") << 6 << 16 << 64;
        QTest::newRow("capacity below n") << 6 << 8 << 5;
    }

    void decryptRejects()
    {
        QFETCH(int, header);
        QFETCH(int, blockLength);
        QFETCH(int, capacity);
        // Encipher a raw block layout by hand so any header can be tried.
        uint32_t k[4];
        for (int i = 0; i < 4; ++i)
            k[i] = uint32_t(kKey[4 * i]) | uint32_t(kKey[4 * i + 1]) << 8 | uint32_t(kKey[4 * i + 2]) << 16 |
                   uint32_t(kKey[4 * i + 3]) << 24;
        // All nine blocks are enciphered, with the header in the first byte, so every row can cut
        // its ciphertext length from the same buffer.
        uint8_t cipher[72] = {};
        cipher[0] = uint8_t(header);
        for (int offset = 0; offset + 8 <= 72; offset += 8) {
            uint32_t first = 0, second = 0;
            std::memcpy(&first, cipher + offset, 4);
            std::memcpy(&second, cipher + offset + 4, 4);
            comp_tea_encipher_block(k, first, second);
            std::memcpy(cipher + offset, &first, 4);
            std::memcpy(cipher + offset + 4, &second, 4);
        }
        uint8_t out[64];
        uint16_t outLength = uint16_t(capacity);
        QVERIFY(!comp_tea_decrypt(kKey, cipher, uint16_t(blockLength), out, &outLength));
        // A rejected decrypt must leave outLength at the caller's capacity.
        QCOMPARE(outLength, uint16_t(capacity));
    }
};

// No application object is constructed; these slots run only plain calls.
QTEST_APPLESS_MAIN(TestTeaCipher)
#include "tst_teacipher.moc"
