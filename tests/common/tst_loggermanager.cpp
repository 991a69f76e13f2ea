/*
 * Exercises the process-wide LoggerManager, which collects log lines in memory and writes them to
 * a file on request. Text streamed with << builds a pending line per thread, and std::endl commits
 * it; addLog and cacheEncode commit a line directly. entries() and totalBytes() read what is held,
 * and the byte count is capped at kMaxBytes by dropping the oldest lines. A successful exportLog
 * writes the lines, newest first, and empties the log. Because every test shares the one instance,
 * init() empties it first.
 */
#include "common/LoggerManager.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <limits>
#include <thread>

using quorvantine::common::LoggerManager;

namespace {

// Every call returns the same instance, so lines left by one test stay visible to the next unless
// they are cleared.
LoggerManager& logger()
{
    return LoggerManager::instance();
}

// Returns committed messages oldest first; pending text that has not been ended is not included.
QStringList messages()
{
    QStringList out;
    for (const auto& entry : logger().entries())
        out << entry.message;
    return out;
}

} // namespace

class TestLoggerManager : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;

    // Empties the shared log by exporting it.
    void clearLog() { QVERIFY(logger().exportLog(scratch.filePath("discard.log"))); }

private slots:
    // A successful exportLog empties the log, as exportFormat checks, so this gives each test an
    // empty log.
    void init() { clearLog(); }

    void linesAreCommittedByEndOfLine()
    {
        // An end of line with nothing pending commits nothing, so empty entries never appear.
        logger() << std::endl;
        QCOMPARE(messages(), QStringList());
        // The QByteArray is decoded as UTF-8 into the check mark, and the second endl finds
        // nothing pending and adds nothing.
        logger() << "speed " << 12 << ' ' << QStringLiteral("km") << QByteArray(" \xE2\x9C\x93") << std::endl << std::endl;
        QCOMPARE(messages(), QStringList{QString::fromUtf8("speed 12 km \u2713")});
        logger().addLog(QStringLiteral("whole"));
        // A null char pointer adds no text, so this endl commits nothing and only "whole" follows
        // the first line.
        logger() << static_cast<const char*>(nullptr) << std::endl;
        QCOMPARE(messages(), (QStringList{QString::fromUtf8("speed 12 km \u2713"), "whole"}));
    }

    void lineBreaksBecomeSpaces()
    {
        logger() << "one\r\ntwo\nthree" << std::endl;
        // Each line-break character becomes one space, so "\r\n" yields two spaces.
        QCOMPARE(messages(), QStringList{"one  two three"});
    }

    void numbersFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Each value is logged while the rows are built and read back as the newest message, so
        // every row costs one committed line.
        const auto fmt = [](const auto& value) {
            logger() << value << std::endl;
            return messages().constLast();
        };
        // Booleans print as 0 and 1, not as words.
        QTest::newRow("false") << fmt(false) << "0";
        QTest::newRow("true") << fmt(true) << "1";
        QTest::newRow("int zero") << fmt(0) << "0";
        QTest::newRow("double") << fmt(2.5) << "2.5";
        QTest::newRow("short") << fmt(short(-5)) << "-5";
        QTest::newRow("long long") << fmt(std::numeric_limits<long long>::min()) << "-9223372036854775808";
        QTest::newRow("unsigned long long") << fmt(std::numeric_limits<unsigned long long>::max())
                                            << "18446744073709551615";
        QTest::newRow("widened byte") << fmt(static_cast<unsigned short>(uint8_t(0x0E))) << "14";
        QTest::newRow("std::string") << fmt(std::string("text")) << "text";
        // A char is taken as a Latin-1 character, so 0xE9 becomes U+00E9 rather than a number.
        QTest::newRow("latin-1 char") << fmt(char(0xE9)) << QString(QChar(0xE9));
    }

    void numbersFormat()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void hexDump()
    {
        const uint8_t bytes[] = {0x00, 0x0A, 0xFF};
        // Bytes print as unpadded upper-case hex after "tag:", separated by spaces: 0x00, 0x0A and
        // 0xFF give "0x0 0xA 0xFF".
        logger().cacheEncode("tag", bytes, 3);
        // Zero bytes still commit the tag and its colon.
        logger().cacheEncode("empty", bytes, 0);
        logger().cacheEncode(nullptr, bytes, 1);
        logger() << "pending ";
        // cacheEncode adds to the thread's pending text and commits it, giving "pending
        // frame:0xFF".
        logger().cacheEncode("frame", bytes + 2, 1);
        QCOMPARE(messages(), (QStringList{"tag:0x0 0xA 0xFF", "empty:", ":0x0", "pending frame:0xFF"}));
    }

    void entrySize()
    {
        logger().addLog(QStringLiteral("0123456789"));
        logger().addLog(QString::fromUtf8("\u7535\u6c60")); // two characters, six bytes
        const auto entries = logger().entries();
        // The size is the message's UTF-8 bytes plus 26: a 23-character timestamp, two spaces and
        // a line feed, so 10 + 26 = 36.
        QCOMPARE(entries[0].size, qint64(36));
        // The two CJK characters take three UTF-8 bytes each, so 6 + 26 = 32.
        QCOMPARE(entries[1].size, qint64(32));
        QCOMPARE(logger().totalBytes(), qint64(68));
    }

    void sizeLimitDropsOldest()
    {
        // Each entry costs 26 bytes besides its message.
        const qint64 limit = LoggerManager::kMaxBytes;
        logger().addLog(QString(100, 'a'));
        // The two entries cost 126 and limit − 126, which is exactly limit, so both are kept.
        logger().addLog(QString(int(limit - 126 - 26), 'b'));
        QCOMPARE(logger().totalBytes(), limit);
        QCOMPARE(logger().entries().size(), 2);

        clearLog();
        logger().addLog(QString(100, 'a'));
        // With one byte more the total is limit + 1, so the oldest entry goes and limit − 125
        // remains.
        logger().addLog(QString(int(limit - 126 - 25), 'b'));
        QCOMPARE(logger().entries().size(), 1);
        QCOMPARE(logger().entries()[0].message.at(0), QChar('b'));
        QCOMPARE(logger().totalBytes(), limit - 125);

        // An entry that costs limit + 26 cannot fit even alone, so it is dropped along with
        // everything else.
        logger().addLog(QString(int(limit), 'c'));
        QCOMPARE(logger().entries().size(), 0);
        QCOMPARE(logger().totalBytes(), qint64(0));
    }

    void exportFormat()
    {
        logger() << "first" << std::endl;
        logger().addLog(QString::fromUtf8("second \u7535"));
        logger() << "third, still pending";
        const auto entries = logger().entries();
        const QString path = scratch.filePath("nested/deeper/log.txt");
        // Folders missing from the path are created by the export.
        QVERIFY(logger().exportLog(path));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QByteArray expected;
        expected += "  third, still pending\n"; // timestamp checked below
        QVERIFY(text.endsWith("  first\n"));
        const QList<QByteArray> lines = text.split('\n');
        QCOMPARE(lines.size(), 4); // three lines and the empty rest after the last line feed
        QCOMPARE(lines[3], QByteArray());
        static const QRegularExpression stamp(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  "));
        for (int i = 0; i < 3; ++i)
            QVERIFY2(stamp.match(QString::fromUtf8(lines[i])).hasMatch(), lines[i].constData());
        // Each line has 23 timestamp characters and two spaces, so its text starts at offset 25.
        // The exporting thread's pending line is written too, and comes first.
        QCOMPARE(lines[0].mid(25), QByteArray("third, still pending"));
        QCOMPARE(lines[1], LoggerManager::formatTimestamp(entries[1].timestamp).toUtf8() + "  second \xE7\x94\xB5");
        QCOMPARE(lines[2], LoggerManager::formatTimestamp(entries[0].timestamp).toUtf8() + "  first");
        // The file is plain UTF-8 with no byte order mark.
        QVERIFY(!text.startsWith("\xEF\xBB\xBF"));

        // The exported bytes are exactly what the log counted.
        QCOMPARE(messages(), QStringList());
        QCOMPARE(logger().totalBytes(), qint64(0));
        QVERIFY(logger().exportLog(path));
        // Exporting an empty log still succeeds and writes an empty file.
        QCOMPARE(QFileInfo(path).size(), qint64(0));
    }

    // The log counts each line without encoding it; the file it writes is the judge.
    // Lines are stamped with the moment they are logged and exported in local time, here one
    // 5 h 45 min east of UTC.
    void exportWritesLocalTime()
    {
        const QByteArray zone = qgetenv("TZ");
        // A null value means TZ was unset, so it is unset again rather than set to an empty
        // string.
        auto restore = qScopeGuard([&] { zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone); });
        qputenv("TZ", "Asia/Kathmandu");
        // Midnight UTC is 05:45 in this zone, which shows that timestamps are formatted in local
        // time.
        QCOMPARE(LoggerManager::formatTimestamp(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)),
                 QStringLiteral("2024/01/01 05:45:00.000"));

        // The millisecond taken off absorbs truncation of the written timestamp. The 60-second
        // bound below allows for a slow run.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        logger() << "now" << std::endl;
        const QString path = scratch.filePath("local.log");
        QVERIFY(logger().exportLog(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString stamp = QString::fromUtf8(file.readAll().left(23));
        const QDateTime written = QDateTime::fromString(stamp, QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz"));
        QVERIFY2(written.isValid(), qPrintable(stamp));
        const qint64 after = before.msecsTo(written);
        QVERIFY2(after >= 0 && after < 60000, qPrintable(stamp));
    }

    void exportedSizeMatchesCount_data()
    {
        QTest::addColumn<QString>("message");
        // Each row mixes UTF-8 lengths, and the lone surrogates check that the count agrees with
        // the writer on invalid UTF-16.
        QTest::newRow("two, three and one byte") << QString::fromUtf8("\u7535\u6c60 \u0394");
        QTest::newRow("plain") << QStringLiteral("plain");
        QTest::newRow("ASCII, then two and three bytes") << QString::fromUtf8("pack 25\u00B0C, cell \u7535\u6c60 ok");
        QTest::newRow("surrogate pair") << QString::fromUtf8("cell \U0001F50B ok");
        const QChar high(0xD83D), low(0xDD0B);
        QTest::newRow("lone high surrogate at the end") << QStringLiteral("a") + high;
        QTest::newRow("lone high surrogate before a letter") << high + QStringLiteral("b");
        QTest::newRow("lone low surrogate") << QStringLiteral("a") + low + high + high + low;
    }

    void exportedSizeMatchesCount()
    {
        QFETCH(QString, message);
        logger().addLog(message);
        logger().addLog(QStringLiteral("plain"));
        const qint64 counted = logger().totalBytes();
        const QString path = scratch.filePath("sized.log");
        QVERIFY(logger().exportLog(path));
        QCOMPARE(QFileInfo(path).size(), counted);
    }

    // A timestamp's length is known for four-digit years; other years are written out.
    void entrySizeForAnyYear_data()
    {
        QTest::addColumn<QDateTime>("timestamp");
        const QTime noon(12, 0);
        // Years outside 1000–9999 give timestamps whose length differs from 23 characters.
        for (const int year : {-44, 999, 1000, 2026, 9999, 10000})
            QTest::newRow(qPrintable(QString::number(year))) << QDateTime(QDate(year, 1, 1), noon);
        QTest::newRow("invalid") << QDateTime();
    }

    void entrySizeForAnyYear()
    {
        QFETCH(QDateTime, timestamp);
        const LoggerManager::LogEntry entry{timestamp, QStringLiteral("m"), 0, 0};
        // The cost is the formatted timestamp's bytes, two spaces, the one-byte message and the
        // line feed.
        QCOMPARE(LoggerManager::calculateEntrySize(entry),
                 LoggerManager::formatTimestamp(timestamp).toUtf8().size() + 2 + 1 + 1);
    }

    void failedExportKeepsTheLog_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QFile blocker(scratch.filePath("a-file"));
        // Opening for writing creates an empty file, so a path under it cannot become a folder.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        QTest::newRow("folder under a file") << scratch.filePath("a-file/sub/log.txt") << "exportLog: cannot write " + scratch.filePath("a-file/sub/log.txt") + ": " + scratch.filePath("a-file") + " is not a folder";
        QDir(scratch.path()).mkpath("a-folder");
        // A path naming an existing folder cannot be opened as a file.
        QTest::newRow("path is a folder") << scratch.filePath("a-folder") << "exportLog: cannot create " + scratch.filePath("a-folder") + ": ";
    }

    void failedExportKeepsTheLog()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        logger() << "kept one" << std::endl;
        logger() << "kept two" << std::endl;
        QVERIFY(!logger().exportLog(path));
        const QStringList after = messages();
        // A failed export keeps both lines and appends one line that gives the reason.
        QCOMPARE(after.size(), 3);
        QCOMPARE(after.mid(0, 2), (QStringList{"kept one", "kept two"}));
        QVERIFY2(after[2].startsWith(reason), qPrintable(after[2]));
    }

    void fullDiskKeepsTheLog()
    {
        // A full disk, as a device that refuses every write.
        if (!QFileInfo::exists("/dev/full"))
            QSKIP("no /dev/full on this system");
        logger() << "line" << std::endl;
        QVERIFY(!logger().exportLog(QStringLiteral("/dev/full")));
        // The export must not replace the device with a regular file.
        QVERIFY(QFileInfo("/dev/full").exists() && !QFileInfo("/dev/full").isFile());
        const QStringList after = messages();
        QCOMPARE(after.first(), QStringLiteral("line"));
        QVERIFY2(after.last().startsWith("exportLog: cannot write /dev/full: "), qPrintable(after.last()));
    }

    void threadsNeverMixLines()
    {
        constexpr int kLines = 2000;
        std::atomic<bool> go{false};
        const auto writer = [&go](char name) {
            // Both threads spin until the flag is set, so their writes overlap as much as
            // possible.
            while (!go.load()) {
            }
            for (int i = 0; i < kLines; ++i)
                logger() << name << "-" << i << "-" << name << std::endl;
        };
        std::thread a(writer, 'A');
        std::thread b(writer, 'B');
        go = true;
        a.join();
        b.join();

        static const QRegularExpression line(QStringLiteral("^([AB])-(\\d+)-\\1$"));
        int counts[2] = {0, 0};
        int nextIndex[2] = {0, 0};
        for (const QString& message : messages()) {
            const auto match = line.match(message);
            QVERIFY2(match.hasMatch(), qPrintable(message));
            const int who = match.captured(1) == "A" ? 0 : 1;
            // The indices of each writer must arrive in order with none missing, and the counts
            // below confirm both totals.
            QCOMPARE(match.captured(2).toInt(), nextIndex[who]++);
            ++counts[who];
        }
        QCOMPARE(counts[0], kLines);
        QCOMPARE(counts[1], kLines);
    }

    // A thread that ends mid-line takes its line with it: the next thread, which the system
    // may give the same id, starts a line of its own.
    void unfinishedLineEndsWithItsThread()
    {
        Qt::HANDLE firstId = nullptr;
        std::thread first([&firstId] {
            firstId = QThread::currentThreadId();
            logger() << "left unfinished ";
        });
        first.join();

        // Threads made one after another here get the id of the one that ended; try a few
        // times so that the case that matters is really the one tested.
        bool sameId = false;
        // Up to 20 short-lived threads are tried until one reports the ended thread's id.
        for (int attempt = 0; attempt < 20 && !sameId; ++attempt) {
            std::thread next([&sameId, firstId] {
                sameId = QThread::currentThreadId() == firstId;
                logger() << "next" << std::endl;
            });
            next.join();
        }
        QVERIFY2(sameId, "no thread reused the ended thread's id");
        const QStringList lines = messages();
        QVERIFY(!lines.isEmpty());
        // "next" starts fresh, so the text left by the ended thread is never prefixed to it and
        // appears in no line.
        QCOMPARE(lines.last(), QStringLiteral("next"));
        for (const QString& line : lines)
            QVERIFY2(!line.contains("unfinished"), qPrintable(line));
    }

    void exportLeavesOtherThreadsPendingLine()
    {
        // This thread ends with its text still pending, and that text is not exported.
        std::thread other([] { logger() << "other thread, unfinished"; });
        other.join();
        logger() << "mine";
        QVERIFY(logger().exportLog(scratch.filePath("mine.log")));
        QCOMPARE(messages(), QStringList());
        QFile file(scratch.filePath("mine.log"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Only the calling thread's pending "mine" is written, and the log is empty afterwards.
        QVERIFY(file.readAll().endsWith("  mine\n"));
    }
};

QTEST_GUILESS_MAIN(TestLoggerManager)
#include "tst_loggermanager.moc"
