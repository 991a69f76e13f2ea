/*
 * Checks crc16 against byte sequences with known 16-bit results in a data-driven Qt test, and
 * separately with a null pointer and zero length. An empty input returns 0xFFFF, the starting
 * register value, unchanged.
 */
#include "common/crc16.h"

#include <QtTest>

using quorvantine::common::crc16;

class TestCrc16 : public QObject
{
    Q_OBJECT

private slots:
    void checkValues_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("crc");
        QTest::newRow("empty") << QByteArray() << 0xFFFF;
        QTest::newRow("catalogue check 123456789") << QByteArray("123456789") << 0x4B37;
        QTest::newRow("probe header 10 06 00") << QByteArray::fromHex("100600") << 0xA573;
        // Request frames from the Modbus serial-line guide, CRC sent low byte first.
        QTest::newRow("modbus 01 03 00 00 00 0A") << QByteArray::fromHex("01030000000a") << 0xCDC5;
        QTest::newRow("modbus 11 03 00 6B 00 03") << QByteArray::fromHex("1103006b0003") << 0x8776;
        QTest::newRow("one zero byte") << QByteArray(1, '\0') << 0x40BF;
    }

    void checkValues()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, crc);
        // QByteArray holds char, so its data is reinterpreted as bytes; the int column is narrowed
        // to uint16_t, the type crc16 returns.
        QCOMPARE(crc16(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())), uint16_t(crc));
    }

    void emptyInputNeverReadsData()
    {
        // A zero length must return the starting value without reading through the pointer.
        QCOMPARE(crc16(nullptr, 0), uint16_t(0xFFFF));
    }
};

// No application object is created; crc16 needs none.
QTEST_APPLESS_MAIN(TestCrc16)
#include "tst_crc16.moc"
