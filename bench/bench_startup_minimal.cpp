// The yardstick: a minimal Qt Quick window of the application's size, one coloured rectangle.
#include "StartupProbe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\n"
                    "Window { visible: true; width: 1008; height: 756; color: \"#1E1E1E\"\n"
                    "    Rectangle { anchors.centerIn: parent; width: 190; height: 190; radius: 95; color: \"#00C839\" } }\n");
    return QGuiApplication::exec();
}
