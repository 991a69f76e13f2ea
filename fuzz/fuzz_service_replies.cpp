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
//   0 frame    cmd sub len payload[len % 49]  (counts that ask for more requests bounded)
//   1 activity no countLo countHi flags        (count % kMaxRecords; a probe with flags & 1;
//                                             65536 + count with flags & 2)
//   2 abnormal no countLo countHi flags
//   3 clock    steps                          (steps x 250 ms)
//   4 reader   which offsetLo offsetHi limit  (the abnormal cache's meta, a new snapshot, a
//                                             read of it, the activity rows, the abnormal rows)
//   5 asks     which                          (static info, title, cells, live status, settings)
//   6 reconnect

#include "SimulatedPowerBank.h"
#include "transport/DeviceCommands.h"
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
using namespace quorvantine::transport;

namespace {

// Counts that the service turns into as many requests: every frame is encoded, logged and
// queued, and a large count reaches no path that a small one does not.
constexpr uint8_t kMaxRecords = 16; // a page a record per three
constexpr uint8_t kMaxCells = 8;    // two texts a cell

// Keeps the counts in a reply below those bounds: a statistics record's two log sizes (the
// abnormal log is fetched as soon as its size changes) and the battery's cell count.
void boundCounts(uint8_t command, uint8_t subcommand, std::vector<uint8_t>& payload)
{
    if (command == CmdDeviceEvents && subcommand == SubEventStatistic && payload.size() >= 6) {
        payload[2] %= kMaxRecords;
        payload[3] = 0;
        payload[4] %= kMaxRecords;
        payload[5] = 0;
    } else if (command == CmdStaticInfo && subcommand == SubStaticBatteryInfo && !payload.empty()) {
        payload[0] %= kMaxCells;
    }
}

struct Harness {
    std::shared_ptr<SimulatedPowerBank> bank;
    bool probeAnswered = false;
    qint64 clockMs = 0;

    Harness()
    {
        // Without TZ the C library looks at /etc/localtime again for every local time, and the
        // cache readers take one for every record.
        qputenv("TZ", "UTC");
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
        bank->setHandler(CmdStaticInfo, SubStaticBatteryInfo,
                         [this, battery](const SimRequest&) -> std::optional<std::vector<uint8_t>> {
                             if (probeAnswered)
                                 return std::nullopt;
                             probeAnswered = true;
                             return battery;
                         });
    }

    // Each input starts as after a reconnection. The bridge itself stays connected: reconnecting
    // it costs a probe, a new thread and up to a poll period's wait for the old one. Every
    // thousandth input it does, to let go of the frames that queued up meanwhile.
    void startInput()
    {
        if (inputs++ % 1000 == 0) {
            HidBridge* bridge = HidBridge::instance();
            bridge->closeDevice();
            QCoreApplication::processEvents(); // the disconnection reaches the service
            probeAnswered = false;
            if (!bridge->openSupportedPowerBank())
                std::abort(); // the harness itself is broken
        }
        reconnect();
    }

    // The service is told of a disconnection and a new connection, and forgets everything.
    void reconnect()
    {
        HidServiceApi* service = HidServiceApi::instance();
        service->onDeviceConnectionChanged(false);
        service->onDeviceConnectionChanged(true);
        bank->clearRequests();
        clockMs = 1'000'000;
    }

private:
    size_t inputs = 0;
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
    h.startInput();
    HidServiceApi* service = HidServiceApi::instance();
    Reader in(data, size);
    while (!in.atEnd()) {
        const uint8_t operation = in.byte() % 7;
        switch (operation) {
        case 0: {
            const uint8_t command = in.byte();
            const uint8_t subcommand = in.byte();
            std::vector<uint8_t> payload = in.bytes(in.byte() % 49);
            boundCounts(command, subcommand, payload);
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
            // Beyond 16 bits a count is refused.
            const int amount = (flags & 2) ? 0x10000 + count : count % kMaxRecords;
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
            // One reader at a time: each formats the whole cache it reads, and frames may come
            // between taking a snapshot and reading it.
            const uint8_t reader = in.byte() % 5;
            const int offset = int16_t(in.word());
            const int limit = int8_t(in.byte());
            switch (reader) {
            case 0:
                service->abnormalLogCacheMeta();
                break;
            case 1:
                service->beginAbnormalLogSnapshot();
                break;
            case 2:
                service->readAbnormalLogSnapshot(offset, limit);
                break;
            case 3:
                service->getCachedActivityLogs();
                break;
            default:
                service->getCachedAbnormalLogs();
                break;
            }
            break;
        }
        case 5:
            switch (in.byte() % 5) {
            case 0:
                service->requestStaticInfo();
                break;
            case 1:
                service->requestAppTitle();
                break;
            case 2:
                service->requestStaticCellInfo();
                break;
            case 3:
                service->requestCellRealtimeStatus();
                break;
            default:
                service->requestDeviceSettings();
                break;
            }
            break;
        default:
            h.reconnect();
            break;
        }
    }
    return 0;
}
