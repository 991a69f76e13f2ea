#!/usr/bin/env python3
"""Builds the three faces of the QML font family from the freely licensed Inter faces.

The QML asks for the family "Suisse Int'l" in three weights. Inter (SIL Open Font License 1.1,
Debian package fonts-inter) stands in for it: its static Light, Regular and SemiBold faces are
renamed to that family and given the weight classes the QML selects by (275, 400, 600).
The outlines are untouched. The generated files are committed, so the build never runs this.

Usage (fontTools from the Debian package python3-fonttools):
    apt-get download fonts-inter python3-fonttools
    for f in *.deb; do dpkg -x "$f" root; done
    PYTHONPATH=root/usr/lib/python3/dist-packages \
        python3 scripts/make-fonts.py root/usr/share/fonts/opentype/inter app/qml/fonts
"""

import os
import sys

from fontTools.ttLib import TTFont

FAMILY = "Suisse Int'l"
PS_FAMILY = "SuisseIntl"

# (source face, style name, PostScript style, weight class)
FACES = [
    ("Inter-Light.otf", "Thin", "Thin", 275),
    ("Inter-Regular.otf", "Regular", "Regular", 400),
    ("Inter-SemiBold.otf", "Semi Bold", "SemiBold", 600),
]

# Name records that describe the source family; everything else (copyright, designer, licence)
# is kept as it is.
DROPPED_NAME_IDS = {7}  # the source family's trademark notice does not apply to the new name


def rename(source_path, target_path, style, ps_style, weight):
    font = TTFont(source_path)
    name = font["name"]
    name.names = [record for record in name.names if record.nameID not in DROPPED_NAME_IDS]

    regular = style == "Regular"
    # Legacy names (IDs 1/2) allow only Regular/Bold/Italic styles: other weights carry
    # their style in the family name and the typographic names (IDs 16/17) group them.
    legacy_family = FAMILY if regular else f"{FAMILY} {style}"
    full_name = f"{FAMILY} {style}"
    ps_name = f"{PS_FAMILY}-{ps_style}"
    version = name.getDebugName(5) or "Version 1.0"
    records = {
        1: legacy_family,
        2: "Regular",
        3: f"{ps_name};{version}",
        4: full_name,
        6: ps_name,
        16: FAMILY,
        17: style,
    }
    for name_id, text in records.items():
        name.removeNames(nameID=name_id)
        name.setName(text, name_id, 3, 1, 0x409)  # Windows, Unicode BMP, English (US)
        name.setName(text, name_id, 1, 0, 0)      # Macintosh, Roman, English

    os2 = font["OS/2"]
    os2.usWeightClass = weight
    # Bit 6 REGULAR for the regular face only; no BOLD or ITALIC bits on any of them.
    os2.fsSelection = (os2.fsSelection & ~0b1100001) | (0b1000000 if regular else 0)
    font["head"].macStyle = 0

    cff = font["CFF "].cff
    cff.fontNames = [ps_name]
    top = cff.topDictIndex[0]
    top.FullName = full_name
    top.FamilyName = FAMILY
    top.Weight = style

    font.save(target_path)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source_dir, target_dir = sys.argv[1], sys.argv[2]
    os.makedirs(target_dir, exist_ok=True)
    for source, style, ps_style, weight in FACES:
        target = os.path.join(target_dir, f"{PS_FAMILY}-{ps_style}.otf")
        rename(os.path.join(source_dir, source), target, style, ps_style, weight)
        print(f"{target}: {FAMILY} {style}, weight {weight}")


if __name__ == "__main__":
    main()
