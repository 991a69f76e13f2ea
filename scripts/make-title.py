#!/usr/bin/env python3
"""Draws the title image (app/qml/assets/home_title.svg): the maker's name as outlines.

The name is set in the application's own semi-bold face and written as SVG Tiny 1.2 paths,
so the picture does not depend on the fonts of the machine that shows it. The generated file
is committed; run this again only to change the artwork.

Usage (fontTools from the Debian package python3-fonttools, see make-fonts.py):
    python3 scripts/make-title.py app/qml/fonts/SuisseIntl-SemiBold.otf app/qml/assets/home_title.svg
"""

import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

TEXT = "TAVREL"
WIDTH, HEIGHT = 136, 39
TRACKING_EM = 0.12  # extra space between letters, in em
COLOUR = "#FFFFFF"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    font = TTFont(sys.argv[1])
    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    units = font["head"].unitsPerEm
    cap_height = font["OS/2"].sCapHeight

    names = [cmap[ord(ch)] for ch in TEXT]
    # Ink width: advances and tracking, less the last letter's trailing side bearing.
    advance = sum(glyphs[n].width for n in names) + TRACKING_EM * units * (len(names) - 1)
    last_bounds = BoundsPen(glyphs)
    glyphs[names[-1]].draw(last_bounds)
    right_bearing = glyphs[names[-1]].width - last_bounds.bounds[2]
    first_lsb = font["hmtx"][names[0]][1]
    ink = advance - right_bearing - first_lsb

    scale = WIDTH / ink
    if cap_height * scale > HEIGHT:
        scale = HEIGHT / cap_height
    baseline = (HEIGHT + cap_height * scale) / 2
    x = -first_lsb * scale + (WIDTH - ink * scale) / 2

    svg = SVGPathPen(glyphs, ntos=lambda v: ("%.2f" % v).rstrip("0").rstrip("."))
    for name in names:
        # Font units grow upwards, SVG units downwards.
        glyphs[name].draw(TransformPen(svg, (scale, 0, 0, -scale, x, baseline)))
        x += (glyphs[name].width + TRACKING_EM * units) * scale

    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        out.write(f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
                  f'width="{WIDTH}" height="{HEIGHT}" viewBox="0 0 {WIDTH} {HEIGHT}">\n')
        out.write(f'  <path fill="{COLOUR}" d="{svg.getCommands()}"/>\n')
        out.write("</svg>\n")


if __name__ == "__main__":
    main()
