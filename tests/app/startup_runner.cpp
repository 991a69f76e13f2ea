// The application's start-up with the window and lock folder given on the command line, for
// tests that watch start-up as a process: exit status, standard error, the lock.
//
//     startup_runner MAIN_URL LOCK_FOLDER
#include "app/Startup.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

int main(int argc, char** argv)
{
    quorvantine::app::StartupOptions options;
    if (argc > 1)
        options.mainUrl = QUrl(QString::fromLocal8Bit(argv[1]));
    if (argc > 2)
        options.lockFolder = QString::fromLocal8Bit(argv[2]);
    return quorvantine::app::runApplication(1, argv, options);
}
