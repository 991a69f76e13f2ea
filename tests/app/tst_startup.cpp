#include "app/InstanceLock.h"

#include <QProcess>

#include <unistd.h>
#include <QTemporaryDir>
#include <QtTest>

using quorvantine::app::InstanceLock;

namespace {

// A window that stays until it is killed, and one that closes itself at once.
const char* const kStays = "import QtQuick\nWindow { visible: true; width: 64; height: 64 }\n";
const char* const kQuits = "import QtQuick\nWindow { visible: true; Component.onCompleted: Qt.quit() }\n";
const char* const kBroken = "import QtQuick\nWindow { visible: true; notAProperty: 1 }\n";

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;

    QString writeQml(const QString& name, const char* text)
    {
        QFile file(scratch.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(text);
        return QUrl::fromLocalFile(file.fileName()).toString();
    }

    static QString runtimeFolder()
    {
        static QTemporaryDir folder; // 0700, as a runtime folder must be
        return folder.path();
    }

    static QString runner() { return QCoreApplication::applicationDirPath() + QStringLiteral("/startup_runner"); }

    // Starts the application's start-up with a window and a lock folder (empty: its own
    // choice), in a session with a runtime folder or, with `cacheHome`, without one.
    static std::unique_ptr<QProcess> start(const QString& mainUrl, const QString& lockFolder,
                                           const QString& cacheHome = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (cacheHome.isEmpty()) {
            // A runtime folder as a desktop session has one.
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        } else {
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
        }
        process->setProcessEnvironment(environment);
        process->start(runner(), {mainUrl, lockFolder});
        return process;
    }

    // Sets or (with an empty value) removes an environment variable until the end of a test.
    class ScopedEnv
    {
    public:
        ScopedEnv(const char* name, const QString& value)
            : name(name), old(qgetenv(name)), had(qEnvironmentVariableIsSet(name))
        {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value.toLocal8Bit());
        }
        ~ScopedEnv()
        {
            if (had)
                qputenv(name, old);
            else
                qunsetenv(name);
        }

    private:
        const char* name;
        QByteArray old;
        bool had;
    };

    static constexpr uint kNobody = 65534;

private slots:
    void lockOutcomes()
    {
        QTemporaryDir folder;
        InstanceLock first(folder.path());
        QCOMPARE(first.tryAcquire(), InstanceLock::Outcome::Acquired);
        QVERIFY(QFile::exists(folder.filePath("Quorvantine.lock")));
        {
            InstanceLock second(folder.path());
            QCOMPARE(second.tryAcquire(), InstanceLock::Outcome::HeldByAnother);
        }

        // A folder that cannot exist: a failure of its own, with a reason, never "held".
        QFile plainFile(folder.filePath("plain"));
        QVERIFY(plainFile.open(QIODevice::WriteOnly));
        InstanceLock impossible(folder.filePath("plain/sub"));
        QCOMPARE(impossible.tryAcquire(), InstanceLock::Outcome::Failed);
        QVERIFY(impossible.failureText().contains("plain/sub"));
    }

    void theLockIsPerUser()
    {
        // The temporary folder is shared by every user; the runtime folder is the user's own.
        QVERIFY(InstanceLock::defaultFolder() != QDir::tempPath());
        QVERIFY(!InstanceLock::defaultFolder().isEmpty());
    }

    // The runtime folder when only this user can write to it; else a private folder in the
    // user's cache; else no folder at all, and never a lock at the root.
    void lockFolderChoice_data()
    {
        QTest::addColumn<QString>("runtime"); // "private", "open", "foreign" or "" (unset)
        QTest::addColumn<QString>("cache");   // "fresh" or "foreign" (made by another user)
        QTest::addColumn<QString>("chosen");  // "runtime", "cache" or "" (none)
        QTest::newRow("private runtime folder") << "private" << "fresh" << "runtime";
        QTest::newRow("no runtime folder") << "" << "fresh" << "cache";
        QTest::newRow("runtime folder others can write") << "open" << "fresh" << "cache";
        QTest::newRow("runtime folder of another user") << "foreign" << "fresh" << "cache";
        QTest::newRow("cache folder made by another user") << "" << "foreign" << "";
    }

    void lockFolderChoice()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, cache);
        QFETCH(QString, chosen);
        const bool needsRoot = runtime == "foreign" || cache == "foreign";
        if (needsRoot && ::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");

        QTemporaryDir base;
        const QString runtimePath = base.filePath("runtime");
        QVERIFY(QDir().mkpath(runtimePath));
        QFile::setPermissions(runtimePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (runtime == "open")
            QFile::setPermissions(runtimePath, QFileDevice::Permissions(0x7777));
        if (runtime == "foreign")
            QCOMPARE(::chown(QFile::encodeName(runtimePath).constData(), kNobody, kNobody), 0);
        const QString cacheHome = base.filePath("cache");
        const QString ownFolder = cacheHome + "/Quorvantine";
        if (cache == "foreign") {
            QVERIFY(QDir().mkpath(ownFolder));
            QCOMPARE(::chown(QFile::encodeName(ownFolder).constData(), kNobody, kNobody), 0);
        }
        ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.isEmpty() ? QString() : runtimePath);
        ScopedEnv cacheEnv("XDG_CACHE_HOME", cacheHome);

        const QString expected = chosen == "runtime" ? runtimePath : chosen == "cache" ? ownFolder : QString();
        QCOMPARE(InstanceLock::defaultFolder(), expected);
        if (chosen == "cache")
            QCOMPARE(QFile::permissions(ownFolder) & 0x0077, QFileDevice::Permissions());

        InstanceLock lock;
        if (chosen.isEmpty()) {
            QCOMPARE(lock.path(), QString());
            QCOMPARE(lock.tryAcquire(), InstanceLock::Outcome::Failed);
            QVERIFY(lock.failureText().contains("XDG_RUNTIME_DIR"));
            QVERIFY(!QFile::exists("/Quorvantine.lock"));
        } else {
            QCOMPARE(lock.path(), expected + "/Quorvantine.lock");
            QCOMPARE(lock.tryAcquire(), InstanceLock::Outcome::Acquired);
        }
    }

    // A second start while the first runs ends at once with 0 and says nothing; once the
    // first has ended normally, the lock is gone and a new start succeeds.
    void secondInstanceQuitsQuietly()
    {
        QVERIFY(scratch.isValid());
        const QString lockFolder = scratch.filePath("run");
        auto first = start(writeQml("stays.qml", kStays), lockFolder);
        QTRY_VERIFY(QFile::exists(lockFolder + "/Quorvantine.lock"));

        auto second = start(writeQml("stays2.qml", kStays), lockFolder);
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(second->readAllStandardError().trimmed(), QByteArray());
        QCOMPARE(first->state(), QProcess::Running);
        first->kill();
        QVERIFY(first->waitForFinished());

        // A lock left by a process that is gone does not block; a normal end removes it.
        auto third = start(writeQml("quits.qml", kQuits), lockFolder);
        QVERIFY(third->waitForFinished(10000));
        QCOMPARE(third->exitCode(), 0);
        QVERIFY(!QFile::exists(lockFolder + "/Quorvantine.lock"));
    }

    // The same without a runtime folder: the lock moves to the user's cache, and a second
    // start still says nothing at all (Qt would warn about the missing folder on every start).
    void secondInstanceQuitsQuietlyWithoutRuntimeFolder()
    {
        const QString cacheHome = scratch.filePath("cache-home");
        auto first = start(writeQml("stays-nort.qml", kStays), QString(), cacheHome);
        QTRY_VERIFY(QFile::exists(cacheHome + "/Quorvantine/Quorvantine.lock"));

        auto second = start(writeQml("stays-nort2.qml", kStays), QString(), cacheHome);
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(second->readAllStandardError(), QByteArray());
        QCOMPARE(first->state(), QProcess::Running);
        first->kill();
        QVERIFY(first->waitForFinished());
    }

    void lockThatCannotBeCreatedFailsLoudly()
    {
        QFile plainFile(scratch.filePath("file"));
        QVERIFY(plainFile.open(QIODevice::WriteOnly));
        auto process = start(writeQml("stays3.qml", kStays), scratch.filePath("file/run"));
        QVERIFY(process->waitForFinished(10000));
        QCOMPARE(process->exitCode(), 1);
        QVERIFY(process->readAllStandardError().contains("Quorvantine cannot start: single-instance lock"));
    }

    void brokenMainExitsWithMinusOne()
    {
        auto process = start(writeQml("broken.qml", kBroken), scratch.filePath("run-broken"));
        QVERIFY(process->waitForFinished(10000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 255); // -1 as a process status
    }
};

QTEST_GUILESS_MAIN(TestStartup)

#include "tst_startup.moc"
