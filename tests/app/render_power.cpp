// Renders the Power page offscreen to PNG files for a person to look at, fed by the simulated
// power bank through the real bridge and service: each moment of the bank's port story (idle,
// a phone charging, pass-through, the bank charging) in English and Chinese, and the page's
// images on the card colour. Not a test: scripts/screenshots.sh runs it.
//
//     render_power OUTPUT_FOLDER [WIDTH HEIGHT]     (default 1280 x 960)

#include "LargeOffscreenScreen.h"
#include "ManualAnimationClock.h"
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
using quorvantine::testing::ManualAnimationClock;
using quorvantine::testing::SimulatedDevice;
using quorvantine::testing::SimulatedHid;
using quorvantine::transport::HidBridge;

namespace {

struct Moment {
    const char* name;
    int step;
    bool input;
    bool output;
};

QQuickItem* fadingArrow(QObject* page)
{
    for (QQuickItem* item : page->findChildren<QQuickItem*>(QStringLiteral("allPowerW"))) {
        const auto loaded = item->childItems();
        for (QQuickItem* column : loaded)
            for (QQuickItem* child : column->childItems())
                if (child->objectName() == QStringLiteral("fadingArrow"))
                    return child;
    }
    return nullptr;
}

// Moves the page's clock (its timers and animations run on it) until the page shows the
// expected flow, then on to a moment where the first fading arrow is nearly opaque.
bool settle(QObject* page, ManualAnimationClock& clock, const Moment& moment)
{
    qint64 advanced = 0;
    auto shows = [&] {
        return page->property("sortedIndexList").toList().size() == 4 &&
               page->property("hasInput").toBool() == moment.input &&
               page->property("hasOutput").toBool() == moment.output && page->property("soc").toInt() > 0;
    };
    while (!shows()) {
        if (advanced > 20000)
            return false;
        QTest::qWait(20);
        clock.advanceBy(100);
        advanced += 100;
    }
    if (QQuickItem* arrow = fadingArrow(page)) {
        // A new animation starts from a queued call: let it run before the clock moves.
        for (int i = 0; i < 40 && arrow->opacity() < 0.9; ++i) {
            QTest::qWait(1);
            clock.advanceBy(100);
        }
    }
    for (int i = 0; i < 10; ++i)
        QTest::qWait(1);
    return true;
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
        qWarning("usage: render_power OUTPUT_FOLDER [WIDTH HEIGHT]");
        return 2;
    }
    const QString folder = args.at(1);
    const QSize size = args.size() == 4 ? QSize(args.at(2).toInt(), args.at(3).toInt()) : QSize(1280, 960);
    QDir().mkpath(folder);

    auto bank = SimulatedHid::plug(0x3A7C, 0x0001, "/dev/hidraw-render");
    SimulatedDevice device;
    device.attach(*bank);
    if (!HidBridge::instance()->openSupportedPowerBank()) {
        qWarning("the simulated bank did not connect");
        return 1;
    }

    ManualAnimationClock clock;
    clock.install();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

    const Moment moments[] = {
        {"phone_charging", SimulatedDevice::PhoneCharging + 2, false, true},
        {"pass_through", SimulatedDevice::PassThrough, true, true},
        {"bank_charging", SimulatedDevice::BankCharging, true, false},
        {"idle", SimulatedDevice::PortsIdle, false, false},
    };
    bool ok = true;
    for (const bool english : {true, false}) {
        I18n::instance()->setLanguage(english ? I18n::englishLocale() : I18n::chineseLocale());
        for (const Moment& moment : moments) {
            device.setPortStep(moment.step);
            QQuickView view(&engine, nullptr);
            view.setColor(QColor(0x1E, 0x1E, 0x1E));
            view.setResizeMode(QQuickView::SizeRootObjectToView);
            QQmlComponent component(&engine);
            component.setData("import Quorvantine\nPowerPage {}\n",
                              QUrl(QStringLiteral("qrc:/render/power.qml")));
            QObject* page = component.create();
            if (!page) {
                qWarning().noquote() << component.errorString();
                return 1;
            }
            view.setContent(component.url(), &component, page);
            view.resize(size);
            view.show();
            if (!QTest::qWaitForWindowExposed(&view) || !settle(page, clock, moment)) {
                qWarning() << "page did not settle at" << moment.name;
                ok = false;
                continue;
            }
            const QString path = QDir(folder).filePath(
                QStringLiteral("power_%1_%2.png").arg(english ? "en" : "zh", moment.name));
            if (!view.grabWindow().save(path)) {
                qWarning().noquote() << "cannot write" << path;
                ok = false;
            }
            qInfo().noquote() << path;
        }
    }

    // The page's images on the card colour, at twice their size.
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
                        model: ["power_output_big.svg", "power_input_big.svg", "power_output_italic.svg",
                                "power_input_italic.svg", "power_none.svg", "power_c.svg", "power_a.svg",
                                "power_w.svg", "power_input_small.svg", "power_output_small.svg",
                                "power_cable.svg", "protocol_qi.png", "protocol_qi2.png"]
                        Image {
                            required property string modelData
                            source: "qrc:/qt/qml/Quorvantine/app/qml/assets/" + modelData
                            width: sourceSize.width * 2; height: sourceSize.height * 2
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
        view.resize(1000, 520);
        view.show();
        ok &= QTest::qWaitForWindowExposed(&view);
        QTest::qWait(50);
        const QString path = QDir(folder).filePath(QStringLiteral("power_assets.png"));
        ok &= view.grabWindow().save(path);
        qInfo().noquote() << path;
    }

    clock.uninstall();
    HidBridge::instance()->closeDevice();
    SimulatedHid::unplug(bank);
    return ok ? 0 : 1;
}
