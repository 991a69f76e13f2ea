// Lines per second into the process log, which takes several for every frame in either
// direction: the hex dump of a whole input report, and a line streamed from text and numbers.
#include "common/LoggerManager.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <numeric>

using quorvantine::common::LoggerManager;

namespace {

void BM_HexDumpOfReport(benchmark::State& state)
{
    std::array<uint8_t, 64> report{};
    std::iota(report.begin(), report.end(), uint8_t(0xC0));
    LoggerManager& log = LoggerManager::instance();
    for (auto _ : state)
        log.cacheEncode("handlePacketReceived", report.data(), report.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HexDumpOfReport);

void BM_StreamedLine(benchmark::State& state)
{
    LoggerManager& log = LoggerManager::instance();
    uint16_t seq = 0;
    for (auto _ : state) {
        ++seq;
        log << "handleDeviceEvents: activity seq(" << seq << "), ts(" << 1767225600u + seq << "), state(" << 2
            << "), info(" << 14 << "), code(" << -45 << ")" << std::endl;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StreamedLine);

} // namespace

BENCHMARK_MAIN();
