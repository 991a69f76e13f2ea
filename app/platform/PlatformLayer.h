#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class QWindow;

namespace quorvantine::app {

// What start-up needs of the desktop it runs on: where the application lives, file operations
// for moving it, starting a program, a blocking alert and the window's title bar. The decisions
// built on top (relocation, chrome) stay in portable code and are tested against a fake layer.
class PlatformLayer
{
public:
    virtual ~PlatformLayer() = default;

    // Path of the application bundle this process was started from; empty when the application
    // is not packaged as a bundle.
    virtual QString applicationBundlePath() const = 0;
    virtual bool isWritable(const QString& path) const = 0;
    // The user's own Applications folders, most preferred first; may be empty.
    virtual QStringList userApplicationFolders() const = 0;
    // Creates the folder with any missing parents; true when it exists afterwards.
    virtual bool createFolder(const QString& path) = 0;
    virtual bool exists(const QString& path) const = 0;
    // Copies a file or a whole folder. On failure `errorDescription` receives the system's
    // description of the error, or stays empty when the system gives none.
    virtual bool copy(const QString& from, const QString& to, QString* errorDescription) = 0;
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Returns once the user has dismissed the alert.
    virtual void showAlert(const QString& title, const QString& text, const QString& button) = 0;
    // Gives a window with a system title bar the application's look; must be harmless to repeat.
    virtual void configureWindowChrome(QWindow* window, const QColor& background) = 0;
};

// The layer of the system the application was built for.
PlatformLayer& systemPlatform();

} // namespace quorvantine::app
