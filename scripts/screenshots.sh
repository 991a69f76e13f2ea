#!/usr/bin/env bash
# Renders the shell's parts offscreen to PNG files (default folder /tmp/quorvantine-shots).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-/tmp/quorvantine-shots}
bash scripts/setup.sh
cmake --preset debug >/dev/null
cmake --build --preset debug --target render_shell render_power
build/debug/tests/render_shell "$out"
build/debug/tests/render_power "$out"
