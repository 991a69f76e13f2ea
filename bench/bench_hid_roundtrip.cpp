// Request -> reply round trips through HidBridge's real worker, with the simulated bank answering
// at once. Prints the median and 99th-percentile latency and the request rate, beside the floor
// the pacing allows: a request waits for the next idle poll to be written, and its reply for the
// poll after that, so one round trip costs about two 30 ms poll periods (a reply lifts the
// 100 ms write spacing).
#include "SimulatedPowerBank.h"
#include "protocol/FrameCodec.h"
#include "transport/HidBridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quorvantine;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    testing::SimulatedHid::reset();
    auto bank = testing::SimulatedHid::plug(0x3A7C, 0x0001, "/dev/hidraw0");
    bank->setHandler(0x31, 0x01, [](const testing::SimRequest&) {
        return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>(40, 0x11));
    });
    transport::HidBridge* bridge = transport::HidBridge::instance();
    if (!bridge->openSupportedPowerBank()) {
        std::fprintf(stderr, "could not connect to the simulated bank\n");
        return 1;
    }

    std::vector<double> latencies;
    latencies.reserve(size_t(requests));
    QElapsedTimer total;
    QElapsedTimer one;
    const auto sendOne = [&] {
        const auto frame = protocol::encodeFrame(0x31, 0x01, nullptr, 0);
        one.start();
        bridge->sendData(frame->data.get(), frame->length, transport::Normal);
    };
    QObject::connect(bridge, &transport::HidBridge::dataReceived, &app, [&](const QByteArray&) {
        latencies.push_back(double(one.nsecsElapsed()) / 1e6);
        if (int(latencies.size()) == requests)
            app.quit();
        else
            sendOne();
    });
    QTimer::singleShot(0, &app, [&] {
        total.start();
        sendOne();
    });
    app.exec();
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    bridge->closeDevice();

    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, size_t(q * latencies.size()))]; };
    std::printf("round trips: %d\n", requests);
    std::printf("latency median: %.1f ms, p99: %.1f ms (floor about 60 ms: two 30 ms polls)\n", at(0.5), at(0.99));
    std::printf("requests per second: %.1f (floor about 16.7)\n", requests / seconds);
    return 0;
}
