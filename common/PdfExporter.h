#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quorvantine::common {

// Writes files that the user asked to export from the QML pages.
class PdfExporter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static PdfExporter* instance();
    static PdfExporter* create(QQmlEngine* engine, QJSEngine* jsEngine);

    // Writes the process log to `path` (a file URL or a plain local path), newest entry first,
    // and empties it. False, with nothing written, when the path is empty or the write fails.
    Q_INVOKABLE bool exportLog(const QString& path);

private:
    // Not public: with a public default constructor Qt 6.4 builds a second object for QML
    // instead of calling create().
    PdfExporter() = default;
};

} // namespace quorvantine::common
