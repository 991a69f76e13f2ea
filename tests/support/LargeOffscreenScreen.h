#pragma once

// For tools that draw whole pages offscreen: the offscreen platform's screen is 800 x 800
// unless told otherwise. Call before the application object is created; `scratch` must outlive
// the application. Also keeps language switches away from the user's own preference.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace quorvantine::testing {

inline bool useLargeOffscreenScreen(const QTemporaryDir& scratch)
{
    const QString screenConfig = scratch.filePath(QStringLiteral("screen.json"));
    QFile file(screenConfig);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(R"({"screens": [{"name": "shots", "x": 0, "y": 0, "width": 2560, "height": 1440,)"
               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screenConfig).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toLocal8Bit());
    return true;
}

} // namespace quorvantine::testing
