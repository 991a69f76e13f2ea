// Renders the Settings page offscreen to PNG files for a person to look at, fed by the simulated
// power bank through the real bridge and service: in English and Chinese, with the display
// panel (the bank reports brightness and timeout) and without it (the bank reports a
// brightness of 0), and the page's images on the panel colour. Not a test:
// scripts/screenshots.sh runs it.
//
//     render_settings OUTPUT_FOLDER [WIDTH HEIGHT]     (default 1280 x 960)

#include "RenderTool.h"
#include "common/I18n.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using quorvantine::common::I18n;
using quorvantine::transport::HidBridge;
using namespace quorvantine::testing;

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
    RenderSession session(argc, argv, "render_settings");
    if (!session.ready())
        return 2;
    const RenderOptions& options = *session.options;
    QQmlEngine& engine = session.engine;

    // Three cells: the cells' rows hold three lines each.
    SimulatedDevice device;
    device.update([](SimulatedDevice::State& s) {
        s.battery.cells = 3;
        s.cells.resize(3);
    });
    const int cells = int(device.state().cells.size());
    const auto bank = connectSimulatedBank(device);
    if (!bank)
        return 1;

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
            QObject* page = showQml(view, "import Quorvantine\nSettingsPage {}\n", options.size, "settings");
            if (!page || !settle(page, moment, cells)) {
                qWarning() << "page did not settle at" << moment.name;
                ok = false;
                continue;
            }
            ok &= saveView(view, options.folder,
                           QStringLiteral("settings_%1_%2.png").arg(english ? "en" : "zh", moment.name));
        }
    }

    // The white icons on the faces they stand on.
    ok &= saveAssetSheet(engine, options.folder, QStringLiteral("settings_assets.png"),
                         {"brightness_empty.svg", "brightness_half.svg", "brightness_full.svg",
                          "screen_timeout.svg", "reset_default.svg", "flight.svg"},
                         {900, 320}, 2, {{"reset_default.svg", "#127D31"}, {"flight.svg", "#282828"}});

    HidBridge::instance()->closeDevice();
    SimulatedHid::unplug(bank);
    return ok ? 0 : 1;
}
