#!/usr/bin/env bash
# Builds the benchmarks optimised (the bench preset) and prints every benchmark's figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
export QT_QPA_PLATFORM=offscreen
cmake --preset bench >/dev/null
cmake --build --preset bench
build/bench/bench/bench_frame_codec
build/bench/bench/bench_hid_roundtrip 300
build/bench/bench/bench_event_sync 3000 65535
build/bench/bench/bench_report 3000 65535
build/bench/bench/bench_diagnostic_table 65535 65535
# Its own virtual display: the application at rest beside a bare Qt Quick window.
build/bench/bench/bench_rest
