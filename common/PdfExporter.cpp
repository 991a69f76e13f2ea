#include "PdfExporter.h"

#include "LoggerManager.h"

#include <QJSEngine>
#include <QUrl>

namespace quorvantine::common {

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

bool PdfExporter::exportLog(const QString& path)
{
    // A save dialog hands over a file URL; other callers may pass a plain path.
    const QUrl url(path, QUrl::TolerantMode);
    const QString localPath = url.isLocalFile() ? url.toLocalFile() : path;
    if (localPath.isEmpty()) {
        return false;
    }
    return LoggerManager::instance().exportLog(localPath);
}

} // namespace quorvantine::common
