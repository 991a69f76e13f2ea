// Renders the Power page offscreen to PNG files for a person to look at, fed by the simulated
// power bank through the real bridge and service: each moment of the bank's port story (idle,
// a phone charging, pass-through, the bank charging) in English and Chinese, and the page's
// images on the card colour. Not a test: scripts/screenshots.sh runs it.
//
//     render_power OUTPUT_FOLDER [WIDTH HEIGHT]     (default 1280 x 960)

#include "ManualAnimationClock.h"
#include "RenderTool.h"
#include "common/I18n.h"

#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using quorvantine::common::I18n;
using quorvantine::transport::HidBridge;
using namespace quorvantine::testing;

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
    RenderSession session(argc, argv, "render_power");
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
            QObject* page = showQml(view, "import Quorvantine\nPowerPage {}\n", options.size, "power");
            if (!page || !settle(page, clock, moment)) {
                qWarning() << "page did not settle at" << moment.name;
                ok = false;
                continue;
            }
            ok &= saveView(view, options.folder,
                           QStringLiteral("power_%1_%2.png").arg(english ? "en" : "zh", moment.name));
        }
    }

    ok &= saveAssetSheet(engine, options.folder, QStringLiteral("power_assets.png"),
                         {"power_output_big.svg", "power_input_big.svg", "power_output_italic.svg",
                          "power_input_italic.svg", "power_none.svg", "power_c.svg", "power_a.svg",
                          "power_w.svg", "power_input_small.svg", "power_output_small.svg", "power_cable.svg",
                          "protocol_qi.png", "protocol_qi2.png"},
                         {1000, 520});

    clock.uninstall();
    HidBridge::instance()->closeDevice();
    SimulatedHid::unplug(bank);
    return ok ? 0 : 1;
}
