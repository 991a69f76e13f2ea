#include "FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quorvantine::common {

namespace {

// Why `folder` could not be made: the nearest part of it that exists is a file, or a folder that
// refused a new entry.
QString folderObstacle(const QString& folder)
{
    QFileInfo existing(folder);
    while (!existing.exists() && !existing.isRoot())
        existing.setFile(existing.absolutePath());
    if (!existing.isDir())
        return QStringLiteral("%1 is not a folder").arg(existing.absoluteFilePath());
    return QStringLiteral("cannot create folders in %1").arg(existing.absoluteFilePath());
}

} // namespace

FileReplacement::FileReplacement(const QString& path)
{
    const QFileInfo info(path);
    target = info.absoluteFilePath();
    inPlace = info.exists() && !info.isFile() && !info.isDir();
    if (inPlace)
        file = std::make_unique<QFile>(target);
    else
        file = std::make_unique<QSaveFile>(target);
}

FileReplacement::~FileReplacement()
{
    if (file->isOpen())
        cancel();
}

bool FileReplacement::open()
{
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        failureText = QStringLiteral("cannot write %1: %2").arg(target, folderObstacle(folder));
        return false;
    }
    if (!file->open(inPlace ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::WriteOnly)) {
        failureText = QStringLiteral("cannot create %1: %2").arg(target, file->errorString());
        return false;
    }
    return true;
}

bool FileReplacement::writeAll(const QByteArray& bytes)
{
    if (file->write(bytes) == bytes.size())
        return true;
    failureText = QStringLiteral("cannot write %1: %2").arg(target, file->errorString());
    cancel();
    return false;
}

bool FileReplacement::commit()
{
    // An error of an earlier write stays set, where flushing or committing would report only
    // their own.
    bool complete = file->error() == QFileDevice::NoError && file->flush();
    if (complete) {
        if (inPlace)
            file->close();
        else
            complete = static_cast<QSaveFile*>(file.get())->commit(); // closes it either way
    }
    if (!complete) {
        failureText = QStringLiteral("cannot write %1: %2").arg(target, file->errorString());
        cancel();
        return false;
    }
    return true;
}

void FileReplacement::cancel()
{
    if (!file->isOpen())
        return;
    if (inPlace) {
        file->close();
        return;
    }
    // A QSaveFile is closed by committing; cancelled first, the commit discards what was written.
    auto* saving = static_cast<QSaveFile*>(file.get());
    saving->cancelWriting();
    saving->commit();
}

} // namespace quorvantine::common
