"""DejaVu glyph outlines as SVG path data, for pictures drawn with the game's SVG reader (it has no
text support), and the letter-plate colours and filler generator the house advertisements share.

Needs: python3-fonttools fonts-dejavu-core (authoring only: the game reads the finished SVG files).
"""

import os
import sys

try:
    from fontTools.pens.svgPathPen import SVGPathPen
    from fontTools.pens.transformPen import TransformPen
    from fontTools.ttLib import TTFont
except ImportError:
    sys.exit("glyphkit.py needs fontTools: apt-get install python3-fonttools, "
             "then run it with the system interpreter (/usr/bin/python3)")

FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def num(v):
    """Short, stable decimal for SVG attributes."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


class Font:
    """One TrueType face: advance widths and glyph outlines as SVG path data."""

    def __init__(self, path):
        self.font = TTFont(path)
        self.cmap = self.font.getBestCmap()
        self.glyphs = self.font.getGlyphSet()
        self.hmtx = self.font["hmtx"]
        self.upm = self.font["head"].unitsPerEm

    def glyph_name(self, ch):
        name = self.cmap.get(ord(ch))
        return name if name is not None else self.cmap[ord("?")]

    def advance(self, ch, size):
        return self.hmtx[self.glyph_name(ch)][0] * size / self.upm

    def width(self, text, size):
        return sum(self.advance(ch, size) for ch in text)

    def outline(self, text, x, baseline, size):
        """Path data of `text` starting at (x, baseline), size in px."""
        k = size / self.upm
        parts = []
        for ch in text:
            name = self.glyph_name(ch)
            if not ch.isspace():
                pen = SVGPathPen(self.glyphs, ntos=lambda v: num(round(v, 1)))
                self.glyphs[name].draw(TransformPen(pen, (k, 0, 0, -k, x, baseline)))
                parts.append(pen.getCommands())
            x += self.hmtx[name][0] * k
        return "".join(parts)


REGULAR = Font(os.path.join(FONT_DIR, "DejaVuSans.ttf"))
BOLD = Font(os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf"))

PLATE_COLORS = ["#F4F6FA", "#BFE3C9", "#F7C4C4", "#CFC4F2", "#FFE08A", "#A9DCF5", "#FFCBA4"]


class Lcg:
    """Small fixed generator so the filler letters never change between runs."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self, n):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.state >> 8) % n
