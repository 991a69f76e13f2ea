// Renders the Diagnostics page offscreen to PNG files for a person to look at, fed by the
// simulated power bank through the real bridge and service: the activity and the abnormal log,
// each in English and Chinese, once every row of the log is in the table, and the page's images
// on the panel colour. Not a test: scripts/screenshots.sh runs it.
//
//     render_diagnostics OUTPUT_FOLDER [WIDTH HEIGHT]     (default 1280 x 960)

#include "LargeOffscreenScreen.h"
#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "common/I18n.h"
#include "transport/HidBridge.h"
#include "transport/HidServiceApi.h"

#include <QDeadlineTimer>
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
using quorvantine::transport::HidServiceApi;

namespace {

// Waits until the page shows the device's statistics and the table holds `rows` rows with no
// reading under way.
bool settle(QObject* page, int rows)
{
    QObject* table = page->findChild<QObject*>(QStringLiteral("diagnosticTable"));
    if (!table)
        return false;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        const auto* model = table->property("dataList").value<QObject*>();
        if (page->property("activityNo").toInt() >= 0 && model && model->property("count").toInt() == rows &&
            !table->property("_snapshotRendering").toBool()) {
            QTest::qWait(100); // the last rows' delegates and a frame
            return true;
        }
        QTest::qWait(20);
    }
    return false;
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
        qWarning("usage: render_diagnostics OUTPUT_FOLDER [WIDTH HEIGHT]");
        return 2;
    }
    const QString folder = args.at(1);
    const QSize size = args.size() == 4 ? QSize(args.at(2).toInt(), args.at(3).toInt()) : QSize(1280, 960);
    QDir().mkpath(folder);

    // The default bank's logs, with enough abnormal records to scroll.
    auto bank = SimulatedHid::plug(0x3A7C, 0x0001, "/dev/hidraw-render");
    SimulatedDevice device;
    device.appendEvents(SimulatedDevice::Log::Abnormal, 14);
    device.attach(*bank);
    const SimulatedDevice::State state = device.state();
    const int activityRows = int(state.activity.records.size());
    const int abnormalRows = int(state.abnormal.records.size());
    HidServiceApi::instance(); // listening to the bridge before it connects
    if (!HidBridge::instance()->openSupportedPowerBank()) {
        qWarning("the simulated bank did not connect");
        return 1;
    }

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

    bool ok = true;
    for (const bool english : {true, false}) {
        I18n::instance()->setLanguage(english ? I18n::englishLocale() : I18n::chineseLocale());
        for (const bool activity : {true, false}) {
            QQuickView view(&engine, nullptr);
            view.setColor(QColor(0x1E, 0x1E, 0x1E));
            view.setResizeMode(QQuickView::SizeRootObjectToView);
            QQmlComponent component(&engine);
            component.setData("import Quorvantine\nDiagnosticsPage {}\n",
                              QUrl(QStringLiteral("qrc:/render/diagnostics.qml")));
            QObject* page = component.create();
            if (!page) {
                qWarning().noquote() << component.errorString();
                return 1;
            }
            view.setContent(component.url(), &component, page);
            view.resize(size);
            view.show();
            bool shown = QTest::qWaitForWindowExposed(&view) && settle(page, activityRows);
            if (shown && !activity) {
                QMetaObject::invokeMethod(page, "showLog", Q_ARG(QVariant, false));
                shown = settle(page, abnormalRows);
            }
            const char* log = activity ? "activity" : "abnormal";
            if (!shown) {
                qWarning() << "page did not settle on the" << log << "log";
                ok = false;
                continue;
            }
            const QString path =
                QDir(folder).filePath(QStringLiteral("diagnostics_%1_%2.png").arg(english ? "en" : "zh", log));
            if (!view.grabWindow().save(path)) {
                qWarning().noquote() << "cannot write" << path;
                ok = false;
            }
            qInfo().noquote() << path;
        }
    }

    // The page's images on the panel colour, at four times their size.
    {
        QQuickView view(&engine, nullptr);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            Rectangle {
                color: "#323232"
                Row {
                    anchors.centerIn: parent; spacing: 48
                    Repeater {
                        model: ["diagnostics_arrow.svg", "diagnostics_report.svg"]
                        Image {
                            required property string modelData
                            source: "qrc:/qt/qml/Quorvantine/app/qml/assets/" + modelData
                            width: sourceSize.width * 4; height: sourceSize.height * 4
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
        view.resize(480, 240);
        view.show();
        ok &= QTest::qWaitForWindowExposed(&view);
        QTest::qWait(50);
        const QString path = QDir(folder).filePath(QStringLiteral("diagnostics_assets.png"));
        ok &= view.grabWindow().save(path);
        qInfo().noquote() << path;
    }

    HidBridge::instance()->closeDevice();
    SimulatedHid::unplug(bank);
    return ok ? 0 : 1;
}
