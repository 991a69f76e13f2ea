// The platform layer for desktops without application bundles or disk images (Linux, and any
// system without a layer of its own). Nothing there is ever relocated, so only the answer to
// "where does the application live" matters; the other operations are plain Qt and stay
// usable. The main window draws its own frame and controls there, so the title bar is left alone.

#include "PlatformLayer.h"

#include "common/LoggerManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace quorvantine::app {

namespace {

bool copyTree(const QString& from, const QString& to, QString* errorDescription)
{
    const QFileInfo source(from);
    if (!source.isDir()) {
        QFile file(from);
        if (file.copy(to)) {
            return true;
        }
        *errorDescription = file.errorString();
        return false;
    }
    if (!QDir().mkpath(to)) {
        *errorDescription = QStringLiteral("cannot create %1").arg(to);
        return false;
    }
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (!copyTree(it.filePath(), to + QLatin1Char('/') + it.fileName(), errorDescription)) {
            return false;
        }
    }
    return true;
}

class GenericPlatform final : public PlatformLayer
{
public:
    QString applicationBundlePath() const override { return {}; }

    bool isWritable(const QString& path) const override { return QFileInfo(path).isWritable(); }

    QStringList userApplicationFolders() const override
    {
        return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    }

    bool createFolder(const QString& path) override { return QDir().mkpath(path); }

    bool exists(const QString& path) const override { return QFileInfo::exists(path); }

    bool copy(const QString& from, const QString& to, QString* errorDescription) override
    {
        return copyTree(from, to, errorDescription);
    }

    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        return QProcess::startDetached(program, arguments, QString());
    }

    // A Qt Quick application has no widget toolkit for a modal box: the text goes to the log
    // and to the terminal.
    void showAlert(const QString& title, const QString& text, const QString&) override
    {
        common::LoggerManager::instance() << title << ": " << text << std::endl;
        qWarning("%s: %s", qUtf8Printable(title), qUtf8Printable(text));
    }

    void configureWindowChrome(QWindow*, const QColor&) override {}
};

} // namespace

PlatformLayer& systemPlatform()
{
    static GenericPlatform platform;
    return platform;
}

} // namespace quorvantine::app
