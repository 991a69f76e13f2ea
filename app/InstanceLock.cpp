#include "InstanceLock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace quorvantine::app {

namespace {

// A folder in which no other user can create the lock before us.
bool isPrivateFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
#ifdef Q_OS_UNIX
    if (info.ownerId() != ::geteuid())
        return false;
    return !(info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
#else
    return true;
#endif
}

QString runtimeFolder()
{
#ifdef Q_OS_UNIX
    // Not Qt's runtime location: without XDG_RUNTIME_DIR it warns on every start and falls back
    // to a folder in the shared temporary folder, which another user can make first (and then
    // it has no answer at all).
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
#else
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
    return !runtime.isEmpty() && isPrivateFolder(runtime) ? runtime : QString();
}

// Under the user's home, which no other user can write to.
QString cacheFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    const QString folder = cache + QStringLiteral("/Quorvantine");
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return isPrivateFolder(folder) ? folder : QString();
}

QString lockPath(const QString& folder)
{
    const QString base = folder.isEmpty() ? InstanceLock::defaultFolder() : folder;
    // Never a path on an empty folder: that would be a file at the root.
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + QLatin1String(InstanceLock::kFileName);
}

} // namespace

QString InstanceLock::defaultFolder()
{
    const QString runtime = runtimeFolder();
    return runtime.isEmpty() ? cacheFolder() : runtime;
}

InstanceLock::InstanceLock(const QString& folder) : filePath(lockPath(folder)), lock(filePath)
{
    lock.setStaleLockTime(0);
}

InstanceLock::Outcome InstanceLock::tryAcquire()
{
    if (filePath.isEmpty()) {
        failure = QStringLiteral("no folder of this user's own for it: the runtime folder (XDG_RUNTIME_DIR) "
                                 "is unset or not private, and the cache folder cannot be used");
        return Outcome::Failed;
    }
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
