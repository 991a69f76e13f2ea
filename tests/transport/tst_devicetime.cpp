// The device clock set from network time: which replies may set it, and the whole path from a
// time server through the service's socket to the simulated device's clock.

#include "LogWatch.h"
#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "transport/HidBridge.h"
#include "transport/HidServiceApi.h"
#include "transport/NetworkTime.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace quorvantine::transport;
using quorvantine::testing::LogWatch;
using quorvantine::testing::SimRequest;
using quorvantine::testing::SimulatedDevice;
using quorvantine::testing::SimulatedHid;
using quorvantine::testing::SimulatedPowerBank;

#if defined(__SANITIZE_THREAD__)
#define QUORVANTINE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORVANTINE_THREAD_SANITIZER 1
#endif
#endif

namespace {

constexpr uint16_t kVendor = 0x3A7C;
constexpr uint16_t kProduct = 0x0001;
constexpr quint64 kStaleClock = 1'000'000'000; // 2001: far from any time a server sends
constexpr quint32 kNtp2025 = 0xEC000000;       // 2025-06-20
constexpr quint64 kUnix2025 = kNtp2025 - 2208988800ull;

HidBridge* bridge()
{
    return HidBridge::instance();
}

HidServiceApi* service()
{
    return HidServiceApi::instance();
}

// A server's reply: transmit seconds at 40..43, the rest of the header as given.
QByteArray ntpPacket(quint32 transmitSeconds, int stratum = 2, int mode = 4, int leap = 0)
{
    QByteArray packet(48, '\0');
    packet[0] = char(leap << 6 | 4 << 3 | mode);
    packet[1] = char(stratum);
    for (int i = 0; i < 4; ++i)
        packet[40 + i] = char(transmitSeconds >> (24 - 8 * i));
    return packet;
}

QByteArray truncated(QByteArray packet, qsizetype size)
{
    packet.truncate(size);
    return packet;
}

QString notRootReason()
{
    return geteuid() == 0 ? QString() : QStringLiteral("port 123 can only be bound as root");
}

// Device-clock writes the bank received, as the seconds they carried.
QList<quint64> clockWrites(const std::vector<SimRequest>& requests)
{
    QList<quint64> out;
    for (const SimRequest& r : requests) {
        if (r.command != 0xA1 || r.subcommand != 0x01)
            continue;
        quint64 seconds = 0;
        for (size_t i = 0; i < r.payload.size() && i < 8; ++i)
            seconds |= quint64(r.payload[i]) << (8 * i);
        out << seconds;
    }
    return out;
}

enum class Sender { AskedServer, OtherPort, OtherHost };

} // namespace

Q_DECLARE_METATYPE(Sender)

class TestDeviceTime : public QObject
{
    Q_OBJECT

    std::shared_ptr<SimulatedPowerBank> bank;
    std::unique_ptr<SimulatedDevice> device;
    LogWatch watch;
    QTemporaryDir chronydDir;
    QProcess chronyd;

    // Plugs a bank with a whole device behind it, its clock far off, and connects it: the
    // connection is what sends the time request.
    void connectDevice()
    {
        bank = std::make_shared<SimulatedPowerBank>(kVendor, kProduct, "/dev/hidraw5");
        device = std::make_unique<SimulatedDevice>();
        device->attach(*bank);
        device->update([](SimulatedDevice::State& s) { s.deviceTime = kStaleClock; });
        SimulatedHid::plug(bank);
        QVERIFY(bridge()->openSupportedPowerBank());
    }

    // Binds `socket` to address:123, where only a time server should be.
    static bool bindServerPort(QUdpSocket& socket, const char* address, QString* why)
    {
        if (!notRootReason().isEmpty()) {
            *why = notRootReason();
            return false;
        }
        if (socket.bind(QHostAddress(QString::fromLatin1(address)), 123))
            return true;
        *why = QStringLiteral("%1:123 is taken by another program: %2").arg(address, socket.errorString());
        return false;
    }

    // The request the service sent to `server`, or an empty array; the sender's port is the
    // one the service reads replies on.
    static QByteArray takeRequest(QUdpSocket& server, quint16* servicePort)
    {
        if (!server.hasPendingDatagrams())
            return {};
        QByteArray request(qsizetype(qMax<qint64>(server.pendingDatagramSize(), 0)), '\0');
        QHostAddress from;
        server.readDatagram(request.data(), request.size(), &from, servicePort);
        return request;
    }

    // What the service logged about sending, each socket error text as "<error>".
    QStringList sendLines() const
    {
        const QString failedPrefix = "syncDeviceTime: Failed to send ";
        QStringList out;
        for (QString line : watch.lines()) {
            if (!line.contains("syncDeviceTime:"))
                continue;
            if (line.startsWith(failedPrefix) && line.size() > failedPrefix.size())
                line = failedPrefix + "<error>";
            out << line;
        }
        return out;
    }

    // Sends requests until chronyd answers one; it needs a moment to open its socket.
    static bool chronydAnswers(QUdpSocket& probe)
    {
        if (probe.hasPendingDatagrams())
            return true;
        probe.writeDatagram(ntp::clientRequest(), QHostAddress::LocalHost, 123);
        return false;
    }

    // Why chronyd cannot serve 127.0.0.1:123 here, or nothing when it can.
    static QString chronydUnavailable(QString* program)
    {
#ifdef QUORVANTINE_THREAD_SANITIZER
        // QProcess clones the child sharing this process's memory; ThreadSanitizer takes that
        // for a fork and kills the process at its next new thread.
        return QStringLiteral("ThreadSanitizer cannot follow a child process started here");
#endif
        *program = QStandardPaths::findExecutable("chronyd", {"/usr/sbin", "/sbin", "/usr/bin"});
        if (program->isEmpty())
            return QStringLiteral("chronyd is not installed (scripts/setup.sh --tests installs chrony)");
        QUdpSocket probe;
        QString why;
        bindServerPort(probe, "127.0.0.1", &why);
        return why;
    }

    void startChronyd(const QString& program, bool synchronised)
    {
        QVERIFY(chronydDir.isValid());
        const QString dir = chronydDir.path();
        QFile conf(dir + "/chrony.conf");
        QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // No command sockets: neither UDP nor the Unix one in /run/chrony, which a system chronyd owns.
        conf.write("port 123\nbindaddress 127.0.0.1\nallow 127.0.0.1\ncmdport 0\nbindcmdaddress /\n");
        // Without a reference clock chronyd answers as unsynchronised: leap 3, stratum 0.
        if (synchronised)
            conf.write("local stratum 10\n");
        conf.write(QStringLiteral("pidfile %1/chronyd.pid\ndriftfile %1/drift\n").arg(dir).toUtf8());
        conf.close();

        chronyd.setProcessChannelMode(QProcess::MergedChannels);
        // Should this test die before its cleanup, chronyd goes too, rather than hold port 123
        // and make the next run skip.
        chronyd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // -x: serve time without touching the host's clock; -d: stay in the foreground.
        chronyd.start(program, {"-x", "-d", "-u", "root", "-f", conf.fileName()});
        QVERIFY2(chronyd.waitForStarted(), qPrintable(chronyd.errorString()));
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        QTRY_VERIFY2_WITH_TIMEOUT(chronydAnswers(probe),
                                  qPrintable(QString::fromLocal8Bit(chronyd.readAll())), 15000);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // No test asks a public server: each names its own.
        service()->setTimeServers({});
    }

    void init()
    {
        bridge()->closeDevice();
        QCoreApplication::processEvents(); // the disconnection reaches the service
        SimulatedHid::reset();
        watch.restart();
    }

    void cleanup()
    {
        bridge()->closeDevice();
        QCoreApplication::processEvents();
        if (chronyd.state() != QProcess::NotRunning) {
            chronyd.kill();
            chronyd.waitForFinished();
        }
        service()->setTimeServers({});
        const auto violations = SimulatedHid::violations();
        for (const auto& v : violations)
            qWarning("hidapi misuse: %s", v.c_str());
        QVERIFY(violations.empty());
    }

    // ---- which replies may set the clock ----

    void replyChecks_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("open");
        QTest::addColumn<qint64>("unixSeconds"); // -1: refused
        QTest::addColumn<QString>("refusal");

        const QString asked = "127.0.0.1";
        auto accepted = [&](const char* name, const QByteArray& datagram, qint64 seconds) {
            QTest::newRow(name) << datagram << asked << 123 << true << seconds << QString();
        };
        auto refused = [&](const char* name, const QByteArray& datagram, const QString& refusal) {
            QTest::newRow(name) << datagram << asked << 123 << true << qint64(-1) << refusal;
        };

        // Era 0 counts from 1900, so 1968..2036 has the top bit set; before 1970 is no time to set.
        accepted("1970-01-01T00:00:01", ntpPacket(0x83AA7E81), 1);
        accepted("1970-01-01T00:00:00", ntpPacket(0x83AA7E80), 0);
        refused("1969-12-31T23:59:59", ntpPacket(0x83AA7E7F),
                "Refused, transmit time 2208988799 is before 1970");
        refused("1968, first second of era 0", ntpPacket(0x80000000),
                "Refused, transmit time 2147483648 is before 1970");
        accepted("2036-02-07T06:28:15, last second of era 0", ntpPacket(0xFFFFFFFF), 2085978495);
        // Era 1 starts at the wrap: its seconds count on from 2^32.
        accepted("2036-02-07T06:28:17, era 1", ntpPacket(0x00000001), 2085978497);
        accepted("2104, last second of era 1", ntpPacket(0x7FFFFFFF), 4233462143);
        refused("transmit time 0: unsynchronised", ntpPacket(0),
                "Refused, transmit time 0 (server unsynchronised)");

        refused("client mode", ntpPacket(kNtp2025, 2, 3), "Refused, mode 3 is not a server reply");
        refused("broadcast mode", ntpPacket(kNtp2025, 2, 5), "Refused, mode 5 is not a server reply");
        refused("stratum 0: kiss-o'-death", ntpPacket(kNtp2025, 0), "Refused, stratum 0 is outside 1..15");
        accepted("stratum 1", ntpPacket(kNtp2025, 1), kUnix2025);
        accepted("stratum 15", ntpPacket(kNtp2025, 15), kUnix2025);
        refused("stratum 16: unsynchronised", ntpPacket(kNtp2025, 16),
                "Refused, stratum 16 is outside 1..15");
        refused("leap indicator 3: unsynchronised", ntpPacket(kNtp2025, 2, 4, 3),
                "Refused, server clock unsynchronised (leap indicator 3)");
        accepted("leap second announced", ntpPacket(kNtp2025, 2, 4, 1), kUnix2025);

        refused("empty", QByteArray(), "Invalid packet size:0");
        refused("47 bytes", truncated(ntpPacket(kNtp2025), 47), "Invalid packet size:47");
        // Extension fields or a MAC may follow the header; the header alone carries the time.
        accepted("60 bytes", ntpPacket(kNtp2025) + QByteArray(12, '\x5A'), kUnix2025);

        const QByteArray good = ntpPacket(kNtp2025);
        QTest::newRow("server not asked") << good << "127.0.0.2" << 123 << true << qint64(-1)
                                          << "Refused, 127.0.0.2 was not asked for the time";
        QTest::newRow("asked server, IPv4-mapped")
            << good << "::ffff:127.0.0.1" << 123 << true << qint64(kUnix2025) << QString();
        QTest::newRow("asked server, other port")
            << good << asked << 4123 << true << qint64(-1) << "Refused, sent from port 4123, not 123";
        QTest::newRow("reply already applied") << good << asked << 123 << false << qint64(-1)
                                               << "Refused, a reply to this request was already applied";
    }

    void replyChecks()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, sender);
        QFETCH(int, port);
        QFETCH(bool, open);
        QFETCH(qint64, unixSeconds);
        QFETCH(QString, refusal);

        const NtpExchange exchange{{QHostAddress("127.0.0.1")}, open};
        const ntp::ReplyVerdict verdict =
            ntp::checkReply(exchange, QHostAddress(sender), quint16(port), datagram);
        QCOMPARE(verdict.refusal, refusal);
        QCOMPARE(verdict.unixSeconds.has_value(), unixSeconds >= 0);
        if (verdict.unixSeconds)
            QCOMPARE(qint64(*verdict.unixSeconds), unixSeconds);
    }

    void noExchangeAcceptsNothing()
    {
        const ntp::ReplyVerdict verdict =
            ntp::checkReply(NtpExchange{}, QHostAddress("127.0.0.1"), 123, ntpPacket(kNtp2025));
        QVERIFY(!verdict.unixSeconds);
        QCOMPARE(verdict.refusal, "Refused, 127.0.0.1 was not asked for the time");
    }

    // The service asks without a name lookup, so every default must be an address literal.
    void defaultServersAreAddressLiterals()
    {
        const QStringList servers = ntp::defaultServers();
        QCOMPARE(servers.size(), 4);
        for (const QString& server : servers) {
            const QHostAddress address(server);
            QVERIFY2(address.protocol() == QAbstractSocket::IPv4Protocol, qPrintable(server));
            QVERIFY2(address.isGlobal(), qPrintable(server));
        }
    }

    // ---- against a real NTP server ----

    void chronydSetsDeviceClock_data()
    {
        QTest::addColumn<bool>("synchronised");
        QTest::newRow("synchronised (local stratum 10)") << true;
        QTest::newRow("unsynchronised (no reference)") << false;
    }

    void chronydSetsDeviceClock()
    {
        QFETCH(bool, synchronised);
        QString program;
        const QString why = chronydUnavailable(&program);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        startChronyd(program, synchronised);
        if (QTest::currentTestFailed())
            return;
        service()->setTimeServers({"127.0.0.1"});
        connectDevice();
        QCOMPARE(watch.linesStartingWith("127.0.0.1syncDeviceTime:"),
                 QStringList{"127.0.0.1syncDeviceTime: requestTime sent 48 bytes"});
        QTRY_VERIFY(!watch.linesStartingWith("onUdpDataRecv:").isEmpty());
        QCOMPARE(watch.linesStartingWith("onUdpDataRecv:").first(),
                 "onUdpDataRecv: Received from:127.0.0.1:123");

        if (!synchronised) {
            QTRY_COMPARE(watch.linesStartingWith("onUdpDataRecv:"),
                         (QStringList{"onUdpDataRecv: Received from:127.0.0.1:123",
                                      "onUdpDataRecv: Refused, stratum 0 is outside 1..15"}));
            QVERIFY(watch.linesStartingWith("setDeviceTime:").isEmpty());
            QVERIFY(clockWrites(bank->requests()).isEmpty());
            QCOMPARE(device->state().deviceTime, kStaleClock);
            return;
        }
        // The device acknowledges the write once its clock is set.
        QTRY_VERIFY(!watch.linesStartingWith("handleSendConfig: current time").isEmpty());
        QCOMPARE(watch.linesStartingWith("handleSendConfig: current time"),
                 QStringList{"handleSendConfig: current time support(1)ok(1)"});
        const quint64 deviceTime = device->state().deviceTime;
        const qint64 hostTime = QDateTime::currentSecsSinceEpoch();
        QVERIFY2(qAbs(hostTime - qint64(deviceTime)) <= 2,
                 qPrintable(QStringLiteral("device %1, host %2").arg(deviceTime).arg(hostTime)));
        const QStringList applied = watch.linesStartingWith("setDeviceTime:");
        QCOMPARE(applied.size(), 1);
        QVERIFY2(applied.first().startsWith(
                     QStringLiteral("setDeviceTime:%1SsetDeviceTime:0x0 0xAA 0x55 ").arg(deviceTime)),
                 qPrintable(applied.first()));
        QCOMPARE(clockWrites(bank->requests()), QList<quint64>{deviceTime});
    }

    // ---- forged and stray datagrams through the service's own socket ----

    // A fake server on 127.0.0.1:123 takes the service's request; then a bad datagram reaches
    // the service's port, and after it the server's good reply. Only the good one sets the clock,
    // so the bad one neither set it nor closed the exchange.
    void forgedRepliesAreRefused_data()
    {
        QTest::addColumn<Sender>("sender");
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("refusal"); // %1: the sending port

        const QByteArray other = ntpPacket(0xEE000000); // 2026-08-14: not the good reply's time
        QTest::newRow("short") << Sender::AskedServer << truncated(other, 47)
                               << "onUdpDataRecv: Invalid packet size:47";
        QTest::newRow("from another port")
            << Sender::OtherPort << other << "onUdpDataRecv: Refused, sent from port %1, not 123";
        QTest::newRow("from a server not asked")
            << Sender::OtherHost << other << "onUdpDataRecv: Refused, 127.0.0.2 was not asked for the time";
        QTest::newRow("client mode") << Sender::AskedServer << ntpPacket(0xEE000000, 2, 3)
                                     << "onUdpDataRecv: Refused, mode 3 is not a server reply";
        QTest::newRow("stratum 0") << Sender::AskedServer << ntpPacket(0xEE000000, 0)
                                   << "onUdpDataRecv: Refused, stratum 0 is outside 1..15";
        QTest::newRow("transmit time 0") << Sender::AskedServer << ntpPacket(0)
                                         << "onUdpDataRecv: Refused, transmit time 0 (server unsynchronised)";
    }

    void forgedRepliesAreRefused()
    {
        QFETCH(Sender, sender);
        QFETCH(QByteArray, datagram);
        QFETCH(QString, refusal);

        QUdpSocket server;
        QString why;
        if (!bindServerPort(server, "127.0.0.1", &why))
            QSKIP(qPrintable(why));
        QUdpSocket forger;
        if (sender == Sender::OtherHost && !bindServerPort(forger, "127.0.0.2", &why))
            QSKIP(qPrintable(why));
        if (sender == Sender::OtherPort)
            QVERIFY(forger.bind(QHostAddress::LocalHost, 0));
        QUdpSocket& from = sender == Sender::AskedServer ? server : forger;

        service()->setTimeServers({"127.0.0.1"});
        connectDevice();
        quint16 servicePort = 0;
        QTRY_VERIFY(server.hasPendingDatagrams());
        const QByteArray request = takeRequest(server, &servicePort);
        QCOMPARE(request.toHex(), ("1b" + QByteArray(47, '\0').toHex()));

        QCOMPARE(from.writeDatagram(datagram, QHostAddress::LocalHost, servicePort), datagram.size());
        const QString received = QStringLiteral("onUdpDataRecv: Received from:127.0.0.%1:%2")
                                     .arg(sender == Sender::OtherHost ? 2 : 1)
                                     .arg(from.localPort());
        const QString expected = refusal.contains("%1") ? refusal.arg(from.localPort()) : refusal;
        QTRY_COMPARE(watch.linesStartingWith("onUdpDataRecv:"), (QStringList{received, expected}));

        QCOMPARE(server.writeDatagram(ntpPacket(kNtp2025), QHostAddress::LocalHost, servicePort), 48);
        QTRY_COMPARE(device->state().deviceTime, kUnix2025);
        QCOMPARE(clockWrites(bank->requests()), QList<quint64>{kUnix2025});
        QCOMPARE(watch.linesStartingWith("setDeviceTime:").size(), 1);
    }

    // One reply per request: a second one, however good, leaves the clock as the first set it.
    // The first is an era-1 time in a 60-byte datagram, so the whole path reads only the header
    // and writes seconds past 2036 to the device.
    void secondReplyIsRefused()
    {
        QUdpSocket server;
        QString why;
        if (!bindServerPort(server, "127.0.0.1", &why))
            QSKIP(qPrintable(why));
        service()->setTimeServers({"127.0.0.1"});
        connectDevice();
        quint16 servicePort = 0;
        QTRY_VERIFY(server.hasPendingDatagrams());
        QVERIFY(!takeRequest(server, &servicePort).isEmpty());

        const quint64 era1Unix = 0x100 + (quint64(1) << 32) - 2208988800ull; // 2036-02-07T06:32:32
        const QByteArray first = ntpPacket(0x100) + QByteArray(12, '\x5A');
        QCOMPARE(server.writeDatagram(first, QHostAddress::LocalHost, servicePort), 60);
        QTRY_COMPARE(device->state().deviceTime, era1Unix);
        QCOMPARE(server.writeDatagram(ntpPacket(kNtp2025), QHostAddress::LocalHost, servicePort), 48);
        QTRY_VERIFY(
            watch.lines().contains("onUdpDataRecv: Refused, a reply to this request was already applied"));

        QCOMPARE(watch.linesStartingWith("onUdpDataRecv:"),
                 (QStringList{"onUdpDataRecv: Received from:127.0.0.1:123",
                              "onUdpDataRecv: Received from:127.0.0.1:123",
                              "onUdpDataRecv: Refused, a reply to this request was already applied"}));
        const QStringList applied = watch.linesStartingWith("setDeviceTime:");
        QCOMPARE(applied.size(), 1);
        QVERIFY2(applied.first().startsWith(
                     QStringLiteral("setDeviceTime:%1SsetDeviceTime:0x0 0xAA").arg(era1Unix)),
                 qPrintable(applied.first()));
        // A request made now reaches the device after any clock write the refused reply could
        // have caused.
        const size_t before = bank->requests().size();
        service()->requestCellDetailInfo();
        QTRY_VERIFY(bank->requests().size() > before);
        QCOMPARE(clockWrites(bank->requests()), QList<quint64>{era1Unix});
        QCOMPARE(device->state().deviceTime, era1Unix);

        // The next connection is a new request, which a reply may answer again.
        bridge()->closeDevice();
        QCoreApplication::processEvents();
        QVERIFY(bridge()->openSupportedPowerBank());
        QTRY_VERIFY(server.hasPendingDatagrams());
        QVERIFY(!takeRequest(server, &servicePort).isEmpty());
        QCOMPARE(server.writeDatagram(ntpPacket(kNtp2025), QHostAddress::LocalHost, servicePort), 48);
        QTRY_COMPARE(device->state().deviceTime, kUnix2025);
    }

    // ---- sending ----

    void sendFailuresFallThrough_data()
    {
        QTest::addColumn<QStringList>("servers");
        QTest::addColumn<QStringList>("lines"); // "<error>" stands for the socket's error text

        const QString failed = "syncDeviceTime: Failed to send <error>";
        // The socket is IPv4, so an IPv6 destination is refused by the kernel (EAFNOSUPPORT).
        // IPv4 literals, even 0.0.0.0 and broadcast addresses, are all sent.
        QTest::newRow("two fail, the third is asked")
            << QStringList{"::1", "2001:db8::1", "127.0.0.1", "127.0.0.2"}
            << QStringList{failed, failed, "127.0.0.1syncDeviceTime: requestTime sent 48 bytes"};
        // Qt would send to 0.0.0.0, i.e. this host, for text it cannot parse.
        QTest::newRow("not an address") << QStringList{"time.example.org", "127.0.0.1"}
                                        << QStringList{"syncDeviceTime: Not an address: time.example.org",
                                                       "127.0.0.1syncDeviceTime: requestTime sent 48 bytes"};
        QTest::newRow("all fail") << QStringList{"::1", "fd00::1"} << QStringList{failed, failed};
        QTest::newRow("no servers") << QStringList{} << QStringList{};
    }

    void sendFailuresFallThrough()
    {
        QFETCH(QStringList, servers);
        QFETCH(QStringList, lines);

        service()->setTimeServers(servers);
        connectDevice();
        // The connection sends at once, before it asks the device for anything.
        QCOMPARE(sendLines(), lines);
    }
};

QTEST_GUILESS_MAIN(TestDeviceTime)
#include "tst_devicetime.moc"
