#include "PdfExporter.h"

#include "FileReplacement.h"
#include "I18n.h"
#include "LoggerManager.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QJSEngine>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>

namespace quorvantine::common {

QString normalizedLocalPath(const QString& path)
{
    const QUrl url(path, QUrl::TolerantMode);
    return url.isLocalFile() ? url.toLocalFile() : path;
}

QList<ReportLogRow> toReportRows(const QVariantList& logs)
{
    QList<ReportLogRow> rows;
    rows.reserve(logs.size());
    for (const QVariant& entry : logs) {
        if (entry.typeId() != QMetaType::QVariantMap) {
            rows.append(ReportLogRow{});
            continue;
        }
        const QVariantMap map = entry.toMap();
        rows.append(ReportLogRow{map.value(QStringLiteral("date")).toString(),
                                 map.value(QStringLiteral("time")).toString(),
                                 map.value(QStringLiteral("event")).toString(),
                                 map.value(QStringLiteral("value")).toString()});
    }
    return rows;
}

namespace {

// Layout in device units of the writer (1/300 inch), from the top left of the printable area.
constexpr int kResolution = 300;
constexpr int kLeft = 180;     // left edge of every text and rule; also the right inset of rules
constexpr int kPageTop = 230;  // y of the first thing on every page
constexpr int kBottomInset = 180;
constexpr int kCellInset = 10;

void logLine(const QString& message)
{
    LoggerManager::instance() << message << std::endl;
}

QFont reportFont(int pointSize, QFont::Weight weight)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(pointSize);
    font.setWeight(weight);
    font.setItalic(false);
    return font;
}

// "yyyy/MM/dd HH:mm " and the abbreviation of the local zone's offset, when it has one.
QString reportTimeStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    const auto offsetMinutes = static_cast<int16_t>(now.offsetFromUtc() / 60);
    return now.toString(QStringLiteral("yyyy/MM/dd HH:mm ")) + I18n::instance()->offsetToAbbreviation(offsetMinutes);
}

// Draws the report page by page, keeping the running vertical position.
class ReportPainter
{
public:
    ReportPainter(QPdfWriter& writer, QPainter& painter)
        : writer(writer),
          painter(painter),
          right(writer.width() - kLeft),
          bottom(writer.height() - kBottomInset),
          titleFont(reportFont(24, QFont::Bold)),
          sectionFont(reportFont(15, QFont::Bold)),
          bodyFont(reportFont(10, QFont::Normal))
    {
        const int tableWidth = writer.width() - 2 * kLeft;
        // Event is (2 × T) / 5, not twice T / 5: the truncation differs.
        const int widths[4] = {tableWidth / 5, tableWidth / 5, (2 * tableWidth) / 5, tableWidth / 5};
        int left = kLeft;
        for (int column = 0; column < 4; ++column) {
            columnLeft[column] = left;
            columnWidth[column] = widths[column];
            left += widths[column];
        }
        painter.setPen(QPen(Qt::black));
    }

    void drawHead(const QString& modelNo, const QString& serialNo, const QString& hardwareVersion,
                  const QString& firmwareVersion, const QString& timeStamp)
    {
        painter.setFont(titleFont);
        drawText(QRect(kLeft, y, 1200, 100), QStringLiteral("Diagnostic Report"));

        painter.setFont(bodyFont);
        const auto identityLine = [this](int advance, const QString& label, const QString& value) {
            y += advance;
            drawText(QRect(kLeft, y, 1200, 38), label);
            drawText(QRect(600, y, 1200, 38), value);
        };
        identityLine(146, QStringLiteral("Generated At:"), timeStamp);
        identityLine(90, QStringLiteral("Model no.:"), modelNo);
        identityLine(48, QStringLiteral("Serial no.:"), serialNo);
        identityLine(48, QStringLiteral("Hardware Version:"), hardwareVersion);
        identityLine(48, QStringLiteral("Firmware Version:"), firmwareVersion);

        if (y + 232 > bottom)
            newPage();
        else
            y += 76;
        drawSeparator(right, y);
    }

    void drawLogSection(const QString& title, const QVariantList& logs)
    {
        const QList<ReportLogRow> rows = toReportRows(logs);
        if (y + 396 > bottom)
            newPage();
        painter.setFont(sectionFont);
        drawText(QRect(kLeft, y + 82, 1200, 70), title);
        y += 186;
        drawTableHeader();
        if (rows.isEmpty())
            return;

        // The header left the body font set.
        for (const ReportLogRow& row : rows) {
            if (y + 66 > bottom) {
                newPage();
                if (pageLost)
                    return;
                drawTableHeader();
            }
            const QString* cells[4] = {&row.date, &row.time, &row.event, &row.value};
            for (int column = 0; column < 4; ++column)
                drawText(cellBox(column, y + 22, 44), *cells[column]);
            y += 66;
        }
    }

    // The header is drawn at y; the rule under it ends at the new y.
    void drawTableHeader()
    {
        static const QString titles[4] = {QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Event"),
                                          QStringLiteral("Value")};
        painter.setFont(bodyFont);
        for (int column = 0; column < 4; ++column)
            drawText(cellBox(column, y, 42), titles[column]);
        y += 54;
        drawSeparator(right, y);
    }

    void drawSeparator(int rightEdge, int atY)
    {
        const QPen kept = painter.pen();
        painter.setPen(QPen(QBrush(Qt::black), 4.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(QPointF(kLeft, atY), QPointF(rightEdge, atY));
        painter.setPen(kept);
    }

    void skip(int units) { y += units; }

    // False once a finished page could not be written out; the rest is not drawn.
    bool intact() const { return !pageLost; }

    void newPage()
    {
        // The writer finishes a page into the file here and fails only when that write failed.
        if (!writer.newPage())
            pageLost = true;
        painter.setPen(QPen(Qt::black));
        y = kPageTop;
    }

private:
    QRect cellBox(int column, int top, int height) const
    {
        return QRect(columnLeft[column] + kCellInset, top, columnWidth[column] - 2 * kCellInset, height);
    }

    // One line, left-aligned and vertically centred in `box`. The boxes are lower than their
    // fonts' line height, so clipping to the whole box would cut the tails of g, p, q and y:
    // a text too wide for its box is clipped at the box's left and right edges only.
    void drawText(const QRect& box, const QString& text)
    {
        constexpr int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
        const QFontMetrics metrics = painter.fontMetrics();
        if (metrics.horizontalAdvance(text) <= box.width()) {
            painter.drawText(box, flags, text);
            return;
        }
        const int spare = metrics.height();
        painter.save();
        painter.setClipRect(box.adjusted(0, -spare, 0, spare), Qt::IntersectClip);
        painter.drawText(box, flags, text);
        painter.restore();
    }

    QPdfWriter& writer;
    QPainter& painter;
    const int right;  // right end of every rule
    const int bottom; // nothing may reach below this
    const QFont titleFont;
    const QFont sectionFont;
    const QFont bodyFont;
    int columnLeft[4] = {};
    int columnWidth[4] = {};
    int y = kPageTop;
    bool pageLost = false;
};

} // namespace

PdfExporter* PdfExporter::instance()
{
    static PdfExporter* const self = new PdfExporter();
    return self;
}

PdfExporter* PdfExporter::create(QQmlEngine*, QJSEngine*)
{
    PdfExporter* self = instance();
    // The engine would otherwise delete the process-wide object with itself.
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

bool PdfExporter::exportDiagnosticReport(const QString& path, const QString& modelNo, const QString& serialNo,
                                         const QString& hardwareVersion, const QString& firmwareVersion,
                                         const QVariantList& activityLogs, const QVariantList& abnormalLogs)
{
    QString local = normalizedLocalPath(path);
    if (local.isEmpty())
        return false;
    if (!local.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        local += QStringLiteral(".pdf");
    const QString timeStamp = reportTimeStamp();

    // Written beside the destination and put in place only when whole. The folder is made when
    // missing: the dialog presets one in Documents, which a fresh system may not have yet.
    FileReplacement file(local);
    if (!file.open()) {
        logLine(QStringLiteral("exportDiagnosticReport: ") + file.failure());
        return false;
    }

    bool intact = false;
    bool ended = false;
    {
        QPdfWriter writer(&file.device());
        writer.setPageSize(QPageSize(QPageSize::A2));
        writer.setResolution(kResolution);
        writer.setTitle(QStringLiteral("Diagnostic Report"));

        QPainter painter;
        if (!painter.begin(&writer)) {
            logLine(QStringLiteral("exportDiagnosticReport: cannot start drawing on %1").arg(local));
            file.cancel();
            return false;
        }
        ReportPainter report(writer, painter);
        report.drawHead(modelNo, serialNo, hardwareVersion, firmwareVersion, timeStamp);
        report.drawLogSection(QStringLiteral("Activity Logs"), activityLogs);
        report.skip(64);
        report.drawLogSection(QStringLiteral("Abnormal Logs"), abnormalLogs);
        intact = report.intact();
        ended = painter.end();
    }
    if (!ended) {
        logLine(QStringLiteral("exportDiagnosticReport: painter.end() failed"));
        file.cancel();
        return false;
    }
    // A write that failed part way (a full disk) must not pass for a report.
    if (!intact) {
        logLine(QStringLiteral("exportDiagnosticReport: cannot write %1: %2").arg(local, file.device().errorString()));
        file.cancel();
        return false;
    }
    if (!file.commit()) {
        logLine(QStringLiteral("exportDiagnosticReport: ") + file.failure());
        return false;
    }
    if (!file.writesInPlace() && QFileInfo(local).size() <= 0) {
        logLine(QStringLiteral("exportDiagnosticReport: file empty or size zero"));
        QFile::remove(local);
        return false;
    }
    return true;
}

bool PdfExporter::exportLog(const QString& path)
{
    // A save dialog hands over a file URL; other callers may pass a plain path.
    const QString local = normalizedLocalPath(path);
    if (local.isEmpty()) {
        return false;
    }
    return LoggerManager::instance().exportLog(local);
}

} // namespace quorvantine::common
