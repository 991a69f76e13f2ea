#include "LogWatch.h"
#include "common/LoggerManager.h"
#include "common/PdfExporter.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

// Generated with the QML module; registers its types without importing it.
void qml_register_types_Quorvantine();

using quorvantine::common::LoggerManager;
using quorvantine::common::normalizedLocalPath;
using quorvantine::common::PdfExporter;
using quorvantine::common::ReportLogRow;
using quorvantine::common::toReportRows;
using quorvantine::testing::LogWatch;

Q_DECLARE_METATYPE(ReportLogRow)

namespace {

// The report's own units: 1/300 inch, from the top left of the printable area.
constexpr double kUnitsPerPoint = 300.0 / 72.0;
constexpr int kRowPitch = 66;
const QString kHeaderLine = QStringLiteral("Date Time Event Value");

bool operator==(const ReportLogRow& a, const ReportLogRow& b)
{
    return a.date == b.date && a.time == b.time && a.event == b.event && a.value == b.value;
}

// The printable area of a writer left at its default margins, as the report uses it:
// poppler measures from the sheet's corner, the report from this area's corner.
QRect printableArea()
{
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    writer.setPageSize(QPageSize(QPageSize::A2));
    writer.setResolution(300);
    return QRect(writer.pageLayout().paintRectPixels(300).topLeft(), QSize(writer.width(), writer.height()));
}

// Nothing of the report may reach below this line.
int bottomLimit()
{
    return printableArea().height() - 180;
}

QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(' ') << process.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// pdfinfo's "Key: value" lines.
QMap<QString, QString> pdfInfo(const QString& file)
{
    QMap<QString, QString> info;
    for (const QString& line : runTool(QStringLiteral("pdfinfo"), {file}).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            info.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return info;
}

// Each page's lines as pdftotext lays them out: NFKC-normalised (poppler maps some CJK glyphs
// to compatibility characters), runs of spaces squeezed to one, empty lines dropped.
QList<QStringList> pageLines(const QString& file)
{
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")})
                             .normalized(QString::NormalizationForm_KC);
    QList<QStringList> pages;
    for (const QString& page : text.split('\f')) {
        QStringList lines;
        for (const QString& line : page.split('\n')) {
            const QString squeezed = line.simplified();
            if (!squeezed.isEmpty())
                lines << squeezed;
        }
        pages << lines;
    }
    // pdftotext ends the last page with a form feed too.
    if (!pages.isEmpty() && pages.constLast().isEmpty())
        pages.removeLast();
    return pages;
}

struct Word {
    QString text;
    QRectF box; // report units
};

// Every word of every page with its box, from pdftotext -bbox.
QList<QList<Word>> pageWords(const QString& file)
{
    const QString xhtml = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    const QPointF origin = printableArea().topLeft();
    static const QRegularExpression pageOrWord(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<QList<Word>> pages;
    for (auto it = pageOrWord.globalMatch(xhtml); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(0) == QStringLiteral("<page ")) {
            pages.append(QList<Word>());
            continue;
        }
        const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
        const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
        QString text = match.captured(5);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        if (!pages.isEmpty())
            pages.last().append(Word{text, QRectF(topLeft * kUnitsPerPoint - origin, bottomRight * kUnitsPerPoint - origin)});
    }
    return pages;
}

const Word* findWord(const QList<Word>& words, const QString& text)
{
    for (const Word& word : words) {
        if (word.text == text)
            return &word;
    }
    return nullptr;
}

// Page 1 rendered at the report's own resolution, so that one pixel is one report unit (the
// image's origin is the sheet's corner, not the printable area's).
QImage renderFirstPage(const QString& file, const QString& prefix)
{
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"),
                                          QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                          QStringLiteral("1"), QStringLiteral("-H"), QStringLiteral("2000"),
                                          QStringLiteral("-png"), QStringLiteral("-singlefile"), file, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

// The lowest row of `area` (report units) holding ink, or -1.
int inkBottom(const QImage& image, const QRect& area)
{
    const QRect sheet = area.translated(printableArea().topLeft()).intersected(image.rect());
    for (int y = sheet.bottom(); y >= sheet.top(); --y) {
        for (int x = sheet.left(); x <= sheet.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                return y - printableArea().top();
        }
    }
    return -1;
}

bool hasInk(const QImage& image, const QRect& area)
{
    return inkBottom(image, area) >= 0;
}

QVariantMap logRow(const QString& date, const QString& time, const QString& event, const QVariant& value)
{
    return {{QStringLiteral("date"), date},
            {QStringLiteral("time"), time},
            {QStringLiteral("event"), event},
            {QStringLiteral("value"), value},
            {QStringLiteral("status"), 2},
            {QStringLiteral("ts"), qlonglong(1700000000)}};
}

// `count` rows whose events read "<tag> 0001", "<tag> 0002", ... in list order.
QVariantList numberedRows(const QString& tag, int count)
{
    QVariantList rows;
    for (int i = 1; i <= count; ++i) {
        rows << logRow(QStringLiteral("2024/03/%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                       QStringLiteral("%1:%2 UTC").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')),
                       QStringLiteral("%1 %2").arg(tag).arg(i, 4, 10, QLatin1Char('0')), QString::number(i * 7));
    }
    return rows;
}

QString rowLine(const QVariant& row)
{
    const QVariantMap map = row.toMap();
    return QStringList{map.value(QStringLiteral("date")).toString(), map.value(QStringLiteral("time")).toString(),
                       map.value(QStringLiteral("event")).toString(), map.value(QStringLiteral("value")).toString()}
        .join(' ')
        .simplified();
}

// Switches the process's local time zone for the life of the object.
class ZoneOverride
{
public:
    explicit ZoneOverride(const QByteArray& zone) : saved(qgetenv("TZ")), hadZone(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneOverride()
    {
        if (hadZone)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray saved;
    bool hadZone;
};

} // namespace

class TestPdfExporter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir scratch;
    int fileCounter = 0;

    QString freshPath(const QString& name = QStringLiteral("report"))
    {
        return scratch.filePath(QStringLiteral("%1-%2.pdf").arg(name).arg(++fileCounter));
    }

    static bool exportReport(const QString& path, const QVariantList& activity, const QVariantList& abnormal,
                             const QStringList& identity = {QStringLiteral("A1289"), QStringLiteral("AZ0123456789"),
                                                            QStringLiteral("HW 1.2"), QStringLiteral("FW 3.4.5")})
    {
        return PdfExporter::instance()->exportDiagnosticReport(path, identity.value(0), identity.value(1),
                                                               identity.value(2), identity.value(3), activity, abnormal);
    }

    static QStringList logMessages()
    {
        QStringList messages;
        for (const auto& entry : LoggerManager::instance().entries())
            messages << entry.message;
        return messages;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        QStandardPaths::setTestModeEnabled(true);
        for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm", "pdffonts"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     "poppler-utils are missing: run scripts/setup.sh --tests");
    }

    // Each test starts with an empty process log.
    void init() { QVERIFY(LoggerManager::instance().exportLog(scratch.filePath(QStringLiteral("discard.log")))); }

    // ---- the report's content and layout, read back with poppler ----

    // With nothing logged the report is one A2 page: head, identity, both sections with only
    // their column headers. Empty identity texts keep their labels.
    void emptyLogsGiveOnePage_data()
    {
        QTest::addColumn<QStringList>("identity");
        QTest::newRow("identity known") << QStringList{QStringLiteral("A1289"), QStringLiteral("AZ0123456789"),
                                                       QStringLiteral("HW 1.2"), QStringLiteral("FW 3.4.5")};
        QTest::newRow("identity not yet received") << QStringList{QString(), QString(), QString(), QString()};
    }

    void emptyLogsGiveOnePage()
    {
        QFETCH(QStringList, identity);
        const QString path = freshPath();
        QVERIFY(exportReport(path, {}, {}, identity));

        const auto info = pdfInfo(path);
        QCOMPARE(info.value(QStringLiteral("Title")), QStringLiteral("Diagnostic Report"));
        QCOMPARE(info.value(QStringLiteral("Pages")), QStringLiteral("1"));
        QCOMPARE(info.value(QStringLiteral("Page size")), QStringLiteral("1191 x 1684 pts (A2)"));

        const auto pages = pageLines(path);
        QCOMPARE(pages.size(), 1);
        QStringList lines = pages.first();
        QVERIFY2(lines.size() > 1, qPrintable(lines.join('\n')));
        const QRegularExpression stamp(QStringLiteral(R"(^Generated At: \d{4}/\d\d/\d\d \d\d:\d\d( [A-Z]+)?$)"));
        QVERIFY2(stamp.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
        lines[1] = QStringLiteral("(stamp)");
        const QStringList expected{
            QStringLiteral("Diagnostic Report"),
            QStringLiteral("(stamp)"),
            (QStringLiteral("Model no.: ") + identity.at(0)).trimmed(),
            (QStringLiteral("Serial no.: ") + identity.at(1)).trimmed(),
            (QStringLiteral("Hardware Version: ") + identity.at(2)).trimmed(),
            (QStringLiteral("Firmware Version: ") + identity.at(3)).trimmed(),
            QStringLiteral("Activity Logs"),
            kHeaderLine,
            QStringLiteral("Abnormal Logs"),
            kHeaderLine,
        };
        QCOMPARE(lines, expected);
    }

    // Rows print in the order given, each exactly once, over as many pages as they need. Every
    // page that continues a section starts with the column header at the page top; a full page
    // is filled down to the bottom limit and never beyond it.
    void rowsRunOverPagesInListOrder()
    {
        const QVariantList activity = numberedRows(QStringLiteral("act"), 250);
        const QVariantList abnormal = numberedRows(QStringLiteral("abn"), 180);
        const QString path = freshPath();
        QVERIFY(exportReport(path, activity, abnormal));

        const auto pages = pageLines(path);
        QCOMPARE(pdfInfo(path).value(QStringLiteral("Pages")).toInt(), pages.size());
        QVERIFY2(pages.size() >= 4, "both sections should need more than one page");

        QStringList expectedRows;
        for (const QVariant& row : activity + abnormal)
            expectedRows << rowLine(row);
        const QRegularExpression rowPattern(QStringLiteral(R"(^2024/03/\d\d )"));
        QStringList printedRows;
        QStringList sectionOrder;
        for (int page = 0; page < pages.size(); ++page) {
            if (page > 0)
                QVERIFY2(pages[page].value(0) == kHeaderLine || pages[page].value(0).endsWith(QStringLiteral(" Logs")),
                         qPrintable(QStringLiteral("page %1 starts with %2").arg(page + 1).arg(pages[page].value(0))));
            for (const QString& line : pages[page]) {
                if (rowPattern.match(line).hasMatch())
                    printedRows << line;
                else if (line.endsWith(QStringLiteral(" Logs")))
                    sectionOrder << line + QStringLiteral(" after ") + QString::number(printedRows.size());
            }
        }
        QCOMPARE(printedRows, expectedRows);
        QCOMPARE(sectionOrder, (QStringList{QStringLiteral("Activity Logs after 0"), QStringLiteral("Abnormal Logs after 250")}));

        // Geometry: the header of a continuation page at the top, and each page filled.
        const auto words = pageWords(path);
        QCOMPARE(words.size(), pages.size());
        const int bottom = bottomLimit();
        for (int page = 0; page < words.size(); ++page) {
            double lowestRowCentre = -1;
            for (const Word& word : words[page]) {
                if (rowPattern.match(word.text + ' ').hasMatch())
                    lowestRowCentre = qMax(lowestRowCentre, word.box.center().y());
            }
            // A row's box is centred 44 below the row's top and ends 22 below its centre (the
            // text's own line is a little taller and may reach past it).
            QVERIFY2(lowestRowCentre + 22 <= bottom + 1,
                     qPrintable(QStringLiteral("page %1: a row box ends at %2, limit %3").arg(page + 1).arg(lowestRowCentre + 22).arg(bottom)));
            const bool continues = page + 1 < pages.size() && pages[page + 1].value(0) == kHeaderLine;
            if (continues) {
                // The next row would not have fitted.
                const double rowEnd = lowestRowCentre - 44 + kRowPitch;
                QVERIFY2(rowEnd <= bottom + 3 && rowEnd + kRowPitch > bottom - 3,
                         qPrintable(QStringLiteral("page %1 ends its rows at %2, limit %3").arg(page + 1).arg(rowEnd).arg(bottom)));
            }
            if (page > 0 && pages[page].value(0) == kHeaderLine) {
                const Word* date = findWord(words[page], QStringLiteral("Date"));
                QVERIFY(date);
                QVERIFY2(qAbs(date->box.center().y() - (230 + 21)) <= 3, qPrintable(QString::number(date->box.center().y())));
            }
        }
    }

    // A section starts on the current page only when its title, header and a first rows fit
    // (396 units); otherwise it moves to the next page. The boundary lies within the last
    // seven rows that fit on the first page, so the sweep sees both outcomes.
    void sectionMovesToANewPageOnlyWhenItCannotStart()
    {
        const int bottom = bottomLimit();
        // How many activity rows fit on the first page.
        const QString probe = freshPath(QStringLiteral("probe"));
        QVERIFY(exportReport(probe, numberedRows(QStringLiteral("act"), 200), {}));
        int firstPageRows = 0;
        for (const QString& line : pageLines(probe).value(0))
            firstPageRows += line.contains(QStringLiteral(" act ")) ? 1 : 0;
        QVERIFY(firstPageRows > 7);

        QSet<int> titlePages;
        for (int fewer = 0; fewer <= 7; ++fewer) {
            const QString path = freshPath(QStringLiteral("sweep"));
            QVERIFY(exportReport(path, numberedRows(QStringLiteral("act"), firstPageRows - fewer),
                                 numberedRows(QStringLiteral("abn"), 3)));
            const auto pages = pageLines(path);
            const auto words = pageWords(path);
            int titlePage = -1;
            for (int page = 0; page < pages.size(); ++page) {
                const qsizetype at = pages[page].indexOf(QStringLiteral("Abnormal Logs"));
                if (at < 0)
                    continue;
                titlePage = page;
                // Title, header and the first row stay together.
                QCOMPARE(pages[page].value(at + 1), kHeaderLine);
                QVERIFY(pages[page].value(at + 2).contains(QStringLiteral(" abn 0001 ")));
            }
            QVERIFY(titlePage >= 0);
            titlePages.insert(titlePage);

            // Where the activity section ended on page 1, and the room left below it.
            double lastRowCentre = 0;
            for (const Word& word : words.value(0)) {
                if (word.text == QStringLiteral("act"))
                    lastRowCentre = qMax(lastRowCentre, word.box.center().y());
            }
            const double sectionStart = lastRowCentre - 44 + kRowPitch + 64;
            const bool fits = sectionStart + 396 <= bottom;
            if (qAbs(sectionStart + 396 - bottom) < 4)
                continue; // too close to call from text positions
            QVERIFY2(fits == (titlePage == 0),
                     qPrintable(QStringLiteral("%1 rows: section could start at %2 (limit %3) but its title is on page %4")
                                    .arg(firstPageRows - fewer).arg(sectionStart).arg(bottom).arg(titlePage + 1)));
            if (titlePage == 1) {
                const Word* title = findWord(words.value(1), QStringLiteral("Abnormal"));
                QVERIFY(title);
                QVERIFY2(qAbs(title->box.center().y() - (230 + 82 + 35)) <= 4, qPrintable(QString::number(title->box.center().y())));
            }
        }
        QCOMPARE(titlePages, (QSet<int>{0, 1}));
    }

    // The cells print what the rows hold: a missing key leaves its cell empty, a row that is not
    // a map still takes its place, and Chinese event texts come out of the file as written.
    void cellsPrintTheRowTexts()
    {
        const QVariantList activity{
            logRow(QStringLiteral("2024/05/06"), QStringLiteral("07:08 UTC"), QStringLiteral("Input Charging Initiated"), 7),
            QVariantMap{{QStringLiteral("date"), QStringLiteral("2024/05/05")},
                        {QStringLiteral("time"), QStringLiteral("06:07 UTC")},
                        {QStringLiteral("event"), QStringLiteral("no value here")}},
            QVariant(42),
            logRow(QStringLiteral("2024/05/04"), QStringLiteral("05:06 CST"), QStringLiteral("输入充电启动"), QString()),
        };
        const QVariantList abnormal{
            logRow(QStringLiteral("2024/05/03"), QStringLiteral("04:05 CST"), QStringLiteral("高温放电保护已激活"),
                   QStringLiteral("24 °C")),
        };
        const QString path = freshPath();
        QVERIFY(exportReport(path, activity, abnormal));

        const QStringList lines = pageLines(path).value(0);
        const QStringList rows = lines.filter(QRegularExpression(QStringLiteral(R"(^2024/05/)")));
        QCOMPARE(rows, (QStringList{
                           QStringLiteral("2024/05/06 07:08 UTC Input Charging Initiated 7"),
                           QStringLiteral("2024/05/05 06:07 UTC no value here"),
                           QStringLiteral("2024/05/04 05:06 CST 输入充电启动"),
                           QStringLiteral("2024/05/03 04:05 CST 高温放电保护已激活 24 °C"),
                       }));

        // The row that is not a map keeps its 66 units: the rows around it stand two apart.
        const auto words = pageWords(path).value(0);
        const Word* before = findWord(words, QStringLiteral("2024/05/05"));
        const Word* after = findWord(words, QStringLiteral("2024/05/04"));
        QVERIFY(before && after);
        QVERIFY2(qAbs(after->box.center().y() - before->box.center().y() - 2 * kRowPitch) <= 1,
                 qPrintable(QString::number(after->box.center().y() - before->box.center().y())));
    }

    // "Arial" must resolve to a metric twin, so that texts fill their boxes as laid out, and
    // every face must travel inside the file.
    void fontsAreEmbedded()
    {
        const QString path = freshPath();
        QVERIFY(exportReport(path, {logRow(QStringLiteral("2024/05/04"), QStringLiteral("05:06 CST"),
                                           QStringLiteral("输入充电启动"), QStringLiteral("1 V"))},
                             {}));
        const QStringList lines = runTool(QStringLiteral("pdffonts"), {path}).split('\n', Qt::SkipEmptyParts).mid(2);
        QStringList fonts;
        for (const QString& line : lines) {
            const QStringList fields = line.simplified().split(' ');
            QVERIFY2(fields.size() >= 7, qPrintable(line));
            QVERIFY2(fields.at(fields.size() - 5) == QStringLiteral("yes"), qPrintable("not embedded: " + line));
            fonts << fields.first();
        }
        QVERIFY2(fonts.contains(QStringLiteral("LiberationSans")) && fonts.contains(QStringLiteral("LiberationSans-Bold")),
                 qPrintable("Arial did not resolve to Liberation Sans (run scripts/setup.sh): " + fonts.join(", ")));
        QCOMPARE(fonts.size(), 3); // the two Latin faces and the CJK fallback
    }

    // The stamp is the local time of the export and the abbreviation of its offset from UTC;
    // an offset without one leaves just the date and time.
    void timeStampNamesTheLocalZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("abbreviation");
        QTest::newRow("UTC") << QByteArray("UTC") << QStringLiteral(" UTC");
        QTest::newRow("+09:00") << QByteArray("Asia/Tokyo") << QStringLiteral(" JST");
        QTest::newRow("-05:00 without summer time") << QByteArray("EST") << QStringLiteral(" EST");
        QTest::newRow("+05:45 has no abbreviation") << QByteArray("Asia/Kathmandu") << QString();
    }

    void timeStampNamesTheLocalZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, abbreviation);
        if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(zone)))
            QSKIP("tzdata is missing");
        const ZoneOverride local(zone);
        const QString format = QStringLiteral("yyyy/MM/dd HH:mm");
        const QString before = QDateTime::currentDateTime().toString(format);
        const QString path = freshPath();
        QVERIFY(exportReport(path, {}, {}));
        const QString after = QDateTime::currentDateTime().toString(format);

        const QString line = pageLines(path).value(0).value(1);
        QVERIFY2(line == QStringLiteral("Generated At: ") + before + abbreviation ||
                     line == QStringLiteral("Generated At: ") + after + abbreviation,
                 qPrintable(line + " / expected " + before + abbreviation));
    }

    // The identity boxes are lower than their text's line, so clipping to the box would cut the
    // tails of g, p, q, y; a text wider than its column must still stop at the column's edge.
    void textsKeepTheirTailsAndStayInTheirColumns()
    {
        const QString longEvent = QString(300, QLatin1Char('W'));
        const QString path = freshPath();
        QVERIFY(exportReport(path,
                             {logRow(QStringLiteral("2024/05/06"), QStringLiteral("07:08 UTC"), longEvent,
                                     QStringLiteral("1.500 A"))},
                             {}, {QStringLiteral("gpqy"), QString(), QString(), QString()}));
        const QImage page = renderFirstPage(path, scratch.filePath(QStringLiteral("render-%1").arg(++fileCounter)));
        QVERIFY(!page.isNull());
        const auto words = pageWords(path).value(0);

        // Tails: "gpqy" reaches well below the baseline where "Model no.:" sits.
        const Word* label = findWord(words, QStringLiteral("Model"));
        const Word* value = findWord(words, QStringLiteral("gpqy"));
        QVERIFY(label && value);
        // Each area ends above the ink of the line below.
        const QRect labelArea = QRectF(label->box.left(), label->box.top(), 600 - label->box.left() - 20,
                                       label->box.height() + 6).toRect();
        const QRect valueArea = value->box.adjusted(0, 0, 0, 6).toRect();
        const int descent = inkBottom(page, valueArea) - inkBottom(page, labelArea);
        // 10 pt at 300 dpi is 41.7 units; the tails of these letters go about a fifth of that.
        QVERIFY2(descent >= 7, qPrintable(QStringLiteral("tails reach %1 units below the baseline").arg(descent)));

        // Columns: the long event stops 10 units inside its column; the next 20 units stay clear.
        const Word* valueHeader = findWord(words, QStringLiteral("Value"));
        const Word* rowDate = findWord(words, QStringLiteral("2024/05/06"));
        QVERIFY(valueHeader && rowDate);
        const int valueColumn = qRound(valueHeader->box.left()) - 10;
        const int rowTop = qRound(rowDate->box.top());
        const int rowHeight = qRound(rowDate->box.height());
        QVERIFY2(hasInk(page, QRect(valueColumn - 30, rowTop, 18, rowHeight)), "the long event does not reach its box's edge");
        QVERIFY2(!hasInk(page, QRect(valueColumn - 8, rowTop, 16, rowHeight)), "the long event runs past its box");
        // The value beside it is still printed, in its own column.
        const Word* rowValue = findWord(words, QStringLiteral("1.500"));
        QVERIFY(rowValue);
        QCOMPARE(qRound(rowValue->box.left()), qRound(valueHeader->box.left()));
    }

    // The table fills the printable width less 180 units each side: Date, Time and Value take a
    // fifth of it each and Event two fifths; the rules run the same width.
    void tableSpansThePrintableWidth()
    {
        const QString path = freshPath();
        QVERIFY(exportReport(path, {}, {}));
        const int width = printableArea().width();
        const int table = width - 360;
        const auto words = pageWords(path).value(0);
        const int expectedLeft[4] = {180 + 10, 180 + table / 5 + 10, 180 + 2 * (table / 5) + 10,
                                     180 + 2 * (table / 5) + (2 * table) / 5 + 10};
        const QString titles[4] = {QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Event"),
                                   QStringLiteral("Value")};
        for (int column = 0; column < 4; ++column) {
            const Word* title = findWord(words, titles[column]);
            QVERIFY(title);
            QVERIFY2(qAbs(title->box.left() - expectedLeft[column]) <= 1,
                     qPrintable(QStringLiteral("%1 at %2, not %3").arg(titles[column]).arg(title->box.left()).arg(expectedLeft[column])));
        }

        // The rule under the identity block and the one under the first column header.
        const QImage page = renderFirstPage(path, scratch.filePath(QStringLiteral("render-%1").arg(++fileCounter)));
        QVERIFY(!page.isNull());
        for (const int ruleY : {686, 686 + 186 + 54}) {
            const QRect band(0, ruleY - 4, width, 9);
            QVERIFY2(hasInk(page, QRect(180, band.top(), 2, band.height())), qPrintable(QString::number(ruleY)));
            QVERIFY2(hasInk(page, QRect(width - 182, band.top(), 2, band.height())), qPrintable(QString::number(ruleY)));
            QVERIFY2(!hasInk(page, QRect(width - 176, band.top(), 40, band.height())), qPrintable(QString::number(ruleY)));
        }
    }

    void rowTextsComeFromTheFourKeys_data()
    {
        QTest::addColumn<QVariant>("entry");
        QTest::addColumn<ReportLogRow>("expected");
        QTest::newRow("log row") << QVariant(logRow(QStringLiteral("d"), QStringLiteral("t"), QStringLiteral("e"), QStringLiteral("v")))
                                 << ReportLogRow{QStringLiteral("d"), QStringLiteral("t"), QStringLiteral("e"), QStringLiteral("v")};
        QTest::newRow("numbers as decimal text")
            << QVariant(QVariantMap{{QStringLiteral("date"), 20240506}, {QStringLiteral("value"), -12.5}})
            << ReportLogRow{QStringLiteral("20240506"), QString(), QString(), QStringLiteral("-12.5")};
        QTest::newRow("no value") << QVariant(QVariantMap{{QStringLiteral("event"), QStringLiteral("e")}})
                                  << ReportLogRow{QString(), QString(), QStringLiteral("e"), QString()};
        QTest::newRow("number") << QVariant(42) << ReportLogRow{};
        QTest::newRow("text") << QVariant(QStringLiteral("2024/05/06")) << ReportLogRow{};
        QTest::newRow("list") << QVariant(QVariantList{QStringLiteral("d"), QStringLiteral("t")}) << ReportLogRow{};
        QTest::newRow("invalid") << QVariant() << ReportLogRow{};
    }

    void rowTextsComeFromTheFourKeys()
    {
        QFETCH(QVariant, entry);
        QFETCH(ReportLogRow, expected);
        const QList<ReportLogRow> rows = toReportRows({entry});
        QCOMPARE(rows.size(), 1);
        const ReportLogRow& row = rows.first();
        const QString printed = QStringList{row.date, row.time, row.event, row.value}.join('|');
        QVERIFY2(row == expected, qPrintable(printed));
    }

    // The Diagnostics page hands over JavaScript arrays of JavaScript objects.
    void qmlCallerPassesRowsAndAFileUrl()
    {
        qml_register_types_Quorvantine();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            import Quorvantine
            QtObject {
                function run(url) {
                    return PdfExporter.exportDiagnosticReport(url, "A1289", "AZ01", "HW 1", "FW 2",
                        [{date: "2024/05/06", time: "07:08 UTC", event: "Input Charging Ended", value: "", status: 1, ts: 1}],
                        [{date: "2024/05/05", time: "06:07 UTC", event: "OVP Protection Activated", value: "4.200 V"}])
                }
            })",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        const QString local = scratch.filePath(QStringLiteral("from qml %1"));
        QVariant result;
        QVERIFY(QMetaObject::invokeMethod(object.get(), "run", Q_RETURN_ARG(QVariant, result),
                                          Q_ARG(QVariant, QUrl::fromLocalFile(local).toString(QUrl::FullyEncoded))));
        QCOMPARE(result.toBool(), true);
        const QStringList lines = pageLines(local + QStringLiteral(".pdf")).value(0);
        QVERIFY(lines.contains(QStringLiteral("2024/05/06 07:08 UTC Input Charging Ended")));
        QVERIFY(lines.contains(QStringLiteral("2024/05/05 06:07 UTC OVP Protection Activated 4.200 V")));
        QVERIFY(lines.contains(QStringLiteral("Serial no.: AZ01")));
    }

    // ---- where the report goes ----

    void normalizedLocalPathDecodesOnlyFileUrls_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("local");
        QTest::newRow("file URL") << QStringLiteral("file:///home/u/Documents/r%20%231%25.pdf")
                                  << QStringLiteral("/home/u/Documents/r #1%.pdf");
        QTest::newRow("file URL, non-ASCII") << QStringLiteral("file:///tmp/%E6%8A%A5%E5%91%8A") << QStringLiteral("/tmp/报告");
        QTest::newRow("plain path keeps its percent signs") << QStringLiteral("/tmp/r%20 #1") << QStringLiteral("/tmp/r%20 #1");
        QTest::newRow("relative path") << QStringLiteral("out/report") << QStringLiteral("out/report");
        QTest::newRow("other scheme unchanged") << QStringLiteral("https://example.com/r.pdf") << QStringLiteral("https://example.com/r.pdf");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("file URL without a path") << QStringLiteral("file:") << QString();
    }

    void normalizedLocalPathDecodesOnlyFileUrls()
    {
        QFETCH(QString, argument);
        QFETCH(QString, local);
        QCOMPARE(normalizedLocalPath(argument), local);
    }

    // The file lands at the local path, with ".pdf" added unless the name ends in it (in any
    // case); missing folders are created. Nothing else appears beside it.
    void reportLandsAtTheLocalPath_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("asUrl");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << QStringLiteral("report") << false << QStringLiteral("report.pdf");
        QTest::newRow("upper-case suffix kept") << QStringLiteral("REPORT.PDF") << false << QStringLiteral("REPORT.PDF");
        QTest::newRow("other extension") << QStringLiteral("notes.txt") << false << QStringLiteral("notes.txt.pdf");
        QTest::newRow("file URL, percent-encoded") << QStringLiteral("r #1 50%") << true << QStringLiteral("r #1 50%.pdf");
        QTest::newRow("file URL with the suffix") << QStringLiteral("report.pdf") << true << QStringLiteral("report.pdf");
        QTest::newRow("missing folders") << QStringLiteral("Documents/new/report") << true
                                         << QStringLiteral("Documents/new/report.pdf");
    }

    void reportLandsAtTheLocalPath()
    {
        QFETCH(QString, given);
        QFETCH(bool, asUrl);
        QFETCH(QString, written);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString local = folder.filePath(given);
        const QString argument = asUrl ? QUrl::fromLocalFile(local).toString(QUrl::FullyEncoded) : local;
        QVERIFY(exportReport(argument, numberedRows(QStringLiteral("act"), 2), {}));

        QFile file(folder.filePath(written));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QVERIFY(file.read(5) == "%PDF-");
        QStringList everything;
        for (QDirIterator it(folder.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString found = QDir(folder.path()).relativeFilePath(it.next());
            if (!written.startsWith(found + '/'))
                everything << found;
        }
        QCOMPARE(everything, QStringList{written});
    }

    // Nothing to write to: both exports refuse, silently, and nothing is created.
    void emptyDestinationIsRefused_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("empty") << QString();
        QTest::newRow("file URL without a path") << QStringLiteral("file:");
        QTest::newRow("file URL with an empty host and path") << QStringLiteral("file://");
    }

    void emptyDestinationIsRefused()
    {
        QFETCH(QString, argument);
        const QString previous = QDir::currentPath();
        QTemporaryDir folder;
        QVERIFY(folder.isValid() && QDir::setCurrent(folder.path()));
        const LogWatch log;
        const bool report = exportReport(argument, numberedRows(QStringLiteral("act"), 1), {});
        const bool logged = PdfExporter::instance()->exportLog(argument);
        QDir::setCurrent(previous);
        QVERIFY(!report);
        QVERIFY(!logged);
        QCOMPARE(log.lines(), QStringList());
        QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    // A report that cannot be created fails with one log line that names the file and says why;
    // what stood in the way is left alone.
    void unwritableDestinationIsLogged_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("obstacleIsFolder");
        QTest::newRow("a folder has the file's name") << QStringLiteral("taken") << QStringLiteral("taken.pdf") << true;
        QTest::newRow("a file has the folder's name") << QStringLiteral("plain/sub/report") << QStringLiteral("plain") << false;
    }

    void unwritableDestinationIsLogged()
    {
        QFETCH(QString, given);
        QFETCH(QString, obstacle);
        QFETCH(bool, obstacleIsFolder);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        if (obstacleIsFolder) {
            QVERIFY(QDir(folder.path()).mkdir(obstacle));
        } else {
            QFile blocker(folder.filePath(obstacle));
            QVERIFY(blocker.open(QIODevice::WriteOnly) && blocker.write("kept") == 4);
        }
        const LogWatch log;
        QVERIFY(!exportReport(folder.filePath(given), numberedRows(QStringLiteral("act"), 3), {}));

        const QStringList lines = log.lines();
        QVERIFY2(lines.size() == 1, qPrintable(lines.join('\n')));
        const QString local = folder.filePath(given + QStringLiteral(".pdf"));
        QVERIFY2(lines.first().startsWith(QStringLiteral("exportDiagnosticReport: ")) && lines.first().contains(local) &&
                     QRegularExpression(QStringLiteral(": [^:]+$")).match(lines.first().mid(lines.first().indexOf(local) + local.size())).hasMatch(),
                 qPrintable(lines.first()));
        const QFileInfo left(folder.filePath(obstacle));
        QCOMPARE(left.isDir(), obstacleIsFolder);
        if (!obstacleIsFolder)
            QCOMPARE(left.size(), 4);
    }

    // A disk that fills up while the report is written: the part written is not a report, and
    // the log says so once. A file the report would have replaced is left as it was.
    void writeFailingPartWayIsNotASuccess_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("fileLimit");
        QTest::addColumn<bool>("earlierFile");
        QTest::newRow("while pages are still drawn") << 400 << 1024 << false;
        QTest::newRow("in the file's tail") << 2 << 4096 << false;
        QTest::newRow("over an earlier report") << 400 << 1024 << true;
    }

    void writeFailingPartWayIsNotASuccess()
    {
        QFETCH(int, rows);
        QFETCH(int, fileLimit);
        QFETCH(bool, earlierFile);
        const QString path = freshPath();
        const QByteArray earlier("an earlier report");
        if (earlierFile) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
        }
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = rlim_t(fileLimit);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const LogWatch log;
        const bool written = exportReport(path, numberedRows(QStringLiteral("act"), rows), {});
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!written);
        if (earlierFile) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), earlier);
        } else {
            QVERIFY(!QFile::exists(path));
        }
        const QStringList lines = log.lines();
        QVERIFY2(lines.size() == 1, qPrintable(lines.join('\n')));
        QVERIFY2(lines.first().startsWith(QStringLiteral("exportDiagnosticReport: cannot write ") + path + ": "),
                 qPrintable(lines.first()));
    }

    // ---- the log export ----

    // A save dialog hands over a file URL (percent-encoded); scripts may pass a plain path.
    // Either way the log lands at the local path and is emptied.
    void exportLogWritesToTheLocalPath_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("written");
        const QString plain = scratch.filePath(QStringLiteral("plain log.txt"));
        const QString viaUrl = scratch.filePath(QStringLiteral("from dialog #1 %.log"));
        QTest::newRow("file URL") << QUrl::fromLocalFile(viaUrl).toString(QUrl::FullyEncoded) << viaUrl;
        QTest::newRow("plain path with a space") << plain << plain;
    }

    void exportLogWritesToTheLocalPath()
    {
        QFETCH(QString, argument);
        QFETCH(QString, written);

        LoggerManager::instance() << "exported line" << std::endl;
        QVERIFY(PdfExporter::instance()->exportLog(argument));

        QFile file(written);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
        QVERIFY(file.readAll().endsWith("  exported line\n"));
        QCOMPARE(logMessages(), QStringList());
    }

    // Nothing to write to: false, and the log keeps its entries.
    void exportLogRefusesAnEmptyPath_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("empty") << QString();
        QTest::newRow("file URL without a path") << QStringLiteral("file:");
        QTest::newRow("file URL with an empty host and path") << QStringLiteral("file://");
    }

    void exportLogRefusesAnEmptyPath()
    {
        QFETCH(QString, argument);
        LoggerManager::instance() << "kept line" << std::endl;
        QVERIFY(!PdfExporter::instance()->exportLog(argument));
        QVERIFY(logMessages().contains(QStringLiteral("kept line")));
        QVERIFY(LoggerManager::instance().exportLog(scratch.filePath(QStringLiteral("discard.log"))));
    }

    void exportLogReportsAFailedWrite()
    {
        LoggerManager::instance() << "kept line" << std::endl;
        // A folder stands where the file should go.
        QVERIFY(!PdfExporter::instance()->exportLog(QUrl::fromLocalFile(scratch.path()).toString()));
        QVERIFY(logMessages().contains(QStringLiteral("kept line")));
    }

    // The engine must neither build a second object nor delete the process-wide one at its end.
    void qmlEngineSharesAndNeverDeletesTheInstance()
    {
        qml_register_types_Quorvantine();
        const int typeId = qmlTypeId("Quorvantine", 1, 0, "PdfExporter");
        QVERIFY(typeId >= 0);

        QPointer<PdfExporter> shared = PdfExporter::instance();
        {
            QQmlEngine engine;
            QCOMPARE(engine.singletonInstance<PdfExporter*>(typeId), shared.data());
            QCOMPARE(QJSEngine::objectOwnership(shared), QJSEngine::CppOwnership);
        }
        QVERIFY(!shared.isNull());
        QQmlEngine second;
        QCOMPARE(second.singletonInstance<PdfExporter*>(typeId), shared.data());
    }
};

QTEST_MAIN(TestPdfExporter)

#include "tst_pdfexporter.moc"
