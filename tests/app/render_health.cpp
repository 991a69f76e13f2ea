// Renders the Health page offscreen to PNG files for a person to look at, fed by the simulated
// power bank through the real bridge and service: the default four-cell bank in English and
// Chinese, with and without a protection event, banks of one, two and five cells, and the
// page's images on the panel colour. Not a test: scripts/screenshots.sh runs it.
//
//     render_health OUTPUT_FOLDER [WIDTH HEIGHT]     (default 1280 x 960)

#include "ManualAnimationClock.h"
#include "RenderTool.h"
#include "common/I18n.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using quorvantine::common::I18n;
using quorvantine::transport::HidBridge;
using quorvantine::transport::HidServiceApi;
using namespace quorvantine::testing;

namespace {

struct Shot {
    const char* name;
    bool english;
    int cells;
    int eventType; // 0: no event; otherwise with eventInfo
    int eventInfo;
};

// A bank of `cells` cells a few millivolts apart.
void setCells(SimulatedDevice& device, int cells)
{
    device.update([cells](SimulatedDevice::State& s) {
        s.battery.cells = uint8_t(cells);
        s.cells.resize(size_t(cells));
        for (int i = 0; i < cells; ++i) {
            auto& cell = s.cells[size_t(i)];
            cell.voltageMv = uint16_t(3862 - 2 * i);
            cell.tempDeciC = int16_t(296 + i);
        }
    });
}

// Moves the page's clock (its timers and animations run on it) until the page shows the bank's
// values and event, asking for the current event as the sidebar would; then on to the heart's
// rest between beats, with the ring part-way round.
bool settle(QObject* page, ManualAnimationClock& clock, const Shot& shot)
{
    auto shows = [&] {
        // The temperatures and voltages come in one reply.
        return page->property("soh").toInt() > 0 && page->property("temperatureF").toInt() != 0 &&
               page->property("maxIndex").toInt() == shot.cells + 1 &&
               page->property("currentEventRaw").toMap().value("type").toInt() == shot.eventType;
    };
    for (qint64 advanced = 0; !shows(); advanced += 100) {
        if (advanced > 20000)
            return false;
        HidServiceApi::instance()->requestCellCurrentEvent();
        QTest::qWait(20);
        clock.advanceBy(100);
    }
    // A few more detail replies, then the heart at rest: 1980 ms beats from the page's start.
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(10);
        clock.advanceBy(100);
    }
    for (int i = 0; i < 10; ++i)
        QTest::qWait(1);
    return true;
}

bool reconnect()
{
    HidBridge::instance()->closeDevice();
    QCoreApplication::processEvents(); // the disconnection clears the service's caches
    return HidBridge::instance()->openSupportedPowerBank();
}

} // namespace

int main(int argc, char** argv)
{
    RenderSession session(argc, argv, "render_health");
    if (!session.ready())
        return 2;
    const RenderOptions& options = *session.options;
    QQmlEngine& engine = session.engine;

    SimulatedDevice device;
    const auto bank = connectSimulatedBank(device);
    if (!bank)
        return 1;

    ManualAnimationClock clock;
    clock.install();

    const Shot shots[] = {
        {"en_normal", true, 4, 0, 0},
        {"en_over_voltage", true, 4, 1, 2},
        {"zh_normal", false, 4, 0, 0},
        {"zh_over_voltage", false, 4, 1, 2},
        {"en_low_voltage_warning", true, 4, 1, 6},
        {"zh_over_temperature", false, 4, 1, 0},
        {"en_one_cell", true, 1, 0, 0},
        {"en_two_cells", true, 2, 0, 0},
        {"zh_five_cells", false, 5, 0, 0},
    };
    bool ok = true;
    int cells = 4;
    for (const Shot& shot : shots) {
        I18n::instance()->setLanguage(shot.english ? I18n::englishLocale() : I18n::chineseLocale());
        device.update([&shot](SimulatedDevice::State& s) {
            s.currentEvent.type = uint8_t(shot.eventType);
            s.currentEvent.info = uint8_t(shot.eventInfo);
        });
        if (shot.cells != cells) {
            // The service keeps the battery information until the device disconnects.
            cells = shot.cells;
            setCells(device, cells);
            if (!reconnect()) {
                qWarning("the simulated bank did not connect again");
                return 1;
            }
        }
        QQuickView view(&engine, nullptr);
        QObject* page = showQml(view, "import Quorvantine\nHealthPage {}\n", options.size, "health");
        if (!page || !settle(page, clock, shot)) {
            qWarning() << "page did not settle at" << shot.name;
            ok = false;
            continue;
        }
        ok &= saveView(view, options.folder, QStringLiteral("health_%1.png").arg(shot.name));
    }

    ok &= saveAssetSheet(engine, options.folder, QStringLiteral("health_assets.png"),
                         {"battery_heart.svg", "circle_routing.svg", "circle_rails.svg", "health_warning.svg",
                          "health_safety.svg", "thermometer_1.svg", "thermometer_2.svg", "thermometer_3.svg",
                          "thermometer_4.svg", "thermometer_5.svg", "thermometer_6.svg"},
                         {1100, 1000});

    clock.uninstall();
    HidBridge::instance()->closeDevice();
    SimulatedHid::unplug(bank);
    return ok ? 0 : 1;
}
