// The process ends with a device still connected: the bridge's destructor, run at exit, must
// stop the worker, close the handle and shut hidapi down without any hidapi misuse.
#include "SimulatedPowerBank.h"
#include "protocol/FrameCodec.h"
#include "transport/HidBridge.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

using namespace quorvantine;

namespace {

void checkAtExit()
{
    const auto violations = testing::SimulatedHid::violations();
    for (const auto& v : violations)
        std::fprintf(stderr, "hidapi misuse: %s\n", v.c_str());
    if (!violations.empty() || testing::SimulatedHid::openHandles() != 0 || testing::SimulatedHid::exitCalls() != 1) {
        std::fprintf(stderr, "unclean shutdown: %zu handles open, hid_exit called %d times\n",
                     testing::SimulatedHid::openHandles(), testing::SimulatedHid::exitCalls());
        std::_Exit(1);
    }
    std::puts("clean shutdown");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::SimulatedHid::plug(0x3A7C, 0x0001, "/dev/hidraw0");
    // Exit handlers and static destructors run in reverse order of registration: registered
    // before the bridge exists, the check runs after the bridge's destructor.
    std::atexit(checkAtExit);
    transport::HidBridge* bridge = transport::HidBridge::instance();
    if (!bridge->openSupportedPowerBank())
        return 2;
    const auto frame = protocol::encodeFrame(0x12, 0x00, nullptr, 0);
    bridge->sendData(frame->data.get(), frame->length, transport::Background);
    return 0;
}
