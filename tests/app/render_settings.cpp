// Renders the Settings page offscreen to PNG files for a person to look at, fed by the simulated
// power bank through the real bridge and service: in English and Chinese, with the display
// panel (the bank reports brightness and timeout) and without it (the bank reports a
// brightness of 0), and the page's images on the panel colour. Not a test:
// scripts/screenshots.sh runs it.
//
//     render_settings OUTPUT_FOLDER [WIDTH HEIGHT]     (default 1280 x 960)

#include "LargeOffscreenScreen.h"
#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "common/I18n.h"
#include "transport/HidBridge.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using quorvantine::common::I18n;
using quorvantine::testing::SimulatedDevice;
using quorvantine::testing::SimulatedHid;
using quorvantine::transport::HidBridge;

namespace {

struct Moment {
    const char* name;
    uint8_t brightness;
    uint16_t timeout;
};

// The page has shown everything the bank sent once the display values and every cell are in.
bool settle(QObject* page, const Moment& moment, int cells)
{
    const bool ready = QTest::qWaitFor(
        [&] {
            return page->property("brightness").toInt() == moment.brightness &&
                   page->property("timeoutSeconds").toInt() == moment.timeout &&
                   page->property("sortedCellInfoIndex").toList().size() == cells &&
                   !page->property("brand").toString().isEmpty();
        },
        10000);
    // The corner masks paint on the next frames.
    QTest::qWait(100);
    return ready;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    if (!quorvantine::testing::useLargeOffscreenScreen(scratch))
        return 1;

    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvantine"));
    const QStringList args = app.arguments();
    if (args.size() != 2 && args.size() != 4) {
        qWarning("usage: render_settings OUTPUT_FOLDER [WIDTH HEIGHT]");
        return 2;
    }
    const QString folder = args.at(1);
    const QSize size = args.size() == 4 ? QSize(args.at(2).toInt(), args.at(3).toInt()) : QSize(1280, 960);
    QDir().mkpath(folder);

    auto bank = SimulatedHid::plug(0x3A7C, 0x0001, "/dev/hidraw-render");
    SimulatedDevice device;
    device.attach(*bank);
    // Three cells: the cell rows hold three lines in their 40-pixel rows.
    device.update([](SimulatedDevice::State& s) {
        s.battery.cells = 3;
        s.cells.resize(3);
    });
    const int cells = int(device.state().cells.size());
    if (!HidBridge::instance()->openSupportedPowerBank()) {
        qWarning("the simulated bank did not connect");
        return 1;
    }

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

    const Moment moments[] = {
        {"display", 50, 300},
        {"no_display", 0, 30},
    };
    bool ok = true;
    for (const bool english : {true, false}) {
        I18n::instance()->setLanguage(english ? I18n::englishLocale() : I18n::chineseLocale());
        for (const Moment& moment : moments) {
            device.update([&](SimulatedDevice::State& s) {
                s.brightness = moment.brightness;
                s.screenTimeoutS = moment.timeout;
            });
            QQuickView view(&engine, nullptr);
            view.setColor(QColor(0x1E, 0x1E, 0x1E));
            view.setResizeMode(QQuickView::SizeRootObjectToView);
            QQmlComponent component(&engine);
            component.setData("import Quorvantine\nSettingsPage {}\n", QUrl(QStringLiteral("qrc:/render/settings.qml")));
            QObject* page = component.create();
            if (!page) {
                qWarning().noquote() << component.errorString();
                return 1;
            }
            view.setContent(component.url(), &component, page);
            view.resize(size);
            view.show();
            if (!QTest::qWaitForWindowExposed(&view) || !settle(page, moment, cells)) {
                qWarning() << "page did not settle at" << moment.name;
                ok = false;
                continue;
            }
            const QString path = QDir(folder).filePath(
                QStringLiteral("settings_%1_%2.png").arg(english ? "en" : "zh", moment.name));
            if (!view.grabWindow().save(path)) {
                qWarning().noquote() << "cannot write" << path;
                ok = false;
            }
            qInfo().noquote() << path;
        }
    }

    // The page's images on the panel colour, at twice their size.
    {
        QQuickView view(&engine, nullptr);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            Rectangle {
                color: "#323232"
                Flow {
                    anchors.fill: parent; anchors.margins: 16; spacing: 24
                    Repeater {
                        model: ["brightness_empty.svg", "brightness_half.svg", "brightness_full.svg",
                                "screen_timeout.svg", "reset_default.svg", "flight.svg"]
                        Rectangle {
                            required property string modelData
                            color: modelData === "reset_default.svg" ? "#127D31"
                                 : modelData === "flight.svg" ? "#282828" : "transparent"
                            width: icon.width; height: icon.height
                            Image {
                                id: icon
                                source: "qrc:/qt/qml/Quorvantine/app/qml/assets/" + parent.modelData
                                width: sourceSize.width * 2; height: sourceSize.height * 2
                            }
                        }
                    }
                }
            }
        )",
                          QUrl(QStringLiteral("qrc:/render/assets.qml")));
        QObject* root = component.create();
        if (!root)
            return 1;
        view.setContent(component.url(), &component, root);
        view.resize(900, 320);
        view.show();
        ok &= QTest::qWaitForWindowExposed(&view);
        QTest::qWait(50);
        const QString path = QDir(folder).filePath(QStringLiteral("settings_assets.png"));
        ok &= view.grabWindow().save(path);
        qInfo().noquote() << path;
    }

    HidBridge::instance()->closeDevice();
    SimulatedHid::unplug(bank);
    return ok ? 0 : 1;
}
