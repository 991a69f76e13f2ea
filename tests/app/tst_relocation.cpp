/*
 * Tests relocateMacAppIfNeeded and configureMacWindowChrome against FakePlatform, a PlatformLayer
 * whose answers come from public fields and whose calls are recorded in lists. Each test sets the
 * answer fields, runs the function once, then checks the recorded folders, copies, launches,
 * alerts and chrome calls. A true result means the application starts where it is; false means it
 * should quit, either because a copy was started elsewhere or because an alert was shown. The last
 * two tests use the real system platform, which has no bundle path on this system.
 */
#include "app/platform/PlatformLayer.h"
#include "app/platform/Relocation.h"

#include <QSet>
#include <QWindow>
#include <QtTest>

using quorvantine::app::configureMacWindowChrome;
using quorvantine::app::PlatformLayer;
using quorvantine::app::relocateMacAppIfNeeded;

namespace {

// A desktop whose answers each test sets, and which records what was done to it.
class FakePlatform : public PlatformLayer
{
public:
    // An empty path stands for "no bundle", as in the first row of the volume table.
    QString bundlePath;
    // isWritable is true only for paths in this set; tests add "/Applications" to let the system
    // folder take the copy.
    QSet<QString> writable;
    QStringList userFolders;
    // Returned by every createFolder call; the path is recorded in created even when this is
    // false.
    bool createSucceeds = true;
    // A destination listed here counts as already installed.
    QSet<QString> existing;
    bool copySucceeds = true;
    QString copyError;
    bool startSucceeds = true;

    // The calls made, in order, for the tests to compare.
    QStringList created;
    QList<QPair<QString, QString>> copies;
    QList<QPair<QString, QStringList>> started;
    struct Alert {
        QString title, text, button;
    };
    QList<Alert> alerts;
    QList<QPair<QWindow*, QColor>> chromes;

    QString applicationBundlePath() const override { return bundlePath; }
    bool isWritable(const QString& path) const override { return writable.contains(path); }
    QStringList userApplicationFolders() const override { return userFolders; }
    bool createFolder(const QString& path) override
    {
        created << path;
        return createSucceeds;
    }
    bool exists(const QString& path) const override { return existing.contains(path); }
    // On failure the caller's string receives copyError, which is empty in the "without an error"
    // row.
    bool copy(const QString& from, const QString& to, QString* errorDescription) override
    {
        copies.append({from, to});
        if (!copySucceeds)
            *errorDescription = copyError;
        return copySucceeds;
    }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        started.append({program, arguments});
        return startSucceeds;
    }
    void showAlert(const QString& title, const QString& text, const QString& button) override
    {
        alerts.append({title, text, button});
    }
    void configureWindowChrome(QWindow* window, const QColor& background) override
    {
        chromes.append({window, background});
    }
};

// Lies below "/Volumes/", so every test that runs from here takes the relocation path; the spaces
// in it are kept as they are.
const QString kRunning = QStringLiteral("/Volumes/Quorvantine 1.0.8/Quorvantine.app");
const QString kSystemDestination = QStringLiteral("/Applications/Quorvantine.app");
const QString kAlertTitle = QStringLiteral("Quorvantine could not be installed");

// Joined with + rather than arg(), so "%1" or "%2" inside the destination stay literal; with an
// empty error the text ends in two newlines.
QString copyFailedText(const QString& destination, const QString& error)
{
    return QStringLiteral("Quorvantine was opened from a disk image, but it could not be copied to ") +
           destination +
           QStringLiteral(". Please move Quorvantine.app to Applications before opening it.\n\n") + error;
}

} // namespace

class TestRelocation : public QObject
{
    Q_OBJECT

private slots:
    // Only a bundle below "/Volumes/" (exact case) is moved; anything else starts as it is,
    // without touching the file system.
    void startsInPlaceUnlessOnAMountedVolume_data()
    {
        QTest::addColumn<QString>("bundlePath");
        QTest::addColumn<bool>("relocates");
        QTest::newRow("no bundle") << QString() << false;
        QTest::newRow("installed") << kSystemDestination << false;
        QTest::newRow("home") << QStringLiteral("/Users/ann/Applications/Quorvantine.app") << false;
        // Lowercase "/volumes/" does not match, since the check is case-sensitive.
        QTest::newRow("other case") << QStringLiteral("/volumes/Disk/Quorvantine.app") << false;
        // "/VolumesX/" shares the prefix but not the slash, so it stays in place.
        QTest::newRow("no trailing slash") << QStringLiteral("/VolumesX/Quorvantine.app") << false;
        QTest::newRow("disk image") << kRunning << true;
        QTest::newRow("external drive") << QStringLiteral("/Volumes/USB/Apps/Quorvantine.app") << true;
    }

    void startsInPlaceUnlessOnAMountedVolume()
    {
        QFETCH(QString, bundlePath);
        QFETCH(bool, relocates);
        FakePlatform platform;
        platform.bundlePath = bundlePath;
        platform.writable << QStringLiteral("/Applications");

        // True means start in place. A relocated bundle returns false after copying to
        // "/Applications/Quorvantine.app" and launching "/usr/bin/open" with that path.
        QCOMPARE(relocateMacAppIfNeeded(platform), !relocates);
        if (relocates) {
            QCOMPARE(platform.copies.size(), 1);
            QCOMPARE(platform.copies[0].first, bundlePath);
            QCOMPARE(platform.copies[0].second, kSystemDestination);
            QCOMPARE(platform.started.size(), 1);
            QCOMPARE(platform.started[0].first, QStringLiteral("/usr/bin/open"));
            QCOMPARE(platform.started[0].second, QStringList{kSystemDestination});
        } else {
            QVERIFY(platform.copies.isEmpty());
            QVERIFY(platform.started.isEmpty());
        }
        // Neither outcome shows an alert when every platform call succeeds.
        QVERIFY(platform.alerts.isEmpty());
    }

    // Where the copy goes when "/Applications" cannot take it.
    void choosesTheDestinationFolder_data()
    {
        QTest::addColumn<bool>("systemWritable");
        QTest::addColumn<QStringList>("userFolders");
        QTest::addColumn<bool>("createSucceeds");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QStringList>("created");
        const QString user = QStringLiteral("/Users/ann/Applications");
        QTest::newRow("system folder writable")
            << true << QStringList{user} << true << kSystemDestination << QStringList();
        // Only the first user folder is tried; "/other" is never created or used.
        QTest::newRow("user folder, created")
            << false << QStringList{user, QStringLiteral("/other")} << true
            << user + QStringLiteral("/Quorvantine.app") << QStringList{user};
        // When the user folder cannot be made, the copy falls back to "/Applications" even though
        // it is not writable, and the attempt still appears in created.
        QTest::newRow("user folder cannot be made")
            << false << QStringList{user} << false << kSystemDestination << QStringList{user};
        // No user folder at all also falls back to the system destination, with nothing created.
        QTest::newRow("no user folder")
            << false << QStringList() << true << kSystemDestination << QStringList();
    }

    void choosesTheDestinationFolder()
    {
        QFETCH(bool, systemWritable);
        QFETCH(QStringList, userFolders);
        QFETCH(bool, createSucceeds);
        QFETCH(QString, destination);
        QFETCH(QStringList, created);
        FakePlatform platform;
        platform.bundlePath = kRunning;
        // Without this entry isWritable("/Applications") is false, which sends the copy to the
        // user folder.
        if (systemWritable)
            platform.writable << QStringLiteral("/Applications");
        platform.userFolders = userFolders;
        platform.createSucceeds = createSucceeds;

        // A successful relocation still returns false, so the running copy quits.
        QVERIFY(!relocateMacAppIfNeeded(platform));
        QCOMPARE(platform.created, created);
        QCOMPARE(platform.copies.size(), 1);
        // The bundle name "Quorvantine.app" is appended to the chosen folder.
        QCOMPARE(platform.copies[0].second, destination);
        QCOMPARE(platform.started.size(), 1);
        QCOMPARE(platform.started[0].second, QStringList{destination});
    }

    // Whatever is there already is started unchanged, never replaced.
    void startsAnExistingCopyWithoutCopying()
    {
        FakePlatform platform;
        platform.bundlePath = kRunning;
        platform.writable << QStringLiteral("/Applications");
        platform.existing << kSystemDestination;

        QVERIFY(!relocateMacAppIfNeeded(platform));
        // An existing destination is launched as it is; copy is never called, so it is not
        // overwritten.
        QVERIFY(platform.copies.isEmpty());
        QCOMPARE(platform.started.size(), 1);
        QCOMPARE(platform.started[0].second, QStringList{kSystemDestination});
    }

    // A failed copy tells the user and quits without starting anything. The path and the error
    // are put in one pass, so placeholders inside the path survive.
    void reportsAFailedCopy_data()
    {
        QTest::addColumn<QString>("userFolder");
        QTest::addColumn<QString>("error");
        QTest::newRow("with an error")
            << QStringLiteral("/Users/ann/Applications") << QStringLiteral("The volume is full.");
        QTest::newRow("without an error") << QStringLiteral("/Users/ann/Applications") << QString();
        // "%2 %1" in the path would be swapped or replaced by a multi-pass arg() chain; the
        // expected text keeps it unchanged.
        QTest::newRow("placeholders in the path")
            << QStringLiteral("/Users/100%2 %1/Applications") << QStringLiteral("denied");
    }

    void reportsAFailedCopy()
    {
        QFETCH(QString, userFolder);
        QFETCH(QString, error);
        FakePlatform platform;
        platform.bundlePath = kRunning;
        // "/Applications" is not writable here, so the failed copy targets the user folder.
        platform.userFolders = {userFolder};
        platform.copySucceeds = false;
        platform.copyError = error;

        // A failed copy also returns false: the user sees the alert and the application quits
        // instead of running from the volume.
        QVERIFY(!relocateMacAppIfNeeded(platform));
        QVERIFY(platform.started.isEmpty());
        QCOMPARE(platform.alerts.size(), 1);
        QCOMPARE(platform.alerts[0].title, kAlertTitle);
        QCOMPARE(platform.alerts[0].text,
                 copyFailedText(userFolder + QStringLiteral("/Quorvantine.app"), error));
        QCOMPARE(platform.alerts[0].button, QStringLiteral("OK"));
    }

    void reportsAFailedRelaunch()
    {
        FakePlatform platform;
        platform.bundlePath = kRunning;
        platform.writable << QStringLiteral("/Applications");
        // The copy succeeds and only the launch fails, giving the second alert wording.
        platform.startSucceeds = false;

        QVERIFY(!relocateMacAppIfNeeded(platform));
        QCOMPARE(platform.copies.size(), 1);
        QCOMPARE(platform.alerts.size(), 1);
        QCOMPARE(platform.alerts[0].title, kAlertTitle);
        QCOMPARE(
            platform.alerts[0].text,
            QStringLiteral("Quorvantine was copied to /Applications/Quorvantine.app, but macOS could not "
                           "reopen it. Please open it from there manually."));
        QCOMPARE(platform.alerts[0].button, QStringLiteral("OK"));
    }

    // This system has no application bundles: the application always starts where it is,
    // and the frameless window needs nothing from the title bar.
    void thisSystemNeverRelocates()
    {
        // With no bundle path, the overload without a platform argument always starts in place.
        QVERIFY(quorvantine::app::systemPlatform().applicationBundlePath().isEmpty());
        QVERIFY(relocateMacAppIfNeeded());
        QWindow window;
        // Runs with a real window and a null one; this passes as long as neither call crashes.
        configureMacWindowChrome(&window);
        configureMacWindowChrome(nullptr);
    }

    // The chrome takes the pages' colour; a null window is ignored before the platform sees it.
    void chromeUsesThePageColour()
    {
        FakePlatform platform;
        QWindow window;
        // The null window is dropped before the platform is called.
        configureMacWindowChrome(nullptr, platform);
        QVERIFY(platform.chromes.isEmpty());
        configureMacWindowChrome(&window, platform);
        // Repeated calls on the same window are each forwarded; nothing remembers an earlier call.
        configureMacWindowChrome(&window, platform);
        QCOMPARE(platform.chromes.size(), 2);
        QCOMPARE(platform.chromes[0].first, &window);
        // The chrome is given the page background colour "#1E1E1E".
        QCOMPARE(platform.chromes[0].second, QColor(QStringLiteral("#1E1E1E")));
    }
};

QTEST_MAIN(TestRelocation)

#include "tst_relocation.moc"
