// The diagnostic report for two logs of N rows each, as the Diagnostics page exports it: time of
// the export call (rows already built, as the page holds them), pages and file size. A small
// harness of its own: one report of the largest size takes seconds, too long for Google
// Benchmark's repetitions.
//   bench_report [ROWS ...] [--repeat N] [--keep FOLDER]
// ROWS defaults to 3000 65535; --keep leaves the last report of each case in FOLDER.
#include "common/I18n.h"
#include "common/PdfExporter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using quorvantine::common::I18n;
using quorvantine::common::PdfExporter;

namespace {

// Rows shaped as the device service's cached log rows, newest first, one minute apart.
QVariantList logRows(int count, bool abnormal, const QLocale& language)
{
    I18n* i18n = I18n::instance();
    const qint64 newest = 1735689600; // 2025-01-01 00:00 UTC
    QVariantList rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(newest - 60 * qint64(i), Qt::UTC);
        const auto code = uint8_t(abnormal ? i % 6 : i % 18);
        const auto status = uint8_t(i % 4);
        rows << QVariantMap{
            {QStringLiteral("date"), at.toString(QStringLiteral("yyyy/MM/dd"))},
            {QStringLiteral("ts"), at.toSecsSinceEpoch()},
            {QStringLiteral("time"), at.toString(QStringLiteral("HH:mm")) + QStringLiteral(" UTC")},
            {QStringLiteral("event"), abnormal ? i18n->resolveAbnormalEvent(code, status, language)
                                               : i18n->resolveActivityEvent(code, language)},
            {QStringLiteral("value"), abnormal ? QStringLiteral("%1.%2 V").arg(4).arg(i % 1000, 3, 10, QLatin1Char('0'))
                                               : QString::number(i % 100)},
            {QStringLiteral("status"), int(status)},
        };
    }
    return rows;
}

int pageCount(const QString& file)
{
    QFile pdf(file);
    if (!pdf.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral(R"(/Type\s*/Page[^s])"));
    return int(QString::fromLatin1(pdf.readAll()).count(page));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);

    QList<int> sizes;
    int repeat = 3;
    QString keep;
    const QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--repeat") && i + 1 < arguments.size())
            repeat = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == QStringLiteral("--keep") && i + 1 < arguments.size())
            keep = arguments[++i];
        else if (arguments[i].toInt() > 0)
            sizes << arguments[i].toInt();
    }
    if (sizes.isEmpty())
        sizes = {3000, 65535};

    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    if (!keep.isEmpty())
        QDir().mkpath(keep);

    struct Case {
        int rows;
        QLocale language;
        const char* name;
    };
    QList<Case> cases;
    for (int rows : sizes) {
        cases << Case{rows, I18n::englishLocale(), "en"};
        // Chinese event texts fall back to the CJK font; see what that costs at the first size.
        if (rows == sizes.first())
            cases << Case{rows, I18n::chineseLocale(), "zh"};
    }

    std::printf("%-24s %10s %10s %10s %7s %12s\n", "report", "median s", "min s", "max s", "pages", "bytes");
    for (const Case& c : cases) {
        const QVariantList activity = logRows(c.rows, false, c.language);
        const QVariantList abnormal = logRows(c.rows, true, c.language);
        const QString file = (keep.isEmpty() ? scratch.path() : keep) +
                             QStringLiteral("/report_%1_%2.pdf").arg(c.rows).arg(QLatin1String(c.name));
        std::vector<double> seconds;
        for (int run = 0; run < repeat; ++run) {
            QElapsedTimer timer;
            timer.start();
            const bool written = PdfExporter::instance()->exportDiagnosticReport(
                file, QStringLiteral("A1289"), QStringLiteral("AZ0123456789"), QStringLiteral("HW 1.2"),
                QStringLiteral("FW 3.4.5"), activity, abnormal);
            seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
            if (!written) {
                std::fprintf(stderr, "bench_report: export failed for %d rows\n", c.rows);
                return 1;
            }
        }
        std::sort(seconds.begin(), seconds.end());
        const QString label = QStringLiteral("%1 + %1 rows (%2)").arg(c.rows).arg(QLatin1String(c.name));
        std::printf("%-24s %10.3f %10.3f %10.3f %7d %12lld\n", qPrintable(label), seconds[seconds.size() / 2],
                    seconds.front(), seconds.back(), pageCount(file), QFileInfo(file).size());
        std::fflush(stdout);
    }
    return 0;
}
