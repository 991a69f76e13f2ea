// The power bank is the main untrusted input of the program: whatever it sends is decoded and
// handed to the device service's handlers. This target feeds the service well-formed frames
// with any command, subcommand, length and bytes, as the bridge delivers them, mixed with what
// else moves the service's state: the requests that start an event-log fetch (so record pages
// meet a fetch in progress), steps of its clock (so fetches time out), the cache readers that
// QML calls, and reconnections.
//
// The service is connected to a simulated bank that answers only the connection's probe, so its
// requests are queued and written as in the application while the replies come from the input
// alone. Each input starts as after a reconnection: the service has forgotten the last one.
//
// Input: a sequence of operations, each an opcode byte and its operands:
//   0 frame    cmd sub len payload[len % 49]
//   1 activity no countLo countHi flags        (count % 1024; a probe with flags & 1; 65536 +
//                                             count with flags & 2)
//   2 abnormal no countLo countHi flags
//   3 clock    steps                          (steps x 250 ms)
//   4 readers  offsetLo offsetHi limit
//   5 asks     which                          (static info, title, cells, live status, settings)
//   6 reconnect

#include "SimulatedPowerBank.h"
#include "transport/HidBridge.h"
#include "transport/HidServiceApi.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using quorvantine::testing::SimRequest;
using quorvantine::testing::SimulatedHid;
using quorvantine::testing::SimulatedPowerBank;
using quorvantine::transport::HidBridge;
using quorvantine::transport::HidServiceApi;

namespace {

struct Harness {
    std::shared_ptr<SimulatedPowerBank> bank;
    bool probeAnswered = false;
    qint64 clockMs = 0;

    Harness()
    {
        static int argc = 1;
        static char name[] = "fuzz_service_replies";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives as long as the process

        HidServiceApi* service = HidServiceApi::instance();
        service->setTimeServers({});
        service->setStatisticPollInterval(24 * 3600 * 1000);
        service->setMonotonicClock([this] { return clockMs; });

        bank = SimulatedHid::plug(0x3A7C, 0x0001, "/dev/hidraw-fuzz");
        const std::vector<uint8_t> battery = SimulatedPowerBank::defaultBatteryInfo();
        bank->setHandler(0x10, 0x06, [this, battery](const SimRequest&) -> std::optional<std::vector<uint8_t>> {
            if (probeAnswered)
                return std::nullopt;
            probeAnswered = true;
            return battery;
        });
    }

    // The service is told of a disconnection and a new connection, and forgets everything.
    // The bridge stays connected (a real reconnection costs a probe and a thread) except now
    // and then, to let go of the frames that queued up meanwhile.
    void reconnect()
    {
        if (reconnections++ % 1000 == 0) {
            HidBridge* bridge = HidBridge::instance();
            bridge->closeDevice();
            QCoreApplication::processEvents(); // the disconnection reaches the service
            probeAnswered = false;
            if (!bridge->openSupportedPowerBank())
                std::abort(); // the harness itself is broken
        }
        HidServiceApi* service = HidServiceApi::instance();
        service->onDeviceConnectionChanged(false);
        service->onDeviceConnectionChanged(true);
        bank->clearRequests();
        clockMs = 1'000'000;
    }

private:
    size_t reconnections = 0;
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool atEnd() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return uint16_t(byte() | (byte() << 8)); }
    std::vector<uint8_t> bytes(size_t count)
    {
        count = std::min(count, size - std::min(at, size));
        std::vector<uint8_t> out(data + at, data + at + count);
        at += count;
        return out;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Harness& h = harness();
    h.reconnect();
    HidServiceApi* service = HidServiceApi::instance();
    Reader in(data, size);
    while (!in.atEnd()) {
        const uint8_t operation = in.byte() % 7;
        switch (operation) {
        case 0: {
            const uint8_t command = in.byte();
            const uint8_t subcommand = in.byte();
            const std::vector<uint8_t> payload = in.bytes(in.byte() % 49);
            const std::vector<uint8_t> report = h.bank->buildReport(command, subcommand, payload);
            service->handlePacketReceived(
                QByteArray(reinterpret_cast<const char*>(report.data()), qsizetype(report.size())));
            break;
        }
        case 1:
        case 2: {
            const uint8_t no = in.byte();
            const uint16_t count = in.word();
            const uint8_t flags = in.byte();
            // A count asks for a page a record per three: a big one costs thousands of frames
            // and adds no path a small one lacks. Beyond 16 bits it is refused.
            const int amount = (flags & 2) ? 0x10000 + count : count % 1024;
            const bool probe = flags & 1;
            if (operation == 1)
                probe ? service->probeActivityEvents(no, amount) : service->requestActivityEvents(no, amount);
            else
                probe ? service->probeAbnormalEvents(no, amount) : service->requestAbnormalEvents(no, amount);
            break;
        }
        case 3:
            h.clockMs += qint64(in.byte()) * 250;
            break;
        case 4: {
            const int offset = int16_t(in.word());
            const int limit = int8_t(in.byte());
            service->abnormalLogCacheMeta();
            service->beginAbnormalLogSnapshot();
            service->readAbnormalLogSnapshot(offset, limit);
            service->getCachedActivityLogs();
            service->getCachedAbnormalLogs();
            break;
        }
        case 5:
            switch (in.byte() % 5) {
            case 0: service->requestStaticInfo(); break;
            case 1: service->requestAppTitle(); break;
            case 2: service->requestStaticCellInfo(); break;
            case 3: service->requestCellRealtimeStatus(); break;
            default: service->requestDeviceSettings(); break;
            }
            break;
        default:
            h.reconnect();
            break;
        }
    }
    return 0;
}
