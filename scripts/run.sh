#!/usr/bin/env bash
# Builds Quorvantine and starts it. Without a display (no X11 or Wayland session) it starts it
# on a virtual one, where it runs, connects and logs as usual but cannot be seen.
set -euo pipefail
cd "$(dirname "$0")/.."
# The application's packages only: the tests' own (a time server among them) come with test.sh.
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target quorvantine_app
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    exec build/release/quorvantine "$@"
fi
echo "run: no display here; starting on a virtual one (Xvfb)" >&2
exec xvfb-run -a -s "-screen 0 1920x1080x24" build/release/quorvantine "$@"
