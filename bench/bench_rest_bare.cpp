// The yardstick of the cost-at-rest benchmark (bench_rest): a bare Qt Quick window of the
// application's size with one turning square, on Qt's default scene graph.
//
//     bench_rest_bare WIDTH HEIGHT
#include "RestProbe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const int width = argc > 2 ? std::max(1, atoi(argv[1])) : 1440;
    const int height = argc > 2 ? std::max(1, atoi(argv[2])) : 1080;
    QQmlApplicationEngine engine;
    engine.loadData(QByteArray("import QtQuick\n"
                               "Window { visible: true; color: \"#1E1E1E\"; width: ")
                    + QByteArray::number(width) + "; height: " + QByteArray::number(height)
                    + "\n"
                      "    Rectangle { anchors.centerIn: parent; width: 190; height: 190; color: \"#00C839\"\n"
                      "        RotationAnimation on rotation { from: 0; to: 360; duration: 4000;"
                      " loops: Animation.Infinite } } }\n");
    return QGuiApplication::exec();
}
