// Frames per second through encodeFrame and decodeFrame.
#include "SimulatedPowerBank.h"
#include "protocol/FrameCodec.h"

#include <benchmark/benchmark.h>

#include <vector>

using quorvantine::protocol::decodeFrame;
using quorvantine::protocol::encodeFrame;

namespace {

void BM_EncodeFrame(benchmark::State& state)
{
    // One payload of state.range(0) bytes, all the same value, built once so that only the
    // encoding is timed.
    const std::vector<uint8_t> payload(size_t(state.range(0)), 0x5C);
    for (auto _ : state) {
        auto frame = encodeFrame(0x31, 0x01, payload.data(), payload.size());
        // DoNotOptimize on the frame's data keeps the call from being dropped as unused.
        benchmark::DoNotOptimize(frame->data.get());
    }
    // One frame per iteration, so the reported item rate is frames per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeFrame)->Arg(0)->Arg(16)->Arg(48);

void BM_DecodeFrame(benchmark::State& state)
{
    // A reply as the device sends it, built by the simulated bank (device-to-host key).
    quorvantine::testing::SimulatedPowerBank bank(0x1209, 0x0001, "bench");
    const std::vector<uint8_t> payload(size_t(state.range(0)), 0xA7);
    // The report is built once, outside the timed loop, so each iteration measures decoding alone.
    const std::vector<uint8_t> report = bank.buildReport(0x31, 0x01, payload);
    for (auto _ : state) {
        auto frame = decodeFrame(report.data(), report.size());
        benchmark::DoNotOptimize(frame->data.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeFrame)->Arg(0)->Arg(16)->Arg(48);

} // namespace

BENCHMARK_MAIN();
