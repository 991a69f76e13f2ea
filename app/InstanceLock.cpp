#include "InstanceLock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quorvantine::app {

namespace {

QString lockPath(const QString& folder)
{
    return (folder.isEmpty() ? InstanceLock::defaultFolder() : folder) + QLatin1Char('/')
           + QLatin1String(InstanceLock::kFileName);
}

} // namespace

QString InstanceLock::defaultFolder()
{
    // Per user on every platform: XDG_RUNTIME_DIR on Linux (or a private folder Qt makes).
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

InstanceLock::InstanceLock(const QString& folder) : filePath(lockPath(folder)), lock(filePath)
{
    lock.setStaleLockTime(0);
}

InstanceLock::Outcome InstanceLock::tryAcquire()
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        failure = QStringLiteral("cannot create the folder %1").arg(folder);
        return Outcome::Failed;
    }
    if (lock.tryLock(100))
        return Outcome::Acquired;
    switch (lock.error()) {
    case QLockFile::LockFailedError:
        return Outcome::HeldByAnother;
    case QLockFile::PermissionError:
        failure = QStringLiteral("no permission to create %1").arg(filePath);
        return Outcome::Failed;
    default:
        failure = QStringLiteral("cannot create %1").arg(filePath);
        return Outcome::Failed;
    }
}

} // namespace quorvantine::app
