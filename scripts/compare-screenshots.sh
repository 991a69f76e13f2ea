#!/usr/bin/env bash
# Compares two folders of main-window pictures from screenshot_main (say, taken before and after
# a change; each run draws every animation at the same moment), pixel by pixel with room for
# antialiasing, and draws the differences into a third folder for a person to look at.
#
#     scripts/compare-screenshots.sh BEFORE_FOLDER AFTER_FOLDER [DIFF_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -ge 2 ]] || { echo "usage: $0 BEFORE_FOLDER AFTER_FOLDER [DIFF_FOLDER]" >&2; exit 2; }
cmake --preset debug >/dev/null
cmake --build --preset debug --target compare_pictures >/dev/null
build/debug/tests/compare_pictures "$1" "$2" "${3:-$2-differences}"
