#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quorvantine::common {

// The local file path behind `path`: a file URL (as a QML file dialog hands it over) becomes
// its percent-decoded local path; anything else, the empty string included, passes unchanged.
QString normalizedLocalPath(const QString& path);

// One row of a report table, as printed.
struct ReportLogRow {
    QString date;
    QString time;
    QString event;
    QString value;
};

// The printable texts of log rows ("date", "time", "event", "value"), in list order. A missing
// key prints empty; an entry that is not a map still takes a row, with four empty cells.
QList<ReportLogRow> toReportRows(const QVariantList& logs);

// Writes files that the user asked to export from the QML pages.
class PdfExporter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static PdfExporter* instance();
    static PdfExporter* create(QQmlEngine* engine, QJSEngine* jsEngine);

    // Writes the diagnostic report (identity block, then the activity and abnormal logs, rows in
    // the order given) as an A2 PDF at `path` (a file URL or a plain local path; ".pdf" is
    // appended unless the name already ends in it). True when a non-empty PDF stands there
    // afterwards; every failure after the path check is written to the process log.
    Q_INVOKABLE bool exportDiagnosticReport(const QString& path, const QString& modelNo,
                                            const QString& serialNo, const QString& hardwareVersion,
                                            const QString& firmwareVersion, const QVariantList& activityLogs,
                                            const QVariantList& abnormalLogs);

    // Writes the process log to `path` (a file URL or a plain local path), newest entry first,
    // and empties it. False, with nothing written, when the path is empty or the write fails.
    Q_INVOKABLE bool exportLog(const QString& path);

private:
    // Not public: with a public default constructor Qt 6.4 builds a second object for QML
    // instead of calling create().
    explicit PdfExporter(QObject* parent = nullptr) : QObject(parent) {}
};

} // namespace quorvantine::common
