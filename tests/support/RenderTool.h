#pragma once

// What the offscreen drawing tools share: their process (RenderSession), the simulated bank
// they draw from, showing QML in a view and saving the picture, and a sheet of a page's images.
#include "LargeOffscreenScreen.h"
#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "transport/HidBridge.h"
#include "transport/HidServiceApi.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace quorvantine::testing {

struct RenderOptions {
    QString folder;
    QSize size{1280, 960}; // a page's size at the design scale
};

// OUTPUT_FOLDER [WIDTH HEIGHT]. Names the application, under whose name the language choice is
// stored, and makes the folder. Nothing, after the usage, on any other command line.
inline std::optional<RenderOptions> renderOptions(const char* tool)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvantine"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2 && args.size() != 4) {
        qWarning("usage: %s OUTPUT_FOLDER [WIDTH HEIGHT]", tool);
        return std::nullopt;
    }
    RenderOptions options;
    options.folder = args.at(1);
    if (args.size() == 4)
        options.size = QSize(args.at(2).toInt(), args.at(3).toInt());
    QDir().mkpath(options.folder);
    return options;
}

// A drawing tool's process: the large offscreen screen (chosen before the application exists),
// the application, its command line, and a QML engine that finds the module.
class RenderSession
{
public:
    RenderSession(int& argc, char** argv, const char* tool)
        : screen(useLargeOffscreenScreen(scratch)), application(argc, argv),
          options(screen ? renderOptions(tool) : std::nullopt)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    // False on a bad command line (after the usage) or without the screen.
    bool ready() const { return options.has_value(); }

private:
    QTemporaryDir scratch; // the screen's configuration and the settings, for the process's life
    bool screen;
    QGuiApplication application;

public:
    const std::optional<RenderOptions> options;
    QQmlEngine engine;
};

// A simulated bank behind `device`, connected through the real bridge; nothing (and why) when it
// does not connect.
inline std::shared_ptr<SimulatedPowerBank> connectSimulatedBank(SimulatedDevice& device)
{
    transport::HidServiceApi::instance(); // listening to the bridge before it connects
    auto bank = std::make_shared<SimulatedPowerBank>(0x3A7C, 0x0001, "/dev/hidraw-render");
    device.attach(*bank);
    SimulatedHid::plug(bank);
    if (!transport::HidBridge::instance()->openSupportedPowerBank()) {
        qWarning("the simulated bank did not connect");
        return nullptr;
    }
    return bank;
}

// Shows `qml` in `view`, at `size` on the page background; its root object, or nothing (and why).
inline QObject* showQml(QQuickView& view, const QByteArray& qml, QSize size, const QString& name)
{
    view.setColor(QColor(0x1E, 0x1E, 0x1E));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    auto* component = new QQmlComponent(view.engine(), &view);
    component->setData(qml, QUrl(QStringLiteral("qrc:/render/%1.qml").arg(name)));
    QObject* root = component->create();
    if (!root) {
        qWarning().noquote() << name << component->errorString();
        return nullptr;
    }
    view.setContent(component->url(), component, root);
    view.resize(size);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        qWarning().noquote() << name << "window not exposed";
        return nullptr;
    }
    return root;
}

// Saves what `view` shows as folder/fileName and says where, or why not.
inline bool saveView(QQuickView& view, const QString& folder, const QString& fileName)
{
    const QString path = QDir(folder).filePath(fileName);
    if (!view.grabWindow().save(path)) {
        qWarning().noquote() << "cannot write" << path;
        return false;
    }
    qInfo().noquote() << path;
    return true;
}

// The named files of the module's asset folder, `scale` times their size, on the panel colour or
// on a ground of their own (white icons stand on a button's face), saved as folder/fileName.
inline bool saveAssetSheet(QQmlEngine& engine, const QString& folder, const QString& fileName,
                           const QStringList& images, QSize size, int scale = 2,
                           const QMap<QString, QString>& grounds = {})
{
    QStringList entries;
    for (const QString& image : images)
        entries << QStringLiteral("[\"%1\", \"%2\"]")
                       .arg(image, grounds.value(image, QStringLiteral("transparent")));
    const QByteArray qml = QStringLiteral(R"(
        import QtQuick
        Rectangle {
            color: "#323232"
            Flow {
                anchors.fill: parent; anchors.margins: 16; spacing: 24
                Repeater {
                    model: [%1]
                    Rectangle {
                        required property var modelData
                        color: modelData[1]
                        width: icon.width; height: icon.height
                        Image {
                            id: icon
                            source: "qrc:/qt/qml/Quorvantine/app/qml/assets/" + parent.modelData[0]
                            width: sourceSize.width * %2; height: sourceSize.height * %2
                        }
                    }
                }
            }
        }
    )")
                               .arg(entries.join(QStringLiteral(", ")))
                               .arg(scale)
                               .toUtf8();
    QQuickView view(&engine, nullptr);
    if (!showQml(view, qml, size, QStringLiteral("assets")))
        return false;
    QTest::qWait(50);
    return saveView(view, folder, fileName);
}

} // namespace quorvantine::testing
