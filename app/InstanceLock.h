#pragma once

#include <QLockFile>
#include <QString>

namespace quorvantine::app {

// One running instance per user. The lock file lives in the user's own runtime folder: the
// temporary folder is shared by every user, and another user's instance must not keep ours
// from starting.
class InstanceLock
{
public:
    enum class Outcome {
        Acquired,
        HeldByAnother, // a live instance holds it: quit quietly
        Failed,        // the lock could not be taken at all (no permission, no space, ...)
    };

    static constexpr const char* kFileName = "Quorvantine.lock";

    // `folder` empty: the user's runtime folder.
    explicit InstanceLock(const QString& folder = {});

    // One attempt of up to 100 ms. Age never makes a lock stale; a lock left by a process
    // that no longer runs is taken over.
    Outcome tryAcquire();
    QString path() const { return filePath; }
    // Why the lock could not be taken, for the user.
    QString failureText() const { return failure; }

    static QString defaultFolder();

private:
    QString filePath;
    QLockFile lock;
    QString failure;
};

} // namespace quorvantine::app
