#pragma once

#include <QLockFile>
#include <QString>

namespace quorvantine::app {

// One running instance per user. The lock file lives in a folder of the user's own: the
// temporary folder is shared by every user, and another user's instance (or a file another
// user put there first) must not keep ours from starting.
class InstanceLock
{
public:
    enum class Outcome {
        Acquired,
        HeldByAnother, // a live instance holds it: quit quietly
        Failed,        // the lock could not be taken at all (no permission, no space, ...)
    };

    static constexpr const char* kFileName = "Quorvantine.lock";

    // `folder` empty: defaultFolder().
    explicit InstanceLock(const QString& folder = {});

    // One attempt of up to 100 ms. Age never makes a lock stale; a lock left by a process
    // that no longer runs is taken over.
    Outcome tryAcquire();
    QString path() const { return filePath; }
    // Why the lock could not be taken, for the user.
    QString failureText() const { return failure; }

    // The user's runtime folder when it is private to the user; else a folder of the user's
    // own in the user's cache folder, made when missing. Empty when neither can be had.
    static QString defaultFolder();

private:
    QString filePath;
    QLockFile lock;
    QString failure;
};

} // namespace quorvantine::app
