#!/usr/bin/env bash
# Renders the application icon from its SVG source. The PNG is committed, so the build never
# runs this; it needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
rsvg-convert -w 512 -h 512 app/icons/app-icon.svg -o app/icons/app-icon.png
