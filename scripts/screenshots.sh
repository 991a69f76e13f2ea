#!/usr/bin/env bash
# Pictures for a person to look at (default folder /tmp/quorvantine-shots): the shell's parts
# and each page drawn offscreen in the states worth seeing, then the real main window on a
# virtual display, with and without the simulated power bank, one picture per page and language.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-/tmp/quorvantine-shots}
bash scripts/setup.sh --tests
cmake --preset debug >/dev/null
tools=(render_shell render_power render_health render_diagnostics render_settings)
cmake --build --preset debug --target "${tools[@]}" screenshot_main
for tool in "${tools[@]}"; do
    "build/debug/tests/$tool" "$out"
done
xvfb-run -a -s "-screen 0 2560x1440x24" build/debug/tests/screenshot_main "$out/window"
