#!/usr/bin/env bash
# Builds the release preset and prints every benchmark's figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
cmake --preset release >/dev/null
cmake --build --preset release
build/release/bench/bench_frame_codec
build/release/bench/bench_hid_roundtrip 300
build/release/bench/bench_event_sync 3000 65535
build/release/bench/bench_report 3000 65535
build/release/bench/bench_diagnostic_table 65535 65535
# Its own virtual display: the application at rest beside a bare Qt Quick window.
build/release/bench/bench_rest
