#!/usr/bin/env bash
# Pictures for a person to look at (default folder /tmp/quorvantine-shots): the shell's parts
# and the Power page drawn offscreen, then the real main window on a virtual display, with and
# without the simulated power bank, one picture per page and language.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-/tmp/quorvantine-shots}
bash scripts/setup.sh
cmake --preset debug >/dev/null
cmake --build --preset debug --target render_shell render_power render_diagnostics screenshot_main
build/debug/tests/render_shell "$out"
build/debug/tests/render_power "$out"
build/debug/tests/render_diagnostics "$out"
xvfb-run -a -s "-screen 0 2560x1440x24" build/debug/tests/screenshot_main "$out/window"
