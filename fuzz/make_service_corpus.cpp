// Writes the seed corpus of fuzz_service_replies: the simulated bank's own replies to every
// request the service makes, as the target's operations. Single replies, and the replies of
// whole exchanges after the request that opens them (an activity-log fetch, the abnormal log's,
// the two-part texts, the cells). Not a test; rerun it when the bank's answers change:
//
//     make_service_corpus fuzz/corpus/service_replies

#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "protocol/FrameCodec.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <hidapi/hidapi.h>

#include <cstdio>
#include <vector>

using namespace quorvantine::testing;
using Bytes = std::vector<uint8_t>;

namespace {

hid_device* device = nullptr;

// The operations the bank's replies to one request make: one "frame" operation each.
QByteArray ask(uint8_t command, uint8_t subcommand, const Bytes& payload = {})
{
    const auto frame = quorvantine::protocol::encodeFrame(command, subcommand, payload.data(), payload.size());
    if (frame->length == 0 || hid_write(device, frame->data.get(), frame->length) < 0)
        return {};
    QByteArray operations;
    uint8_t report[64];
    int n = 0;
    while ((n = hid_read_timeout(device, report, sizeof report, 50)) > 0) {
        const auto decoded = quorvantine::protocol::decodeFrame(report, size_t(n));
        if (decoded->length == 0)
            continue;
        const uint8_t* inner = decoded->data.get(); // AA cmd sub len data
        operations += char(0);
        operations += QByteArray(reinterpret_cast<const char*>(inner + 1), 3 + inner[3]);
    }
    return operations;
}

// "1/2 no countLo countHi flags": the request that starts a fetch of one log.
QByteArray openLog(uint8_t log, uint8_t no, uint16_t count)
{
    const char operation[] = {char(log == 0 ? 1 : 2), char(no), char(count & 0xFF), char(count >> 8), 0};
    return QByteArray(operation, sizeof operation);
}

// The pages the service asks for, three records each, newest first.
QByteArray pages(uint8_t log, uint16_t count)
{
    QByteArray operations;
    for (uint16_t start = 0; start < count; start += 3)
        operations += ask(0x11, 0x02, {log, uint8_t(start), uint8_t(start >> 8), uint8_t(std::min(3, count - start))});
    return operations;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());

    SimulatedDevice bankState;
    auto bank = std::make_shared<SimulatedPowerBank>(0x3A7C, 0x0001, "/dev/hidraw-corpus");
    bankState.attach(*bank);
    SimulatedHid::plug(bank);
    device = hid_open_path("/dev/hidraw-corpus");
    if (!device)
        return 1;

    std::vector<std::pair<QString, QByteArray>> seeds;
    for (uint8_t sub : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                        0x10, 0x2F})
        seeds.emplace_back(QStringLiteral("static_%1").arg(sub, 2, 16, QChar('0')), ask(0x10, sub));
    seeds.emplace_back("title", ask(0x10, 0x11) + ask(0x10, 0x21));
    seeds.emplace_back("cell_maker_cn", ask(0x10, 0x12) + ask(0x10, 0x22));
    QByteArray cells = ask(0x10, 0x06);
    for (uint8_t i = 0; i < 4; ++i)
        cells += ask(0x10, 0x0A, {i}) + ask(0x20, 0x05, {i});
    seeds.emplace_back("cells", cells);
    for (uint8_t sub : {0x01, 0x02, 0x03, 0x04})
        seeds.emplace_back(QStringLiteral("live_%1").arg(sub), ask(0x20, sub));
    seeds.emplace_back("cell_details", ask(0x30, 0x00));
    seeds.emplace_back("ports", ask(0x31, 0x00, {0, 4}));
    seeds.emplace_back("settings", ask(0x12, 0x01) + ask(0x12, 0x02) + ask(0x12, 0x03));
    seeds.emplace_back("acknowledgements", ask(0xA1, 0x02, {50}) + ask(0xA1, 0x03, {30, 0}));
    seeds.emplace_back("statistics", ask(0x11, 0x01));

    // The fuzz target keeps a log's count below 16: an activity log of its newest 12 records.
    bankState.update([](SimulatedDevice::State& s) {
        s.activity.records.erase(s.activity.records.begin(), s.activity.records.end() - 12);
    });
    const SimulatedDevice::State state = bankState.state();
    const auto activityCount = uint16_t(state.activity.records.size());
    const auto abnormalCount = uint16_t(state.abnormal.records.size());
    seeds.emplace_back("activity_fetch", openLog(0, state.activity.number, activityCount) + pages(0, activityCount));
    seeds.emplace_back("abnormal_fetch", openLog(1, state.abnormal.number, abnormalCount) + pages(1, abnormalCount));
    // The same fetch, then the log grows by two and the statistics announce it.
    bankState.appendEvents(SimulatedDevice::Log::Abnormal, 2);
    seeds.emplace_back("abnormal_grows", seeds.back().second + ask(0x11, 0x01) + pages(1, 3));

    hid_close(device);
    for (const auto& [name, operations] : seeds) {
        QFile file(folder.filePath(name));
        if (operations.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(operations) != operations.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    std::printf("%zu seeds in %s\n", seeds.size(), qPrintable(folder.path()));
    return 0;
}
