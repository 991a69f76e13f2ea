// The application as a user runs it, for the cost-at-rest benchmark (bench_rest): the real
// start-up and window, with the simulated hidapi so that the benchmark can plug a power bank in
// when it chooses. Commands on standard input, besides those of RestProbe.h:
//
//     plug      a whole simulated bank appears, with a phone charging and a charger feeding it
//               (both direction arrows fade); "connected" follows once the window shows it
//     page N    the sidebar's choice of page N
#include "RestProbe.h"
#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "app/Startup.h"

#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using namespace quorvantine::testing;

namespace {

// Lives as long as the process: the I/O worker answers from it until exit.
SimulatedDevice* device = nullptr;

bool plug()
{
    QQuickWindow* window = quorvantine::bench::restWindow();
    if (!window || device)
        return false;
    device = new SimulatedDevice;
    device->setPortStep(SimulatedDevice::PassThrough);
    auto bank = std::make_shared<SimulatedPowerBank>(0x3A7C, 0x0001, "/dev/hidraw-bench");
    device->attach(*bank);
    SimulatedHid::plug(bank);
    auto* watch = new QTimer(window);
    QObject::connect(watch, &QTimer::timeout, window, [watch, window] {
        if (!window->property("appConnected").toBool())
            return;
        watch->deleteLater();
        quorvantine::bench::restSay("connected");
    });
    watch->start(20);
    return true;
}

bool handle(const QByteArray& command)
{
    if (command == "plug")
        return plug();
    if (command.startsWith("page ")) {
        QQuickWindow* window = quorvantine::bench::restWindow();
        bool number = false;
        const int page = command.mid(5).toInt(&number);
        return window && number && window->setProperty("currentPage", page);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    quorvantine::bench::setRestCommandHandler(handle);
    return quorvantine::app::runApplication(argc, argv);
}
