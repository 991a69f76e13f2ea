// Renders the Diagnostics page offscreen to PNG files for a person to look at, fed by the
// simulated power bank through the real bridge and service: the activity and the abnormal log,
// each in English and Chinese, once every row of the log is in the table, and the page's images
// on the panel colour. Not a test: scripts/screenshots.sh runs it.
//
//     render_diagnostics OUTPUT_FOLDER [WIDTH HEIGHT]     (default 1280 x 960)

#include "RenderTool.h"
#include "common/I18n.h"

#include <QDeadlineTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using quorvantine::common::I18n;
using quorvantine::transport::HidBridge;
using namespace quorvantine::testing;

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
    RenderSession session(argc, argv, "render_diagnostics");
    if (!session.ready())
        return 2;
    const RenderOptions& options = *session.options;
    QQmlEngine& engine = session.engine;

    // The default bank's logs, with enough abnormal records to scroll.
    SimulatedDevice device;
    device.appendEvents(SimulatedDevice::Log::Abnormal, 14);
    const SimulatedDevice::State state = device.state();
    const int activityRows = int(state.activity.records.size());
    const int abnormalRows = int(state.abnormal.records.size());
    const auto bank = connectSimulatedBank(device);
    if (!bank)
        return 1;

    bool ok = true;
    for (const bool english : {true, false}) {
        I18n::instance()->setLanguage(english ? I18n::englishLocale() : I18n::chineseLocale());
        for (const bool activity : {true, false}) {
            QQuickView view(&engine, nullptr);
            QObject* page =
                showQml(view, "import Quorvantine\nDiagnosticsPage {}\n", options.size, "diagnostics");
            bool shown = page && settle(page, activityRows);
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
            ok &= saveView(view, options.folder,
                           QStringLiteral("diagnostics_%1_%2.png").arg(english ? "en" : "zh", log));
        }
    }

    ok &= saveAssetSheet(engine, options.folder, QStringLiteral("diagnostics_assets.png"),
                         {"diagnostics_arrow.svg", "diagnostics_report.svg"}, {480, 240}, 4);

    HidBridge::instance()->closeDevice();
    SimulatedHid::unplug(bank);
    return ok ? 0 : 1;
}
