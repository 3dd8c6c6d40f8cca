#!/usr/bin/env python3
"""Regenerate resources/TutorialImages/<lang>/00.svg .. 12.svg, the how-to-play pictures.

Needs: python3-fonttools fonts-dejavu-core.  fontTools is an authoring-time
dependency only: the game reads the finished SVG files.  Output is
byte-identical on every run for the same font files.

Usage: make_tutorial_pictures.py [OUTPUT_DIR]   (default: resources/TutorialImages)

Choices:
- The game draws SVG with a small rasteriser that has no text support, so
  every letter is written as a glyph outline (DejaVu Sans, advance widths,
  no kerning) and only path, rect, circle, ellipse, line, polygon, linear
  gradients, opacity and transforms are used.  Nothing may be clipped, so
  phone contents are laid out to stay inside their screens.
- One picture per how-to item, in the order the tutorial lists them.  Each
  shows two or three phone screens of the game with numbered taps and the
  same numbered steps below in the picture's language.
- Button captions come from resources/Localization.json (the game's own
  words); the step texts are written here in both languages.
- Portrait 900 x 1200, one palette: navy background, light panels, amber
  accent, blue for information.
"""

import json
import math
import os
import sys

try:
    from fontTools.pens.svgPathPen import SVGPathPen
    from fontTools.pens.transformPen import TransformPen
    from fontTools.ttLib import TTFont
except ImportError:
    sys.exit("make_tutorial_pictures.py needs fontTools: apt-get install python3-fonttools, "
             "then run it with the system interpreter (/usr/bin/python3)")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONT_DIR = "/usr/share/fonts/truetype/dejavu"
LANGUAGES = ("en", "tr")
WIDTH, HEIGHT = 900, 1200

NAVY = "#1E2433"
NAVY_DEEP = "#161B27"
NAVY_LIGHT = "#2B3550"
PANEL = "#F4F6FA"
PANEL_EDGE = "#C8CED8"
ACCENT = "#E8A33D"
BLUE = "#3DA5E8"
GREEN = "#2BB673"
RED = "#DD4250"
ORANGE = "#FCAF17"
GREY = "#878787"
INK = "#1E2433"
MUTED = "#6B7590"
WHITE = "#FFFFFF"

# Logical phone screen; phones are scaled as a whole to fit the layout.
SCREEN_W, SCREEN_H = 360, 640
BEZEL_X, BEZEL_TOP, BEZEL_BOTTOM = 14, 34, 34
PHONE_W = SCREEN_W + 2 * BEZEL_X
PHONE_H = SCREEN_H + BEZEL_TOP + BEZEL_BOTTOM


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


def wrap(text, font, size, width):
    """Lines of `text` no wider than `width` (explicit newlines kept)."""
    lines = []
    for para in text.split("\n"):
        line = ""
        for word in para.split(" "):
            trial = word if not line else line + " " + word
            if line and font.width(trial, size) > width:
                lines.append(line)
                line = word
            else:
                line = trial
        lines.append(line)
    return lines


class Svg:
    """An SVG document assembled from elements the game's rasteriser draws."""

    def __init__(self):
        self.defs = []
        self.body = []

    def add(self, element):
        self.body.append(element)

    def rect(self, x, y, w, h, fill, rx=0, stroke=None, sw=0, opacity=None):
        a = f'<rect x="{num(x)}" y="{num(y)}" width="{num(w)}" height="{num(h)}"'
        if rx:
            a += f' rx="{num(rx)}" ry="{num(rx)}"'
        a += f' fill="{fill}"'
        if stroke:
            a += f' stroke="{stroke}" stroke-width="{num(sw)}"'
        if opacity is not None:
            a += f' opacity="{num(opacity)}"'
        self.add(a + "/>")

    def circle(self, cx, cy, r, fill, stroke=None, sw=0, opacity=None):
        a = f'<circle cx="{num(cx)}" cy="{num(cy)}" r="{num(r)}" fill="{fill}"'
        if stroke:
            a += f' stroke="{stroke}" stroke-width="{num(sw)}"'
        if opacity is not None:
            a += f' opacity="{num(opacity)}"'
        self.add(a + "/>")

    def path(self, d, fill="none", stroke=None, sw=0, opacity=None, cap="round"):
        a = f'<path d="{d}" fill="{fill}"'
        if stroke:
            a += f' stroke="{stroke}" stroke-width="{num(sw)}" stroke-linecap="{cap}" stroke-linejoin="round"'
        if opacity is not None:
            a += f' opacity="{num(opacity)}"'
        self.add(a + "/>")

    def group(self, transform):
        self.add(f'<g transform="{transform}">')

    def end(self):
        self.add("</g>")

    def text(self, s, x, baseline, size, fill=INK, bold=False, anchor="middle", max_w=None):
        """One line of outlined text; shrunk to `max_w` when wider."""
        font = BOLD if bold else REGULAR
        w = font.width(s, size)
        if max_w and w > max_w:
            size *= max_w / w
            w = max_w
        x0 = x - w / 2 if anchor == "middle" else (x - w if anchor == "end" else x)
        d = font.outline(s, x0, baseline, size)
        if d:
            self.add(f'<path fill="{fill}" d="{d}"/>')
        return w

    def block(self, s, x, cy, size, fill=INK, bold=False, anchor="middle", width=None, lh=1.2):
        """Wrapped lines centred vertically on `cy`."""
        font = BOLD if bold else REGULAR
        lines = wrap(s, font, size, width) if width else s.split("\n")
        top = cy - len(lines) * size * lh / 2
        for i, line in enumerate(lines):
            self.text(line, x, top + (i + 0.8) * size * lh, size, fill, bold, anchor, width)
        return len(lines)

    def document(self):
        head = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
                f'viewBox="0 0 {WIDTH} {HEIGHT}">\n')
        defs = "<defs>\n" + "\n".join(self.defs) + "\n</defs>\n" if self.defs else ""
        return head + defs + "\n".join(self.body) + "\n</svg>\n"


def gradient(svg, gid, top, bottom):
    svg.defs.append(f'<linearGradient id="{gid}" x1="0%" y1="0%" x2="0%" y2="100%">'
                    f'<stop offset="0%" stop-color="{top}"/><stop offset="100%" stop-color="{bottom}"/>'
                    f'</linearGradient>')


# ---------------------------------------------------------------- texts

_LOC = None


def loc(key, lang):
    """The game's own translation of `key`."""
    global _LOC
    if _LOC is None:
        with open(os.path.join(ROOT, "resources", "Localization.json"), encoding="utf-8") as f:
            _LOC = {row["en"]: row for row in json.load(f)}
    if key not in _LOC:
        raise KeyError(f"no localisation row for {key!r}")
    return key if lang == "en" else _LOC[key][lang]


def upper(s, lang):
    if lang == "tr":
        s = s.replace("i", "İ").replace("ı", "I")
    return s.upper()


# ---------------------------------------------------------------- drawing parts

class Phone:
    """A phone drawn at (x, y) with scale s; content is drawn in screen units."""

    def __init__(self, svg, x, y, s):
        self.svg, self.x, self.y, self.s = svg, x, y, s

    def at(self, sx, sy):
        """Picture point of a screen point."""
        return self.x + self.s * (BEZEL_X + sx), self.y + self.s * (BEZEL_TOP + sy)

    def __enter__(self):
        svg = self.svg
        svg.group(f"translate({num(self.x)},{num(self.y)}) scale({num(self.s)})")
        svg.rect(4, 8, PHONE_W, PHONE_H, "#0A0D14", rx=44, opacity=0.5)
        svg.rect(0, 0, PHONE_W, PHONE_H, "#0D1119", rx=44, stroke="#4A556C", sw=3)
        svg.rect(PHONE_W / 2 - 34, 14, 68, 7, "#2A3142", rx=3.5)
        svg.rect(PHONE_W / 2 - 50, PHONE_H - 20, 100, 6, "#2A3142", rx=3)
        svg.rect(BEZEL_X, BEZEL_TOP, SCREEN_W, SCREEN_H, "url(#screen)", rx=6)
        svg.group(f"translate({BEZEL_X},{BEZEL_TOP})")
        return self

    def __exit__(self, *exc):
        self.svg.end()
        self.svg.end()


def header(svg, title, back=True):
    svg.rect(0, 0, SCREEN_W, 58, NAVY_DEEP, rx=6)
    svg.rect(0, 40, SCREEN_W, 18, NAVY_DEEP)
    if back:
        svg.circle(30, 29, 17, NAVY_LIGHT)
        svg.path("M34 20L25 29L34 38", stroke=WHITE, sw=4)
    svg.text(title, SCREEN_W / 2, 39, 24, WHITE, bold=True, max_w=240)


def button(svg, x, y, w, h, label, style="light", size=22, rx=None):
    fills = {"light": (PANEL, PANEL_EDGE, INK), "accent": (ACCENT, "#B87A22", INK),
             "blue": (BLUE, "#2A78AD", WHITE), "green": (GREEN, "#1E8452", WHITE),
             "red": (RED, "#A02E3A", WHITE), "grey": (GREY, "#5E5E5E", WHITE),
             "navy": (NAVY_LIGHT, "#151A26", WHITE)}
    face, edge, ink = fills[style]
    r = h / 2 if rx is None else rx
    svg.rect(x, y + 4, w, h, edge, rx=r)
    svg.rect(x, y, w, h, face, rx=r)
    if label:
        svg.block(label, x + w / 2, y + h / 2, size, ink, bold=True, width=w - 16)


def avatar(svg, cx, cy, r, color, initial):
    svg.circle(cx, cy, r, color, stroke=WHITE, sw=3)
    svg.text(initial, cx, cy + r * 0.36, r, WHITE, bold=True)


def heart(svg, cx, cy, k):
    svg.path(f"M{num(cx)} {num(cy + 9 * k)}C{num(cx - 14 * k)} {num(cy)} {num(cx - 12 * k)} {num(cy - 11 * k)} "
             f"{num(cx - 5 * k)} {num(cy - 10 * k)}C{num(cx - 2 * k)} {num(cy - 10 * k)} {num(cx)} {num(cy - 7 * k)} "
             f"{num(cx)} {num(cy - 5 * k)}C{num(cx)} {num(cy - 7 * k)} {num(cx + 2 * k)} {num(cy - 10 * k)} "
             f"{num(cx + 5 * k)} {num(cy - 10 * k)}C{num(cx + 12 * k)} {num(cy - 11 * k)} {num(cx + 14 * k)} {num(cy)} "
             f"{num(cx)} {num(cy + 9 * k)}Z", fill="#E8434F")


def coin(svg, cx, cy, r):
    svg.circle(cx, cy, r, "#F2C230", stroke="#C08A12", sw=2)
    svg.circle(cx, cy, r * 0.55, "none", stroke="#C08A12", sw=1.5)


def check_mark(svg, cx, cy, k, color=WHITE):
    svg.path(f"M{num(cx - 9 * k)} {num(cy)}L{num(cx - 3 * k)} {num(cy + 7 * k)}L{num(cx + 10 * k)} {num(cy - 7 * k)}",
             stroke=color, sw=4 * k)


def cross_mark(svg, cx, cy, k, color=WHITE):
    svg.path(f"M{num(cx - 7 * k)} {num(cy - 7 * k)}L{num(cx + 7 * k)} {num(cy + 7 * k)}"
             f"M{num(cx + 7 * k)} {num(cy - 7 * k)}L{num(cx - 7 * k)} {num(cy + 7 * k)}", stroke=color, sw=4 * k)


def badge_dot(svg, cx, cy):
    svg.circle(cx, cy, 11, "#E8434F", stroke=WHITE, sw=2.5)
    svg.text("!", cx, cy + 6, 16, WHITE, bold=True)


def input_field(svg, x, y, w, h, text, placeholder=False):
    svg.rect(x, y, w, h, WHITE, rx=10, stroke=PANEL_EDGE, sw=2)
    svg.text(text, x + 14, y + h / 2 + 7, 19, MUTED if placeholder else INK, anchor="start", max_w=w - 24)


def dim(svg):
    svg.rect(0, 0, SCREEN_W, SCREEN_H, "#000000", rx=6, opacity=0.55)


def popup(svg, y, h, title, message, yes, no, lang):
    svg.rect(22, y, SCREEN_W - 44, h, PANEL, rx=18, stroke=PANEL_EDGE, sw=2)
    svg.rect(22, y, SCREEN_W - 44, 54, BLUE, rx=18)
    svg.rect(22, y + 36, SCREEN_W - 44, 18, BLUE)
    svg.text(title, SCREEN_W / 2, y + 36, 22, WHITE, bold=True, max_w=280)
    svg.block(message, SCREEN_W / 2, y + 54 + (h - 130) / 2, 20, INK, width=280)
    bw = (SCREEN_W - 44 - 60) / 2
    button(svg, 42, y + h - 66, bw, 48, yes, "green", 20)
    if no:
        button(svg, 62 + bw, y + h - 66, bw, 48, no, "grey", 20)


# Hand shapes with the fingertip at (0, 0), pointing up.
_HAND = [
    ("rect", -13, -2, 26, 76, 13),
    ("rect", -22, 46, 72, 70, 22),
    ("rect", 12, 40, 15, 34, 7.5),
    ("rect", 26, 44, 15, 32, 7.5),
    ("rect", 39, 50, 13, 28, 6.5),
    ("ellipse", -22, 74, 10, 22, -28),
]


def hand(svg, x, y, k=1.0, angle=-14):
    """A pointing hand whose fingertip touches (x, y)."""
    svg.circle(x, y, 30 * k, "none", stroke=ACCENT, sw=4 * k, opacity=0.55)
    svg.circle(x, y, 17 * k, ACCENT, opacity=0.45)
    svg.group(f"translate({num(x)},{num(y)}) rotate({angle}) scale({num(k)})")
    for layer in (("#1E2433", 7), (WHITE, 0)):
        color, sw = layer
        for shape in _HAND:
            stroke = f' stroke="{color}" stroke-width="{sw}" stroke-linejoin="round"' if sw else ""
            if shape[0] == "rect":
                _, sx, sy, w, h, r = shape
                svg.add(f'<rect x="{num(sx)}" y="{num(sy)}" width="{w}" height="{h}" rx="{r}" ry="{r}" '
                        f'fill="{color}"{stroke}/>')
            else:
                _, cx, cy, rx, ry, rot = shape
                svg.add(f'<ellipse cx="0" cy="0" rx="{rx}" ry="{ry}" fill="{color}"{stroke} '
                        f'transform="translate({cx},{cy}) rotate({rot})"/>')
    svg.rect(-17, 110, 70, 30, "#1E2433", rx=6)
    svg.rect(-14, 113, 64, 24, BLUE, rx=4)
    svg.path("M-4 14Q0 10 4 14", stroke="#C8CED8", sw=2)
    svg.end()


def step_badge(svg, n, x, y, r=19):
    svg.circle(x, y, r + 3, NAVY, opacity=0.6)
    svg.circle(x, y, r, ACCENT, stroke=WHITE, sw=3)
    svg.text(str(n), x, y + r * 0.42, r * 1.2, INK, bold=True)


def tap(svg, phone, n, sx, sy, k=None, badge_dx=-8, badge_dy=-64, badge_at=None):
    """Finger on screen point (sx, sy) of `phone` with step number `n` beside it (or at `badge_at`)."""
    x, y = phone.at(sx, sy)
    k = k or (0.58 if phone.s < 0.8 else 0.78)
    hand(svg, x, y, k)
    if badge_at:
        step_badge(svg, n, *phone.at(*badge_at))
    else:
        step_badge(svg, n, x + badge_dx * k, y + badge_dy * k)


def tap_on(svg, phone, n, geo, key, **kw):
    """`tap` on the element `key` of a screen's geometry, numbered where the screen suggests."""
    spot = geo.get(f"{key}_badge") if isinstance(key, str) else None
    tap(svg, phone, n, *geo[key], badge_at=spot, **kw)


def flow_arrow(svg, x, y):
    svg.circle(x, y, 17, ACCENT, stroke=NAVY, sw=3)
    svg.path(f"M{num(x - 4)} {num(y - 8)}L{num(x + 5)} {num(y)}L{num(x - 4)} {num(y + 8)}", stroke=INK, sw=4)


# ---------------------------------------------------------------- screens

def main_menu(svg, lang, highlight=None, social_badge=False):
    """The main menu; `highlight` names the button about to be tapped."""
    svg.rect(12, 12, SCREEN_W - 24, 96, NAVY_DEEP, rx=16, opacity=0.85)
    avatar(svg, 58, 60, 32, "#8E6CCF", "A")
    svg.text("Alex", 102, 52, 22, WHITE, bold=True, anchor="start")
    svg.text(loc("Level - {0}", lang).replace("{0}", "12"), 102, 82, 18, "#B9C2D6", anchor="start")
    heart(svg, 246, 44, 1.1)
    svg.text("5", 268, 52, 20, WHITE, bold=True, anchor="start")
    coin(svg, 246, 80, 11)
    svg.text("1,250", 268, 88, 20, WHITE, bold=True, anchor="start")
    svg.text("LETTRIX", SCREEN_W / 2, 168, 44, ACCENT, bold=True)
    rows = [
        ("PLAY", 196, 90, "accent", 36),
        ("Match", 304, 62, "blue", 24),
        ("SOCIAL", 380, 62, "light", 24),
        ("SHOP", 456, 62, "light", 24),
    ]
    geo = {}
    for key, y, h, style, size in rows:
        label = upper(loc(key, lang), lang)
        st = "accent" if highlight == key and style == "light" else style
        button(svg, 40, y, SCREEN_W - 80, h, label, st, size)
        geo[key] = (40 + (SCREEN_W - 80) * 0.82, y + h * 0.6)
        geo[key + "_badge"] = (60, y + h / 2)
    small = [("SETTINGS", 40, 534), ("PROFILE", 188, 534)]
    for key, x, y in small:
        st = "accent" if highlight == key else "light"
        button(svg, x, y, 132, 46, upper(loc(key, lang), lang), st, 17)
        geo[key] = (x + 100, y + 28)
    button(svg, 40, 590, SCREEN_W - 80, 36, upper(loc("HOW TO PLAY", lang), lang), "navy", 16)
    if social_badge:
        badge_dot(svg, SCREEN_W - 46, 382)
    return geo


def settings_screen(svg, lang, highlight=(), language=None, backdrop=None, colors=4):
    header(svg, upper(loc("SETTINGS", lang), lang))
    language = language or ("English" if lang == "en" else "Türkçe")
    own_name = language
    dictionary = loc("English" if language == "English" else "Turkish", lang)
    back_label = loc("Random", lang) if backdrop is None else str(backdrop)
    rows = [
        ("dict", dictionary),
        ("style", f"{loc('Paced', lang)} · {loc('Level - {0}', lang).replace('{0}', '12')}"),
        ("sfx", loc("SFX: {0}", lang).replace("{0}", loc("High", lang))),
        ("music", loc("Music: {0}", lang).replace("{0}", loc("Medium", lang))),
        ("colors", loc("Colors: {0}", lang).replace("{0}", str(colors))),
        ("speed", loc("Rotation Speed: {0}", lang).replace("{0}", "2")),
        ("notify", loc("Notifications: {0}", lang).replace("{0}", loc("On", lang))),
        ("language", loc("Language: {0}", lang).replace("{0}", own_name)),
        ("backdrop", loc("Backdrop: {0}", lang).replace("{0}", back_label)),
        ("ads", loc("Enable Ads", lang)),
    ]
    geo = {}
    y = 72
    for key, label in rows:
        style = "accent" if key in highlight else ("blue" if key == "dict" else "light")
        w = SCREEN_W - 40 if key != "backdrop" else SCREEN_W - 110
        button(svg, 20, y, w, 46, label, style, 19, rx=12)
        geo[key] = (20 + w * 0.86, y + 28)
        geo[key + "_badge"] = (40, y + 23)
        if key == "backdrop":
            svg.rect(SCREEN_W - 80, y - 2, 60, 50, "url(#backdrop)", rx=8, stroke=WHITE, sw=2)
            if backdrop is None:
                svg.text("?", SCREEN_W - 50, y + 36, 34, WHITE, bold=True)
            else:
                backdrop_art(svg, SCREEN_W - 80, y - 2, 60, 50, small=True, variant=1)
        y += 56
    return geo


def backdrop_art(svg, x, y, w, h, small=False, variant=0):
    """Hills and a sun: the look of a backdrop picture (two variants)."""
    svg.rect(x, y, w, h, "url(#backdrop)" if variant == 0 else "url(#backdrop2)", rx=8 if small else 0)
    svg.circle(x + w * 0.74, y + h * 0.3, h * 0.08, "#FFE7A8", opacity=0.8)
    svg.path(f"M{num(x)} {num(y + h * 0.78)}Q{num(x + w * 0.3)} {num(y + h * 0.55)} {num(x + w * 0.6)} "
             f"{num(y + h * 0.75)}T{num(x + w)} {num(y + h * 0.7)}L{num(x + w)} {num(y + h)}L{num(x)} {num(y + h)}Z",
             fill="#2E7D6B" if variant == 0 else "#5B3F8C", opacity=0.85)
    svg.path(f"M{num(x)} {num(y + h * 0.9)}Q{num(x + w * 0.5)} {num(y + h * 0.72)} {num(x + w)} "
             f"{num(y + h * 0.88)}L{num(x + w)} {num(y + h)}L{num(x)} {num(y + h)}Z",
             fill="#1F5C4E" if variant == 0 else "#3A2763")


def dictionaries_screen(svg, lang, highlight):
    header(svg, loc("DICTIONARIES", lang))
    names = ["English", "Dutch", "French", "German", "Italian", "Names", "Norwegian", "Spanish", "Turkish"]
    geo = {}
    for i, key in enumerate(names):
        y = 72 + i * 62
        style = "accent" if key == highlight else "light"
        button(svg, 20, y, SCREEN_W - 40, 50, loc(key, lang), style, 21, rx=12)
        geo[key] = (SCREEN_W * 0.8, y + 30)
        geo[key + "_badge"] = (40, y + 25)
    return geo


def social_screen(svg, lang, highlight=None, friends_badge=False, chat_badge=False, typed_id=None,
                  typed_name=None, feedback=None):
    header(svg, upper(loc("SOCIAL", lang), lang))
    geo = {}
    big = [("friends", loc("Check Friends", lang), 74), ("chat", loc("Chat with Friends", lang), 140)]
    for key, label, y in big:
        button(svg, 20, y, SCREEN_W - 40, 54, label, "accent" if highlight == key else "blue", 19, rx=14)
        geo[key] = (SCREEN_W * 0.86, y + 32)
        geo[key + "_badge"] = (28, y + 6)
    if friends_badge:
        badge_dot(svg, SCREEN_W - 28, 76)
    if chat_badge:
        badge_dot(svg, SCREEN_W - 28, 142)
    svg.text(loc("Invite by Tavrin ID\n", lang).strip(), 22, 230, 18, WHITE, bold=True, anchor="start")
    input_field(svg, 20, 240, SCREEN_W - 104, 46, typed_id or loc("Enter ID...", lang), typed_id is None)
    button(svg, SCREEN_W - 74, 240, 54, 46, "", "accent" if highlight == "invite" else "green", rx=12)
    check_mark(svg, SCREEN_W - 47, 263, 1.0, WHITE)
    geo["invite"] = (SCREEN_W - 36, 274)
    geo["invite_badge"] = (268, 224)
    if feedback:
        svg.rect(20, 240, SCREEN_W - 104, 46, GREEN, rx=10)
        svg.text(feedback, 20 + (SCREEN_W - 104) / 2, 270, 19, WHITE, bold=True)
    svg.text(loc("Search by Name\n", lang).strip(), 22, 320, 18, WHITE, bold=True, anchor="start")
    style = ACCENT if highlight == "search" else PANEL_EDGE
    svg.rect(20, 330, SCREEN_W - 40, 46, WHITE, rx=10, stroke=style, sw=3 if highlight == "search" else 2)
    svg.text(typed_name or loc("Enter name...", lang), 34, 360, 19, INK if typed_name else MUTED, anchor="start")
    geo["search"] = (SCREEN_W * 0.82, 358)
    geo["search_badge"] = (268, 314)
    ranks = [("Local Ranking", 20, 400), ("Global Ranking", 186, 400),
             ("Random Locals", 20, 460), ("Random Globals", 186, 460)]
    for key, x, y in ranks:
        button(svg, x, y, 154, 48, loc(key, lang), "light", 15, rx=12)
    button(svg, 20, 528, SCREEN_W - 40, 50, loc("Request Lives", lang), "green", 20, rx=14)
    heart(svg, 52, 553, 1.0)
    return geo


FRIENDS = [("Mia", "#E86A8E"), ("Can", "#3DA5E8"), ("Ela", "#2BB673"), ("Tom", "#8E6CCF"), ("Ada", "#F08A3C")]


def friend_row(svg, lang, y, name, color, status, panel=None, message=None, online=False, points="1,250",
               donated=3, feedback=None, highlight=None, avatar_hl=False, note=None):
    """One row of a player list; returns the screen points of its parts."""
    h, strip = 92, 74
    left = {"F": BLUE, "T": ORANGE, "B1": RED, "R": GREY, "ok": GREEN, "red": "#FF2020", "S": ORANGE}[status]
    svg.rect(12, y + 3, SCREEN_W - 24, h, PANEL_EDGE, rx=14)
    svg.rect(12, y, SCREEN_W - 24, h, PANEL, rx=14)
    svg.rect(12, y, strip, h, left, rx=14)
    svg.rect(strip - 8, y, 20, h, left)
    cx = 12 + strip / 2
    avatar(svg, cx, y + 38, 25, color, name[0])
    if avatar_hl:
        svg.circle(cx, y + 38, 30, "none", stroke=ACCENT, sw=4)
    if note is None:
        note = {"F": loc("Gift a Life?", lang), "T": loc("Block", lang), "B1": loc("Unblock", lang),
                "R": loc("Withdraw", lang), "S": loc("Send Request", lang)}.get(status, "")
    if note:
        svg.text(note, cx, y + 82, 11, WHITE, bold=True, max_w=strip - 8)
    tx = 12 + strip + 12
    geo = {"row": (SCREEN_W - 54, y + h * 0.62), "avatar": (cx + 14, y + 54)}
    x0 = SCREEN_W - 20 - 126
    if feedback:
        text, ok = feedback
        svg.rect(tx - 4, y + 12, SCREEN_W - 20 - tx, h - 24, "#2BB673" if ok else "#FF2020", rx=12)
        svg.text(text, tx - 4 + (SCREEN_W - 20 - tx) / 2, y + h / 2 + 7, 19, WHITE, bold=True,
                 max_w=SCREEN_W - 40 - tx)
        return geo
    if message is None:
        w = svg.text(name, tx, y + 30, 21, INK, bold=True, anchor="start")
        if online:
            mark = loc("<color=#26B600ff> (Online)</color>", lang)
            mark = mark.replace("<color=#26B600ff>", "").replace("</color>", "")
            svg.text(mark, tx + w, y + 30, 17, "#26B600", bold=True, anchor="start", max_w=SCREEN_W - 30 - tx - w)
        svg.text(loc("Points: {0}", lang).replace("{0}", points), tx, y + 56, 16, MUTED, anchor="start")
        svg.text(loc("Donated to me: {0}", lang).replace("{0}", str(donated)), tx, y + 78, 16, MUTED,
                 anchor="start", max_w=SCREEN_W - 36 - tx)
    elif message.strip():
        right = (x0 - 6) if panel else (SCREEN_W - 24)
        mw = right - tx
        size = 16
        while size > 10:
            lines = wrap(message, BOLD, size, mw)
            if max(BOLD.width(line, size) for line in lines) <= mw and len(lines) * size * 1.15 <= h - 12:
                break
            size -= 0.5
        svg.block(message, tx + mw / 2, y + h / 2, size, INK, bold=True, width=mw, lh=1.15)
    if panel:
        (l1, s1), (l2, s2) = panel
        button(svg, x0, y + 10, 60, h - 24, l1, "accent" if highlight == 0 else s1, 12, rx=12)
        button(svg, x0 + 66, y + 10, 60, h - 24, l2, "accent" if highlight == 1 else s2, 12, rx=12)
        geo["b0"] = (x0 + 50, y + h - 20)
        geo["b1"] = (x0 + 116, y + h - 20)
        geo["b0_badge"] = (x0 + 2, y + 1)
        geo["b1_badge"] = (x0 + 68, y + 1)
    return geo


FILLERS = [dict(status="F", online=True, donated=5), dict(status="F", donated=2, points="980"),
           dict(status="F", donated=1, points="2,410"), dict(status="F", donated=0, points="640"),
           dict(status="F", donated=0, points="310")]


def friends_screen(svg, lang, rows, fill=5):
    """`rows`: friend_row arguments, topped up with ordinary friends to `fill` rows."""
    header(svg, loc("FRIENDS", lang))
    rows = list(rows) + FILLERS[len(rows):fill]
    geos = []
    y = 72
    for i, row in enumerate(rows):
        name, color = FRIENDS[i % len(FRIENDS)]
        args = dict(name=name, color=color)
        args.update(row)
        geos.append(friend_row(svg, lang, y, **args))
        y += 110
    return geos


def confirm_pair(lang):
    return ((loc("Confirm", lang), "green"), (loc("Cancel", lang), "grey"))


def play_pair(lang):
    return ((loc("Play", lang), "green"), (loc("Remove", lang), "red"))


def accept_pair(lang):
    return ((loc("Accept", lang), "green"), (loc("Reject", lang), "red"))


def chats_screen(svg, lang, highlight):
    header(svg, loc("CHATS", lang))
    input_field(svg, 16, 70, SCREEN_W - 32, 44, loc("Send message to all friends...", lang), True)
    geo = {}
    for i, (name, color) in enumerate(FRIENDS[:4]):
        y = 128 + i * 104
        svg.rect(12, y + 3, SCREEN_W - 24, 90, PANEL_EDGE, rx=14)
        svg.rect(12, y, SCREEN_W - 24, 90, ACCENT if highlight == i else PANEL, rx=14)
        avatar(svg, 56, y + 45, 29, color, name[0])
        svg.text(name, 102, y + 38, 22, INK, bold=True, anchor="start")
        svg.text(loc("Points: {0}", lang).replace("{0}", f"{1250 - 170 * i:,}"), 102, y + 66, 16, MUTED,
                 anchor="start")
        if i in (0, 2):
            badge_dot(svg, 80, y + 20)
        geo[i] = (SCREEN_W - 50, y + 52)
    return geo


def bubble(svg, y, text, mine, stamp):
    w = min(220, REGULAR.width(text, 17) + 30)
    x = SCREEN_W - 16 - w if mine else 64
    svg.rect(x, y, w, 48, BLUE if mine else PANEL, rx=16)
    svg.text(text, x + 15, y + 30, 17, WHITE if mine else INK, anchor="start", max_w=w - 24)
    svg.text(stamp, x + (w - 8 if mine else 8), y + 64, 12, "#B9C2D6", anchor="end" if mine else "start")
    if not mine:
        avatar(svg, 36, y + 24, 18, FRIENDS[0][1], FRIENDS[0][0][0])


def chat_screen(svg, lang, typed):
    header(svg, "Mia")
    avatar(svg, SCREEN_W - 36, 29, 19, FRIENDS[0][1], "M")
    greet = {"en": ["Hi! Ready for a match?", "Sure, after this game!"],
             "tr": ["Selam! Maça hazır mısın?", "Tabii, bu oyundan sonra!"]}[lang]
    bubble(svg, 84, greet[0], False, loc("{0} Min Ago", lang).replace("{0}", "5"))
    bubble(svg, 170, greet[1], True, loc("Just Now", lang))
    input_field(svg, 16, 570, SCREEN_W - 120, 50, typed)
    button(svg, SCREEN_W - 96, 570, 80, 50, loc("Send", lang), "green", 17, rx=12)
    return {"send": (SCREEN_W - 34, 606), "input": (120, 595)}


def style_screen(svg, lang, highlight):
    header(svg, upper(loc("Match", lang), lang))
    cards = [("Bot", "10"), ("Friendly", "20"), ("Anyone", "20")]
    geo = {}
    for i, (key, points) in enumerate(cards):
        y = 84 + i * 180
        style = "accent" if key == highlight else "blue"
        button(svg, 30, y, SCREEN_W - 60, 150, "", style, rx=22)
        ink = INK if style == "accent" else WHITE
        svg.text(loc(key, lang), SCREEN_W / 2, y + 58, 36, ink, bold=True)
        svg.text(loc("Free Game", lang), SCREEN_W / 2, y + 96, 19, "#69FFD4" if style == "blue" else INK, bold=True)
        svg.text(loc("{0} Points", lang).replace("{0}", points), SCREEN_W / 2, y + 124, 19,
                 "#69FFD4" if style == "blue" else INK, bold=True)
        geo[key] = (SCREEN_W * 0.8, y + 112)
        geo[key + "_badge"] = (44, y + 14)
    return geo


def waiting_screen(svg, lang, message, time_left):
    svg.rect(0, 0, SCREEN_W, SCREEN_H, "url(#wait)", rx=6)
    svg.circle(SCREEN_W / 2, 220, 90, "none", stroke=WHITE, sw=6, opacity=0.25)
    svg.path("M180 130A90 90 0 0 1 270 220", stroke=ACCENT, sw=8)
    avatar(svg, SCREEN_W / 2 - 34, 220, 34, "#8E6CCF", "A")
    avatar(svg, SCREEN_W / 2 + 34, 220, 34, FRIENDS[0][1], "?")
    svg.block(loc(message, lang) + "\n" + time_left, SCREEN_W / 2, 400, 28, WHITE, bold=True, width=320)
    button(svg, 90, 540, SCREEN_W - 180, 52, upper(loc("QUIT", lang), lang), "red", 22)


def shop_screen(svg, lang, state):
    """`state`: "offer" (price line), "confirm" (panel open) or "done"."""
    header(svg, upper(loc("SHOP", lang), lang), back=state == "offer")
    heart(svg, 130, 110, 2.2)
    svg.text("5", 170, 122, 34, WHITE, bold=True, anchor="start")
    coin(svg, 236, 110, 18)
    svg.text("1,250" if state != "done" else "950", 262, 122, 30, WHITE, bold=True, anchor="start")
    y = 170
    svg.rect(16, y + 4, SCREEN_W - 32, 150, PANEL_EDGE, rx=18)
    svg.rect(16, y, SCREEN_W - 32, 150, ACCENT if state == "offer" else PANEL, rx=18)
    heart(svg, 58, y + 75, 2.0)
    geo = {"row": (SCREEN_W * 0.82, y + 112), "row_badge": (30, y + 16)}
    if state == "offer":
        text = loc("Add Lives:\n1 Life = {0} Golds\nYou Have {1} Golds", lang).replace("{0}", "300")
        svg.block(text.replace("{1}", "1,250"), 205, y + 75, 19, INK, bold=True, width=250)
    elif state == "confirm":
        svg.block(loc("Are You Sure?", lang), 150, y + 75, 20, INK, bold=True, width=120)
        button(svg, 216, y + 20, 58, 110, "", "green", rx=14)
        check_mark(svg, 245, y + 75, 1.3)
        button(svg, 280, y + 20, 58, 110, "", "red", rx=14)
        cross_mark(svg, 309, y + 75, 1.2)
        geo["yes"] = (252, y + 92)
        geo["yes_badge"] = (206, y + 36)
    else:
        svg.rect(92, y + 25, SCREEN_W - 124, 100, "#00C000", rx=14)
        svg.text(loc("PURCHASED", lang), 92 + (SCREEN_W - 124) / 2, y + 84, 24, WHITE, bold=True)
    y = 350
    svg.rect(16, y + 4, SCREEN_W - 32, 150, PANEL_EDGE, rx=18)
    svg.rect(16, y, SCREEN_W - 32, 150, "#3B5998", rx=18)
    svg.block(loc("Invite Facebook\nFriends to Earn\n10 Lives", lang), SCREEN_W / 2, y + 75, 19, WHITE,
              bold=True, width=290)
    return geo


# ---------------------------------------------------------------- the column

PLATE_COLORS = ["#F4F6FA", "#BFE3C9", "#F7C4C4", "#CFC4F2", "#FFE08A", "#A9DCF5", "#FFCBA4"]
RING = 36


class Lcg:
    """Small fixed generator so the filler letters never change between runs."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self, n):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.state >> 8) % n


def column(svg, lang, word, turn=0.0, revealed=(), help_plate=None, miss=None, colors=4, seed=7, top=150):
    """The letter column seen from the front; returns screen points of plates by (ring, index).

    `word` is placed level on ring 5 from plate 0; plate i of ring r sits at angle
    (i + r/2) * 10 degrees + turn.
    """
    rings, radius, ring_h = 13, 172.0, 31.0
    cx = SCREEN_W / 2
    alphabet = "ABCDEFGHIKLMNOPRSTUYZ" if lang == "en" else "ABCÇDEGĞHIİKLMNOÖPRSŞTUÜYZ"
    rng = Lcg(seed)
    letters = {}
    for r in range(rings):
        for i in range(RING):
            letters[(r, i)] = alphabet[rng.next(len(alphabet))]
            if rng.next(100) < 18:
                letters[(r, i)] = ""
    word_ring = 5
    for j, ch in enumerate(word):
        letters[(word_ring, j)] = ch
    shade = Lcg(seed * 31 + 5)
    colour = {key: PLATE_COLORS[shade.next(colors)] for key in letters}
    geo = {}
    order = []
    for r in range(rings):
        for i in range(RING):
            a = math.radians((i + r / 2.0) * 10.0 + turn)
            a = (a + math.pi) % (2 * math.pi) - math.pi
            if math.cos(a) < 0.2:
                continue
            order.append((math.cos(a), r, i, a))
    order.sort()
    for depth, r, i, a in order:
        x = cx + radius * math.sin(a)
        w = 2 * math.pi * radius / RING * depth - 2.5
        y = top + (rings - 1 - r) * ring_h
        key = (r, i)
        fill = colour[key]
        ink = INK
        if key in revealed:
            fill, ink = BLUE, WHITE
        if key == help_plate:
            fill, ink = ACCENT, "#000000"
        if not letters[key] and key not in revealed:
            fill = "#5A6680"
        svg.rect(x - w / 2, y + 1, w, ring_h - 3, fill, rx=min(6, w / 4),
                 opacity=round(0.55 + 0.45 * depth, 2))
        if letters[key]:
            size = 19 * (0.55 + 0.45 * depth)
            svg.group(f"translate({num(x)},{num(y + ring_h / 2 + size * 0.36)}) scale({num(max(depth, 0.3))},1)")
            svg.text(letters[key], 0, 0, size, ink, bold=True)
            svg.end()
        geo[key] = (x, y + ring_h / 2)
    if help_plate is not None:
        hx, hy = geo[help_plate]
        svg.circle(hx, hy, 24, "none", stroke=ACCENT, sw=4)
    if miss is not None:
        mx, my = geo[miss]
        svg.circle(mx, my, 15, RED, opacity=0.85)
        cross_mark(svg, mx, my, 0.7)
    return geo


def turn_arrow(svg, x0, y0, x1, y1, qx, qy):
    """A curved arrow from (x0, y0) to (x1, y1) bent towards (qx, qy)."""
    svg.path(f"M{num(x0)} {num(y0)}Q{num(qx)} {num(qy)} {num(x1)} {num(y1)}", stroke=NAVY, sw=9)
    svg.path(f"M{num(x0)} {num(y0)}Q{num(qx)} {num(qy)} {num(x1)} {num(y1)}", stroke=ACCENT, sw=5)
    dx, dy = x1 - qx, y1 - qy
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    px, py = -uy, ux
    svg.add(f'<polygon points="{num(x1 + ux * 8)},{num(y1 + uy * 8)} {num(x1 - ux * 10 + px * 9)},'
            f'{num(y1 - uy * 10 + py * 9)} {num(x1 - ux * 10 - px * 9)},{num(y1 - uy * 10 - py * 9)}" '
            f'fill="{ACCENT}" stroke="{NAVY}" stroke-width="2"/>')


def play_screen(svg, lang, word, catches, tries, variant=0, **column_args):
    backdrop_art(svg, 0, 0, SCREEN_W, SCREEN_H, variant=variant)
    svg.rect(0, 0, SCREEN_W, SCREEN_H, NAVY, rx=6, opacity=0.35)
    svg.text("Alex", 16, 28, 16, WHITE, bold=True, anchor="start")
    svg.block(loc("Catch\n{0}/{1}", lang).replace("{0}", catches[0]).replace("{1}", catches[1]), 52, 62, 15, WHITE,
              bold=True, lh=1.1)
    svg.block(loc("Try\n{0}/{1}", lang).replace("{0}", tries[0]).replace("{1}", tries[1]), 146, 62, 15, WHITE,
              bold=True, lh=1.1)
    button(svg, SCREEN_W - 100, 16, 84, 38, upper(loc("MENU", lang), lang), "light", 15, rx=10)
    font_size = 40
    svg.text(word, SCREEN_W / 2 + 2, 128, font_size, "#000000", bold=True)
    svg.text(word, SCREEN_W / 2, 126, font_size, WHITE, bold=True)
    geo = column(svg, lang, word, **column_args)
    button(svg, 16, 590, 90, 36, upper(loc("QUIT", lang), lang), "red", 15, rx=10)
    return geo


# ---------------------------------------------------------------- page layout

def page(title, count):
    """A new picture with its title; returns (svg, phones, steps area top)."""
    svg = Svg()
    gradient(svg, "bg", "#262E42", NAVY)
    gradient(svg, "screen", "#2B3550", "#1A2030")
    gradient(svg, "backdrop", "#5BA8D8", "#F2B98A")
    gradient(svg, "backdrop2", "#3B2E6E", "#E86A8E")
    gradient(svg, "wait", "#2D7FC8", "#1A2A55")
    svg.rect(0, 0, WIDTH, HEIGHT, "url(#bg)")
    svg.circle(820, 90, 160, BLUE, opacity=0.06)
    svg.circle(60, 1150, 220, ACCENT, opacity=0.05)
    lines = title.split("\n")
    size = 46 if len(lines) == 1 else 42
    for n in range(len(lines)):
        while BOLD.width(lines[n], size) > WIDTH - 80:
            size -= 1
    svg.block(title, WIDTH / 2, 92 if len(lines) > 1 else 100, size, WHITE, bold=True)
    svg.rect(WIDTH / 2 - 60, 160 if len(lines) > 1 else 148, 120, 6, ACCENT, rx=3)
    if count == 2:
        s, gap, top = 340 / PHONE_W, 70, 184
    else:
        s, gap, top = 270 / PHONE_W, 25, 184
    pw = PHONE_W * s
    left = (WIDTH - count * pw - (count - 1) * gap) / 2
    phones = [Phone(svg, left + k * (pw + gap), top, s) for k in range(count)]
    bottom = top + PHONE_H * s
    return svg, phones, bottom + 26


def finish(svg, phones, steps, steps_top):
    """Arrows between phones and the numbered steps in the space left."""
    for a, b in zip(phones, phones[1:]):
        x = (a.x + PHONE_W * a.s + b.x) / 2
        flow_arrow(svg, x, a.y + PHONE_H * a.s / 2)
    avail = HEIGHT - 30 - steps_top
    text_w = WIDTH - 150
    size = 33
    while True:
        lh = size * 1.22
        blocks = [wrap(s, REGULAR, size, text_w) for s in steps]
        total = sum(len(b) * lh for b in blocks) + (len(steps) - 1) * size * 0.6
        if total <= avail or size <= 18:
            break
        size -= 1
    svg.rect(30, steps_top - 6, WIDTH - 60, HEIGHT - 18 - steps_top, NAVY_DEEP, rx=20, opacity=0.6)
    y = steps_top + 6 + max(0.0, avail - total) / 2
    for n, lines in enumerate(blocks, 1):
        step_badge(svg, n, 78, y + size * 0.62, 20)
        for i, line in enumerate(lines):
            svg.text(line, 116, y + size * 0.95 + i * lh, size, WHITE, anchor="start")
        y += len(lines) * lh + size * 0.6
    return svg.document()


# ---------------------------------------------------------------- the thirteen pictures

ITEMS = [
    "Change Language\nand Dictionary", "Reveal a\nSearch Word", "Customize Backdrop\nand Puzzle Coloration",
    "Invite for Friendship", "Accept a\nFriendship Request", "Remove a Player\nFrom Friends List",
    "Block a Player", "Unblock a Player", "Private Chat\nWith a Friend", "Invite a Friend\nFor a Match",
    "Request a\nFriendly Match", "Request an\nOpen Match", "Convert Golds\nto Lives",
]

STEPS = [
    {"en": ["Main menu: SETTINGS. Tap “Language”: each tap switches the whole game to the next language at once.",
            "Asked “Do you want to select dictionary?”, tap “Yes”.",
            "Tap the word list you want to play with. The dictionary line at the top of SETTINGS opens this list "
            "at any time."],
     "tr": ["Ana menüde AYARLAR’a dokun. “Dil” satırına her dokunuşta bütün oyun hemen sıradaki dile geçer.",
            "“Sözlük seçmek ister misin?” sorusuna “Evet” diye yanıt ver.",
            "Oynamak istediğin kelime listesine dokun. AYARLAR’ın en üstündeki sözlük satırı bu listeyi her zaman "
            "açar."]},
    {"en": ["The word to find is shown above the column. Drag sideways to turn the column.",
            "Tap any letter of the word: it reads left to right, level, rising or falling. Its letters light up "
            "and the next word comes.",
            "A wrong tap turns the column to the word’s first letter and marks it. Every tap on a letter uses a try."],
     "tr": ["Bulunacak kelime sütunun üstünde yazar. Sütunu çevirmek için parmağını sağa sola kaydır.",
            "Kelimenin herhangi bir harfine dokun: kelime soldan sağa düz, yukarı ya da aşağı doğru okunur. "
            "Harfleri yanar, sıradaki kelime gelir.",
            "Yanlış dokunuşta sütun kelimenin ilk harfine döner ve onu işaretler. Her harf dokunuşu bir deneme "
            "hakkı harcar."]},
    {"en": ["Main menu: SETTINGS. Tap “Backdrop” to choose the picture behind the column; “Random” picks a new one "
            "for every game.",
            "Tap “Colors” to choose how many plate colours the column uses, from 2 to 7.",
            "Your next game starts with the new look."],
     "tr": ["Ana menüde AYARLAR’a dokun. Sütunun arkasındaki resmi seçmek için “Arka Plan” satırına dokun; "
            "“Rastgele” her oyunda yeni bir resim seçer.",
            "Sütundaki harf taşlarının kaç renk olacağını seçmek için “Renkler” satırına dokun: 2 ile 7 arası.",
            "Sonraki oyunun yeni görünümle başlar."]},
    {"en": ["Main menu: SOCIAL.",
            "Know the player’s Tavrin ID? Type its nine digits under “Invite by Tavrin ID” and confirm: “INVITED”.",
            "Or type a name under “Search by Name”.",
            "In the results tap the player, then “Send”. Your own Tavrin ID is shown on your PROFILE."],
     "tr": ["Ana menüde SOSYAL’e dokun.",
            "Oyuncunun Tavrin kimliğini biliyorsan dokuz haneyi “Tavrin Kimliği ile Davet Et” alanına yaz ve onayla: "
            "“DAVET EDİLDİ”.",
            "Ya da “İsimle Ara” alanına bir isim yaz.",
            "Sonuçlarda oyuncuya, ardından “Gönder”e dokun. Kendi Tavrin kimliğin PROFİL ekranında yazar."]},
    {"en": ["A badge on SOCIAL tells you that something waits, such as a friend request. Tap SOCIAL.",
            "Tap “Check Friends”, which carries the badge too.",
            "The request asks “Is … a Friend?”. Tap “Accept”: “ACCEPTED”, and the player joins your friends."],
     "tr": ["SOSYAL düğmesindeki işaret, seni bekleyen bir şey (örneğin bir arkadaşlık isteği) olduğunu gösterir. "
            "SOSYAL’e dokun.",
            "İşaret taşıyan “Arkadaşlara Göz At” düğmesine dokun.",
            "İstek “… arkadaşın mı?” diye sorar. “Kabul Et”e dokun: “KABUL EDİLDİ” yazar ve oyuncu arkadaşların "
            "arasına katılır."]},
    {"en": ["Main menu: SOCIAL, then “Check Friends”. Tap the friend’s row.",
            "“Play” and “Remove” slide in. Tap “Remove”.",
            "Answer “Sure to Remove?” with “Confirm”: “REMOVED”. “Cancel” keeps the friend."],
     "tr": ["Ana menüde SOSYAL’e, sonra “Arkadaşlara Göz At”a dokun. Arkadaşının satırına dokun.",
            "“Oyna” ve “Çıkar” düğmeleri kayarak açılır. “Çıkar”a dokun.",
            "“Çıkarmak istiyor musun?” sorusunu “Onayla” ile yanıtla: “ÇIKARILDI”. “İptal” arkadaşını listede "
            "tutar."]},
    {"en": ["Players who sent you a friend request are listed under SOCIAL › “Check Friends”. Tap the player’s "
            "picture.",
            "Answer “Sure to Block?” with “Confirm”.",
            "“BLOCKED”: the row turns red and is marked “Unblock”."],
     "tr": ["Sana arkadaşlık isteği gönderen oyuncular SOSYAL › “Arkadaşlara Göz At” listesindedir. Oyuncunun "
            "resmine dokun.",
            "“Engellemek istiyor musun?” sorusunu “Onayla” ile yanıtla.",
            "“ENGELLENDİ”: satır kırmızıya döner ve “Engeli Kaldır” olarak işaretlenir."]},
    {"en": ["Players you blocked are listed in red under SOCIAL › “Check Friends”. Tap the row.",
            "The row asks “Unblock …”. Tap “Confirm”.",
            "“UNBLOCKED”: the player’s friend request is back, to accept or to leave."],
     "tr": ["Engellediğin oyuncular SOSYAL › “Arkadaşlara Göz At” listesinde kırmızıyla gösterilir. Satıra dokun.",
            "Satırda “Engeli Kaldır …” yazar. “Onayla”ya dokun.",
            "“ENGEL KALDIRILDI”: oyuncunun arkadaşlık isteği geri gelir; ister kabul et, ister beklet."]},
    {"en": ["Main menu: SOCIAL, then “Chat with Friends”.",
            "Tap a friend. A badge marks friends with new messages.",
            "Type under “Enter message...” and tap “Send”. Only the two of you see this chat."],
     "tr": ["Ana menüde SOSYAL’e, sonra “Arkadaşlarla Sohbet Et”e dokun.",
            "Bir arkadaşına dokun. Yeni mesajı olan arkadaşlar bir işaretle gösterilir.",
            "“Mesaj yaz...” alanına yaz ve “Gönder”e dokun. Bu sohbeti yalnızca ikiniz görürsünüz."]},
    {"en": ["Under SOCIAL › “Check Friends” tap a friend’s row, then “Play”.",
            "Answer “Do You Want to Play?” with “Confirm”.",
            "Your friend is invited to the match, which starts as soon as your friend joins. The wait lasts about "
            "a minute."],
     "tr": ["SOSYAL › “Arkadaşlara Göz At” listesinde bir arkadaşının satırına, sonra “Oyna”ya dokun.",
            "“Oynamak İster misin?” sorusunu “Onayla” ile yanıtla.",
            "Arkadaşın maça davet edilir; arkadaşın katılınca maç başlar. Bekleme yaklaşık bir dakika sürer."]},
    {"en": ["Main menu: MATCH.",
            "Tap “Friendly”: a free game worth 20 points.",
            "The game waits up to a minute for one of your friends to join. Then the race begins: catch your words "
            "before your friend does."],
     "tr": ["Ana menüde MAÇ’a dokun.",
            "“Dostluk”a dokun: 20 puanlık ücretsiz bir oyun.",
            "Oyun, arkadaşlarından birinin katılması için bir dakikaya kadar bekler. Sonra yarış başlar: kelimelerini "
            "arkadaşından önce bul."]},
    {"en": ["Main menu: MATCH.",
            "Tap “Anyone”: you are paired with any player who is looking for a match too.",
            "Race your rival: both columns hold the same number of words, and each of you sees the other’s catches."],
     "tr": ["Ana menüde MAÇ’a dokun.",
            "“Herkes”e dokun: maç arayan herhangi bir oyuncuyla eşleşirsin.",
            "Rakibinle yarış: iki sütunda da aynı sayıda kelime vardır ve ikiniz de birbirinizin bulduğu kelimeleri "
            "görürsünüz."]},
    {"en": ["Main menu: SHOP.",
            "Tap “Add Lives”: one life costs 300 golds.",
            "Asked “Are You Sure?”, tap the green button: “PURCHASED”, and one life is added. Without enough gold "
            "you see “NOT ENOUGH GOLD”."],
     "tr": ["Ana menüde MAĞAZA’ya dokun.",
            "“Can Ekle” satırına dokun: bir can 300 altın.",
            "“Emin misin?” sorusunda yeşil düğmeye dokun: “SATIN ALINDI” yazar ve bir can eklenir. Altının yetmezse "
            "“YETERLİ ALTIN YOK” yazar."]},
]


def picture(index, lang):
    """The SVG text of picture `index` in `lang`."""
    title = loc(ITEMS[index], lang)
    steps = STEPS[index][lang]
    draw = PICTURES[index]
    svg, phones, steps_top = page(title, draw.phones)
    draw(svg, phones, lang)
    return finish(svg, phones, steps, steps_top)


def phones(n):
    """Marks a picture function with the number of phone screens it draws."""
    def mark(fn):
        fn.phones = n
        return fn
    return mark


@phones(3)
def pic_language(svg, p, lang):
    with p[0]:
        own = "English" if lang == "en" else "Türkçe"
        g = settings_screen(svg, lang, highlight=("language",), language=own)
    with p[1]:
        settings_screen(svg, lang, language=own)
        dim(svg)
        popup(svg, 200, 240, loc("Select Dictionary", lang), loc("Do you want to select dictionary?", lang),
              loc("Yes", lang), loc("No", lang), lang)
    with p[2]:
        d = dictionaries_screen(svg, lang, "Turkish" if lang == "tr" else "English")
    tap_on(svg, p[0], 1, g, "language")
    tap(svg, p[1], 2, 42 + (SCREEN_W - 104) / 2 * 0.8, 200 + 240 - 36, badge_at=(48, 200 + 240 - 42))
    tap_on(svg, p[2], 3, d, "Turkish" if lang == "tr" else "English")


def word_for(lang):
    return "GARDEN" if lang == "en" else "BAHÇE"


@phones(2)
def pic_reveal(svg, p, lang):
    word = word_for(lang)
    turn = -25.0
    with p[0]:
        g = play_screen(svg, lang, word, ("2", "8"), ("3", "14"), turn=turn,
                        revealed=[(5, j) for j in range(len(word))])
    with p[1]:
        word2 = "PLANET" if lang == "en" else "KALEM"
        g2 = play_screen(svg, lang, word2, ("3", "8"), ("5", "14"), turn=-2.5 * 10, seed=11,
                         help_plate=(5, 0), miss=(10, 1))
        hx, hy = g2[(5, 0)]
        mx, my = g2[(10, 1)]
        turn_arrow(svg, mx - 14, my + 18, hx + 16, hy - 26, mx - 150, my + 40)
    # drag arrow over the first column
    x0, y0 = p[0].at(90, 560)
    x1, _ = p[0].at(270, 560)
    svg.path(f"M{num(x0)} {num(y0)}L{num(x1)} {num(y0)}", stroke=ACCENT, sw=6)
    svg.path(f"M{num(x0 + 14)} {num(y0 - 12)}L{num(x0)} {num(y0)}L{num(x0 + 14)} {num(y0 + 12)}"
             f"M{num(x1 - 14)} {num(y0 - 12)}L{num(x1)} {num(y0)}L{num(x1 - 14)} {num(y0 + 12)}", stroke=ACCENT, sw=6)
    step_badge(svg, 1, x0 - 30, y0)
    tap(svg, p[0], 2, *g[(5, len(word) - 1)])
    tap(svg, p[1], 3, *g2[(10, 1)])


@phones(2)
def pic_backdrop(svg, p, lang):
    with p[0]:
        g = settings_screen(svg, lang, highlight=("backdrop", "colors"), backdrop=3, colors=5)
    with p[1]:
        play_screen(svg, lang, word_for(lang), ("0", "8"), ("0", "14"), variant=1, colors=5, seed=3, turn=-40.0)
    tap_on(svg, p[0], 1, g, "backdrop")
    tap_on(svg, p[0], 2, g, "colors")
    step_badge(svg, 3, *p[1].at(36, 112))


@phones(3)
def pic_invite(svg, p, lang):
    with p[0]:
        g = main_menu(svg, lang, highlight="SOCIAL")
    with p[1]:
        h = social_screen(svg, lang, highlight="invite", typed_id="123456789", typed_name="Mia")
    with p[2]:
        header(svg, loc("SEARCH RESULTS", lang))
        r = friend_row(svg, lang, 72, "Mia", FRIENDS[0][1], "S", message="Mia",
                       panel=((loc("Send", lang), "green"), (loc("Cancel", lang), "grey")), highlight=0)
        friend_row(svg, lang, 182, "Mia K.", "#F08A3C", "S", donated=0, points="770")
        friend_row(svg, lang, 292, "Mian", "#2BB673", "F", note=loc("Friend", lang), points="2,040")
        friend_row(svg, lang, 402, "Miad", "#8E6CCF", "S", donated=1, points="95")
    tap_on(svg, p[0], 1, g, "SOCIAL")
    tap_on(svg, p[1], 2, h, "invite")
    step_badge(svg, 3, *p[1].at(*h["search_badge"]))
    tap_on(svg, p[2], 4, r, "b0")


@phones(3)
def pic_accept(svg, p, lang):
    with p[0]:
        g = main_menu(svg, lang, highlight="SOCIAL", social_badge=True)
    with p[1]:
        h = social_screen(svg, lang, highlight="friends", friends_badge=True)
    with p[2]:
        q = loc("Is {0}\na Friend?\nPoints: {1}", lang).replace("{0}", "Mia").replace("{1}", "1,250")
        rows = friends_screen(svg, lang, [dict(status="T", message=q, panel=accept_pair(lang), highlight=0),
                                          dict(status="F", online=True), dict(status="F", donated=1)])
    tap_on(svg, p[0], 1, g, "SOCIAL")
    tap_on(svg, p[1], 2, h, "friends")
    tap_on(svg, p[2], 3, rows[0], "b0")


@phones(3)
def pic_remove(svg, p, lang):
    with p[0]:
        a = friends_screen(svg, lang, [dict(status="F", online=True), dict(status="F"), dict(status="F", donated=0)])
    with p[1]:
        b = friends_screen(svg, lang, [dict(status="F", online=True, message="Mia", panel=play_pair(lang),
                                            highlight=1), dict(status="F"), dict(status="F", donated=0)])
    with p[2]:
        c = friends_screen(svg, lang, [dict(status="red", message=loc("Sure to\nRemove?", lang),
                                            panel=confirm_pair(lang), highlight=0), dict(status="F"),
                                       dict(status="F", donated=0)])
    tap_on(svg, p[0], 1, a[0], "row")
    tap_on(svg, p[1], 2, b[0], "b1")
    tap_on(svg, p[2], 3, c[0], "b0")


@phones(3)
def pic_block(svg, p, lang):
    q = loc("Is {0}\na Friend?\nPoints: {1}", lang).replace("{0}", "Mia").replace("{1}", "1,250")
    with p[0]:
        a = friends_screen(svg, lang, [dict(status="T", message=q, panel=accept_pair(lang), avatar_hl=True),
                                       dict(status="F")])
    with p[1]:
        b = friends_screen(svg, lang, [dict(status="ok", message=loc("Sure to Block?", lang),
                                            panel=confirm_pair(lang), highlight=0), dict(status="F")])
    with p[2]:
        c = friends_screen(svg, lang, [dict(status="B1", message=" ", feedback=(loc("BLOCKED", lang), True)),
                                       dict(status="F")])[0]
    tap(svg, p[0], 1, *a[0]["avatar"], badge_dx=-30, badge_dy=-46)
    tap_on(svg, p[1], 2, b[0], "b0")
    x, y = p[2].at(*c["avatar"])
    step_badge(svg, 3, x, y - 40 * p[2].s)


@phones(3)
def pic_unblock(svg, p, lang):
    with p[0]:
        a = friends_screen(svg, lang, [dict(status="B1")])
    with p[1]:
        b = friends_screen(svg, lang, [dict(status="B1", message=loc("Unblock\n{0}", lang).replace("{0}", "Mia"),
                                            panel=confirm_pair(lang), highlight=0)])
    with p[2]:
        c = friends_screen(svg, lang, [dict(status="T", feedback=(loc("UNBLOCKED", lang), True))])[0]
    tap_on(svg, p[0], 1, a[0], "row")
    tap_on(svg, p[1], 2, b[0], "b0")
    x, y = p[2].at(*c["avatar"])
    step_badge(svg, 3, x, y - 40 * p[2].s)


@phones(3)
def pic_chat(svg, p, lang):
    with p[0]:
        h = social_screen(svg, lang, highlight="chat", chat_badge=True)
    with p[1]:
        c = chats_screen(svg, lang, 0)
    with p[2]:
        typed = {"en": "Let's play!", "tr": "Hadi oynayalım!"}[lang]
        m = chat_screen(svg, lang, typed)
    tap_on(svg, p[0], 1, h, "chat")
    tap_on(svg, p[1], 2, c, 0)
    tap_on(svg, p[2], 3, m, "send")


@phones(3)
def pic_friend_match(svg, p, lang):
    with p[0]:
        a = friends_screen(svg, lang, [dict(status="F", online=True, message="Mia", panel=play_pair(lang),
                                            highlight=0), dict(status="F"), dict(status="F", donated=0)])
    with p[1]:
        b = friends_screen(svg, lang, [dict(status="ok", message=loc("Do You Want to Play?", lang),
                                            panel=confirm_pair(lang), highlight=0), dict(status="F"),
                                       dict(status="F", donated=0)])
    with p[2]:
        waiting_screen(svg, lang, "Looking for a\nfriendly match", "0:58")
    tap_on(svg, p[0], 1, a[0], "b0")
    tap_on(svg, p[1], 2, b[0], "b0")
    x, y = p[2].at(SCREEN_W / 2, 220)
    step_badge(svg, 3, x, y - 90 * p[2].s - 10)


def match_request(svg, p, lang, kind, message):
    with p[0]:
        g = main_menu(svg, lang)
    with p[1]:
        s = style_screen(svg, lang, kind)
    with p[2]:
        waiting_screen(svg, lang, message, "0:41")
    tap_on(svg, p[0], 1, g, "Match")
    tap_on(svg, p[1], 2, s, kind)
    x, y = p[2].at(SCREEN_W / 2, 220)
    step_badge(svg, 3, x, y - 90 * p[2].s - 10)


@phones(3)
def pic_friendly(svg, p, lang):
    match_request(svg, p, lang, "Friendly", "Looking for a\nfriendly match")


@phones(3)
def pic_open(svg, p, lang):
    with p[0]:
        g = main_menu(svg, lang)
    with p[1]:
        s = style_screen(svg, lang, "Anyone")
    with p[2]:
        play_screen(svg, lang, word_for(lang), ("3", "10"), ("4", "10"), seed=5, turn=-15.0)
        svg.rect(SCREEN_W - 124, 10, 118, 84, NAVY_DEEP, rx=12, opacity=0.9)
        svg.text("Sam", SCREEN_W - 65, 34, 16, ACCENT, bold=True)
        svg.block(loc("Catch\n{0}/{1}", lang).replace("{0}", "2").replace("{1}", "10"), SCREEN_W - 65, 66, 15,
                  WHITE, bold=True, lh=1.1)
    tap_on(svg, p[0], 1, g, "Match")
    tap_on(svg, p[1], 2, s, "Anyone")
    step_badge(svg, 3, *p[2].at(SCREEN_W - 146, 52))


@phones(3)
def pic_lives(svg, p, lang):
    with p[0]:
        g = main_menu(svg, lang, highlight="SHOP")
    with p[1]:
        s = shop_screen(svg, lang, "offer")
    with p[2]:
        c = shop_screen(svg, lang, "confirm")
    tap_on(svg, p[0], 1, g, "SHOP")
    tap_on(svg, p[1], 2, s, "row")
    tap_on(svg, p[2], 3, c, "yes")


PICTURES = [pic_language, pic_reveal, pic_backdrop, pic_invite, pic_accept, pic_remove, pic_block, pic_unblock,
            pic_chat, pic_friend_match, pic_friendly, pic_open, pic_lives]


def main(argv):
    out_root = argv[1] if len(argv) > 1 else os.path.join(ROOT, "resources", "TutorialImages")
    assert len(PICTURES) == len(ITEMS) == len(STEPS) == 13
    for lang in LANGUAGES:
        folder = os.path.join(out_root, lang)
        os.makedirs(folder, exist_ok=True)
        for index in range(len(ITEMS)):
            data = picture(index, lang).encode("utf-8")
            with open(os.path.join(folder, f"{index:02d}.svg"), "wb") as f:
                f.write(data)
    print(f"wrote {len(ITEMS)} pictures for each of {', '.join(LANGUAGES)} under {out_root}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
