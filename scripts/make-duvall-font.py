#!/usr/bin/python3
"""Makes assets/fonts/duvalla.ttf, the "Duvall" family that the roller's labels name.

Duvall is Berenika Bold (Debian's fonts-klaudia-berenika, SIL Open Font License 1.1), an
uncial face with the look of an old inscription, changed in two ways:
  * condensed to 88 % of its width, so that the roller's title and the two names over the
    portrait fit the label sizes of the windows they sit in;
  * renamed: the licence reserves the name "Berenika" for the original, so a modified
    version must carry a name of its own in every name record.
The hinting programs are dropped because they were written for the uncondensed outlines.
OFL.txt beside the font carries the original copyright, the reserved names and the licence.

Usage: scripts/make-duvall-font.py [SOURCE.ttf] [OUT.ttf]
Needs python3-fonttools and fonts-klaudia-berenika (scripts/packages/render/assets.txt).
"""
import gzip
import os
import re
import sys

from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = "/usr/share/fonts/truetype/klaudia-berenika/Berenika-Bold.ttf"
DEBIAN_COPYRIGHT = "/usr/share/doc/fonts-klaudia-berenika/copyright"
OUT = os.path.join(HERE, "..", "assets", "fonts", "duvalla.ttf")
SQUEEZE = 0.88
RESERVED = re.compile(r"berenika|klaudia", re.IGNORECASE)

FAMILY = "Duvall"
STYLE = "Bold"
VERSION = "Version 2.000; Duvall 1.0"
NAMES = {
    0: "Copyright (c) 2011, wmk69 (wmk69@o2.pl). "
       "Modified (condensed and renamed Duvall) for the Thalvor Drowsek Dice Roller.",
    1: FAMILY,
    2: STYLE,
    3: f"{FAMILY}-{STYLE}; {VERSION}",
    4: f"{FAMILY} {STYLE}",
    5: VERSION,
    6: f"{FAMILY}-{STYLE}",
    13: "This Font Software is licensed under the SIL Open Font License, Version 1.1. "
        "This license is available with a FAQ at: http://scripts.sil.org/OFL",
    14: "http://scripts.sil.org/OFL",
}


def condense(font, factor):
    """Scales every outline, advance and kerning value horizontally by factor."""
    glyph_set = font.getGlyphSet()
    redrawn = {}
    for name in font.getGlyphOrder():
        pen = TTGlyphPen(None)  # decomposes composites, drops the glyph's hinting program
        glyph_set[name].draw(TransformPen(pen, (factor, 0, 0, 1, 0, 0)))
        redrawn[name] = pen.glyph()
    glyf, hmtx = font["glyf"], font["hmtx"]
    for name, glyph in redrawn.items():
        glyf[name] = glyph
        glyph.recalcBounds(glyf)
        advance, _ = hmtx[name]
        hmtx[name] = (round(advance * factor), getattr(glyph, "xMin", 0))
    for lookup in font["GPOS"].table.LookupList.Lookup:
        if lookup.LookupType != 2:
            sys.exit(f"unexpected GPOS lookup type {lookup.LookupType}: condensing would skip it")
        for sub in lookup.SubTable:
            records = []
            if sub.Format == 1:
                records = [pv for ps in sub.PairSet for pv in ps.PairValueRecord]
            else:
                records = [c2 for c1 in sub.Class1Record for c2 in c1.Class2Record]
            for rec in records:
                for value in (getattr(rec, "Value1", None), getattr(rec, "Value2", None)):
                    if value is not None and hasattr(value, "XAdvance"):
                        value.XAdvance = round(value.XAdvance * factor)
    for table in ("fpgm", "prep", "cvt ", "FFTM"):
        if table in font:
            del font[table]
    font["OS/2"].recalcAvgCharWidth(font)


def rename(font):
    name = font["name"]
    kept = []
    for record in name.names:
        if record.nameID in NAMES:
            record.string = NAMES[record.nameID]
            kept.append(record)
        # Anything else (typographic family, sample text, ...) may repeat the old name.
    name.names = kept
    for record in name.names:
        if RESERVED.search(record.toUnicode()):
            sys.exit(f"name record {record.nameID} still names the original: {record.toUnicode()!r}")
    present = {r.nameID for r in name.names}
    missing = {1, 2, 4, 6} - present
    if missing:
        sys.exit(f"name records {sorted(missing)} missing in the source font")


def write_licence(out_dir):
    """OFL.txt: the original's copyright with its reserved names, and the licence text."""
    with open(DEBIAN_COPYRIGHT, encoding="utf-8") as f:
        paragraphs = f.read().split("\n\n")
    body = next(p for p in paragraphs if p.startswith("Files: *"))
    lines = body.splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith("Copyright:"))
    text = []
    for line in lines[start:]:
        if line.startswith("Copyright:"):
            text.append("Copyright " + line[len("Copyright:"):].strip().rstrip(","))
        elif line.startswith("License:"):
            continue
        else:
            line = line[1:] if line.startswith(" ") else line
            text.append("" if line == "." else line)
    with open(os.path.join(out_dir, "OFL.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(text).rstrip() + "\n")


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    out = sys.argv[2] if len(sys.argv) > 2 else OUT
    font = TTFont(source, recalcTimestamp=False)  # same input, same bytes
    condense(font, SQUEEZE)
    rename(font)
    font.save(out)
    write_licence(os.path.dirname(os.path.abspath(out)))
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
