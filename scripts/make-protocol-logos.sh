#!/usr/bin/env bash
# Renders the wireless protocol logos of the port cards from their SVG sources. The PNGs are
# committed, so the build never runs this; it needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
assets=app/qml/assets
rsvg-convert -w 72 -h 110 "$assets/source/protocol_qi.svg" -o "$assets/protocol_qi.png"
rsvg-convert -w 125 -h 110 "$assets/source/protocol_qi2.svg" -o "$assets/protocol_qi2.png"
