#pragma once

#include <QString>
#include <QUrl>

namespace quorvantine::app {

// What start-up may be pointed elsewhere for: the window to load, and where the
// single-instance lock lives. The application uses the defaults; tests change them.
struct StartupOptions {
    QUrl mainUrl = QUrl(QStringLiteral("qrc:/qt/qml/Quorvantine/app/qml/Main.qml"));
    QString lockFolder; // empty: the user's own runtime folder
};

// The whole life of the application: the GUI application, the single-instance lock, the QML
// engine and the main window, then the event loop. Returns the process exit status.
int runApplication(int argc, char** argv, const StartupOptions& options = {});

} // namespace quorvantine::app
