#include "app/InstanceLock.h"

#include <QProcess>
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

    // Starts the application's start-up with a window and a lock folder.
    static std::unique_ptr<QProcess> start(const QString& mainUrl, const QString& lockFolder)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A runtime folder as a desktop session has one, or Qt says it made one up.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        process->setProcessEnvironment(environment);
        process->start(runner(), {mainUrl, lockFolder});
        return process;
    }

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
