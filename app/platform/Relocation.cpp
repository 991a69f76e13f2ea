/*
 * Moves the application out of a disk image and styles the window's title bar, reaching the
 * desktop only through a PlatformLayer. The entry points without a layer pass systemPlatform(), so
 * tests can supply a fake one. Relocation picks a destination, copies the bundle only when none
 * exists there, and starts it with open. A false result means this instance must quit, whether the
 * copy started or the user was alerted.
 */
#include "Relocation.h"

#include "PlatformLayer.h"
#include "common/LoggerManager.h"

namespace quorvantine::app {

namespace {

const QString kVolumesPrefix = QStringLiteral("/Volumes/");
const QString kSystemApplications = QStringLiteral("/Applications");
const QString kBundleName = QStringLiteral("Quorvantine.app");
const QString kOpenProgram = QStringLiteral("/usr/bin/open");
const QString kAlertTitle = QStringLiteral("Quorvantine could not be installed");
const QString kAlertButton = QStringLiteral("OK");

// The application's own page colour, so that the title bar blends into the pages.
const QColor kChromeBackground(0x1E, 0x1E, 0x1E);

// Tries the system Applications folder when writable, else the first user folder if it exists or
// can be made. Otherwise it falls back to the system folder anyway, and any failed copy there is
// reported by the alert.
QString destinationFolder(PlatformLayer& platform)
{
    if (platform.isWritable(kSystemApplications)) {
        return kSystemApplications;
    }
    const QStringList userFolders = platform.userApplicationFolders();
    if (userFolders.isEmpty()) {
        return kSystemApplications;
    }
    const QString& userFolder = userFolders.first();
    return platform.createFolder(userFolder) ? userFolder : kSystemApplications;
}

QString joined(const QString& folder, const QString& name)
{
    // Keeps exactly one slash, whether or not the folder already ends with one.
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

bool relocateMacAppIfNeeded()
{
    return relocateMacAppIfNeeded(systemPlatform());
}

bool relocateMacAppIfNeeded(PlatformLayer& platform)
{
    const QString bundlePath = platform.applicationBundlePath();
    // An empty path, as on platforms without bundles, or any path outside a mounted volume, lets
    // start-up continue. The match is case-sensitive.
    if (!bundlePath.startsWith(kVolumesPrefix, Qt::CaseSensitive)) {
        return true;
    }

    // From here on this instance quits, whatever happens.
    const QString destination = joined(destinationFolder(platform), kBundleName);
    auto& log = common::LoggerManager::instance();

    // An existing bundle is started as it is, whatever version it holds.
    if (!platform.exists(destination)) {
        QString error;
        if (!platform.copy(bundlePath, destination, &error)) {
            log << "relocateMacAppIfNeeded: copy to " << destination << " failed: " << error << std::endl;
            // Both placeholders in one pass: a "%2" inside the path stays as it is.
            platform.showAlert(kAlertTitle,
                               QStringLiteral("Quorvantine was opened from a disk image, but it could not be "
                                              "copied to %1. Please move Quorvantine.app to Applications "
                                              "before opening it.\n\n%2")
                                   .arg(destination, error),
                               kAlertButton);
            return false;
        }
    }

    // Success also returns false: the copy just started runs in place of this instance.
    if (platform.startDetached(kOpenProgram, {destination})) {
        log << "relocateMacAppIfNeeded: started " << destination << std::endl;
        return false;
    }
    log << "relocateMacAppIfNeeded: could not start " << destination << std::endl;
    platform.showAlert(kAlertTitle,
                       QStringLiteral("Quorvantine was copied to %1, but macOS could not reopen it. "
                                      "Please open it from there manually.")
                           .arg(destination),
                       kAlertButton);
    return false;
}

void configureMacWindowChrome(QWindow* window)
{
    configureMacWindowChrome(window, systemPlatform());
}

void configureMacWindowChrome(QWindow* window, PlatformLayer& platform)
{
    // Startup passes the result of a qobject_cast, which is null when the root object is not a
    // window. The layer is then never called.
    if (window == nullptr) {
        return;
    }
    platform.configureWindowChrome(window, kChromeBackground);
}

} // namespace quorvantine::app
