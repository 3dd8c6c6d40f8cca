#!/usr/bin/env python3
"""Draws the interface icons as SVG files under resources/UI/Icons/.

Most icons are plain white on transparent, in bold round-capped strokes, so that the game can tint
them with any colour; a few (Question, Heart, Coin, CoinGlow, Badge) carry their own colours. The
SVG reader the game uses draws only plain shapes, gradients and opacity, so no text, filters,
masks, patterns or styles appear, gradient coordinates are percentages, and holes are cut with
even-odd paths. Every run writes the same bytes, so the committed files can be checked against
this script.

Usage: tools/make_icons.py [resources folder]
"""

import math
import os
import sys

from svgkit import num, rgb, hexcolor, mix, lighten, darken, attributes, el, group, stops, linear, radial, rounded_polygon, star_points, write_pictures  # noqa: F401

SIZE = 128
WHITE = "#FFFFFF"
# Stroke widths at 128 px: the main outline and the finer inner lines.
BOLD = 11.0
FINE = 8.0

BLUE = "#25AAE1"
RED = "#E0474C"
GOLD = "#F5C542"


# ---------------------------------------------------------------- numbers and colours


# ---------------------------------------------------------------- SVG building


def document(body, defs=(), size=SIZE):
    lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
             f'viewBox="0 0 {size} {size}">']
    if defs:
        lines.append("  <defs>")
        lines += [f"    {line}" for d in defs for line in d.split("\n")]
        lines.append("  </defs>")
    lines += [f"  {line}" for b in body for line in b.split("\n")]
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def circle_path(cx, cy, r, clockwise=True):
    """A circle as a closed subpath, for cutting holes with the even-odd rule."""
    sweep = 1 if clockwise else 0
    return (f"M{num(cx - r)},{num(cy)} A{num(r)},{num(r)} 0 1 {sweep} {num(cx + r)},{num(cy)} "
            f"A{num(r)},{num(r)} 0 1 {sweep} {num(cx - r)},{num(cy)} Z")


def rrect_path(x, y, w, h, r, clockwise=True):
    """A rounded rectangle as a closed subpath."""
    pts = [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
    if not clockwise:
        pts.reverse()
    return arc_polygon(pts, r)


def arc_polygon(pts, radius):
    """A closed path through the corners, each rounded by a circular arc of the given radius."""
    n = len(pts)
    parts = []
    for i in range(n):
        px, py = pts[i - 1]
        vx, vy = pts[i]
        nx, ny = pts[(i + 1) % n]
        ux, uy = (px - vx), (py - vy)
        wx, wy = (nx - vx), (ny - vy)
        lu, lw = math.hypot(ux, uy), math.hypot(wx, wy)
        ux, uy, wx, wy = ux / lu, uy / lu, wx / lw, wy / lw
        angle = math.acos(max(-1.0, min(1.0, ux * wx + uy * wy)))
        cut = min(radius / math.tan(angle / 2), lu / 2, lw / 2)
        r = cut * math.tan(angle / 2)
        ax, ay = vx + ux * cut, vy + uy * cut
        bx, by = vx + wx * cut, vy + wy * cut
        sweep = 1 if (ux * wy - uy * wx) < 0 else 0
        parts.append(("M" if i == 0 else "L") + f"{num(ax)},{num(ay)}")
        parts.append(f"A{num(r)},{num(r)} 0 0 {sweep} {num(bx)},{num(by)}")
    return " ".join(parts) + " Z"


def polar(cx, cy, r, degrees):
    a = math.radians(degrees)
    return cx + r * math.cos(a), cy + r * math.sin(a)


def arc(cx, cy, r, start, end):
    """A circular arc from angle start to end (degrees, clockwise on screen), as a path."""
    x1, y1 = polar(cx, cy, r, start)
    x2, y2 = polar(cx, cy, r, end)
    large = 1 if abs(end - start) > 180 else 0
    sweep = 1 if end > start else 0
    return f"M{num(x1)},{num(y1)} A{num(r)},{num(r)} 0 {large} {sweep} {num(x2)},{num(y2)}"


def line(x1, y1, x2, y2, width=BOLD, **attrs):
    return el("line", x1=float(x1), y1=float(y1), x2=float(x2), y2=float(y2), stroke=WHITE,
              stroke_width=float(width), stroke_linecap="round", **attrs)


def stroke(d, width=BOLD, **attrs):
    return el("path", d=d, fill="none", stroke=WHITE, stroke_width=float(width), stroke_linecap="round",
              stroke_linejoin="round", **attrs)


def solid(d, **attrs):
    return el("path", d=d, fill=WHITE, **attrs)


def holed(*subpaths, **attrs):
    """A white shape whose later subpaths are holes."""
    return el("path", d=" ".join(subpaths), fill=WHITE, fill_rule="evenodd", **attrs)


def disc(cx, cy, r, fill=WHITE, **attrs):
    return el("circle", cx=float(cx), cy=float(cy), r=float(r), fill=fill, **attrs)


def ring(cx, cy, r, width=BOLD, **attrs):
    return el("circle", cx=float(cx), cy=float(cy), r=float(r), fill="none", stroke=WHITE,
              stroke_width=float(width), **attrs)


# ---------------------------------------------------------------- white icons

def settings():
    teeth = 8
    pts = []
    for i in range(teeth):
        centre = i * 360 / teeth
        for offset, radius in ((-15, 42), (-9, 57), (9, 57), (15, 42)):
            pts.append(polar(64, 64, radius, centre + offset - 90))
    return [holed(rounded_polygon(pts, 5), circle_path(64, 64, 17, clockwise=False))]


def bust(cx, top, scale=1.0, **attrs):
    """A head and rounded shoulders; top is the top of the head."""
    r = 21 * scale
    head = disc(cx, top + r, r, **attrs)
    y0 = top + 2 * r + 8 * scale
    w = 44 * scale
    h = 38 * scale
    d = (f"M{num(cx - w)},{num(y0 + h)} C{num(cx - w)},{num(y0 + h * 0.2)} {num(cx - w * 0.55)},{num(y0)} "
         f"{num(cx)},{num(y0)} C{num(cx + w * 0.55)},{num(y0)} {num(cx + w)},{num(y0 + h * 0.2)} "
         f"{num(cx + w)},{num(y0 + h)} Q{num(cx + w)},{num(y0 + h + 6 * scale)} {num(cx + w - 6 * scale)},"
         f"{num(y0 + h + 6 * scale)} L{num(cx - w + 6 * scale)},{num(y0 + h + 6 * scale)} "
         f"Q{num(cx - w)},{num(y0 + h + 6 * scale)} {num(cx - w)},{num(y0 + h)} Z")
    return [head, solid(d, **attrs)]


def profile():
    return bust(64, 16)


def play():
    return [solid(arc_polygon([(38, 22), (110, 64), (38, 106)], 12))]


def sword(turn):
    """A sword pointing up, crossing the other at the middle of its blade."""
    blade = [(64, 10), (72, 22), (72, 102), (56, 102), (56, 22)]
    parts = [
        solid(rounded_polygon(blade, 3)),
        line(44, 106, 84, 106, BOLD),
        line(64, 112, 64, 124, BOLD - 1),
        disc(64, 130, 8),
    ]
    return group(parts, transform=f"translate(0 -10) rotate({num(turn)} 64 64)")


def versus():
    return [sword(-45), sword(45)]


def social():
    back = bust(86, 14, 0.78, opacity=0.55)
    front = bust(50, 30, 0.86)
    return back + front


def shop():
    body = arc_polygon([(26, 42), (102, 42), (108, 112), (20, 112)], 10)
    return [
        holed(body, circle_path(46, 58, 5, False), circle_path(82, 58, 5, False)),
        stroke("M46,58 L46,38 C46,14 82,14 82,38 L82,58", FINE + 1),
    ]


def question_mark(cx, cy, scale, width, color=WHITE):
    """A question mark drawn as a stroke and a dot, centred on (cx, cy)."""
    s = scale

    def p(x, y):
        return f"{num(cx + x * s)},{num(cy + y * s)}"

    d = f"M{p(-14, -12)} C{p(-14, -30)} {p(14, -30)} {p(14, -12)} C{p(14, -2)} {p(0, 0)} {p(0, 10)} L{p(0, 12)}"
    return [
        el("path", d=d, fill="none", stroke=color, stroke_width=float(width), stroke_linecap="round",
           stroke_linejoin="round"),
        disc(cx, cy + 27 * s, width * 0.62, fill=color),
    ]


def help_icon():
    return [ring(64, 64, 50, BOLD)] + question_mark(64, 60, 1.45, 11.0)


def watch_ad():
    return [
        stroke(rrect_path(14, 20, 100, 72, 12), BOLD),
        line(44, 108, 84, 108, BOLD),
        line(64, 96, 64, 106, FINE),
        solid(arc_polygon([(54, 40), (82, 56), (54, 72)], 5)),
    ]


def back():
    return [
        line(100, 64, 30, 64, 12),
        stroke("M62,30 L28,64 L62,98", 12),
    ]


def edit():
    # A pencil lying from bottom left to top right, drawn upright then turned.
    body = [
        solid(arc_polygon([(52, 30), (76, 30), (76, 94), (52, 94)], 2)),
        solid(rounded_polygon([(52, 100), (76, 100), (64, 122)], 3)),
        solid(arc_polygon([(52, 6), (76, 6), (76, 24), (52, 24)], 7)),
    ]
    return [group(body, transform="rotate(45 64 64)")]


def check():
    return [stroke("M26,66 L52,92 L104,36", 14)]


def close():
    return [line(34, 34, 94, 94, 14), line(94, 34, 34, 94, 14)]


def trophy():
    cup = ("M34,16 L94,16 L94,48 C94,70 80,82 64,82 C48,82 34,70 34,48 Z")
    return [
        solid(cup),
        stroke("M36,28 L22,28 C14,28 14,50 40,60", FINE),
        stroke("M92,28 L106,28 C114,28 114,50 88,60", FINE),
        solid(arc_polygon([(56, 78), (72, 78), (74, 98), (54, 98)], 2)),
        solid(rrect_path(36, 98, 56, 16, 5)),
    ]


def bot():
    head = rrect_path(20, 38, 88, 70, 18)
    eyes = [circle_path(46, 68, 9, False), circle_path(82, 68, 9, False)]
    mouth = rrect_path(46, 88, 36, 7, 3.5, False)
    return [
        holed(head, *eyes, mouth),
        line(64, 36, 64, 20, FINE),
        disc(64, 16, 8),
        solid(rrect_path(8, 58, 10, 30, 5)),
        solid(rrect_path(110, 58, 10, 30, 5)),
    ]


def heart_path(cx, cy, w):
    """A heart of width w whose notch sits at (cx, cy)."""
    s = w / 100

    def p(x, y):
        return f"{num(cx + x * s)},{num(cy + y * s)}"

    return (f"M{p(0, 0)} C{p(-10, -20)} {p(-50, -24)} {p(-50, 8)} C{p(-50, 34)} {p(-20, 52)} {p(0, 68)} "
            f"C{p(20, 52)} {p(50, 34)} {p(50, 8)} C{p(50, -24)} {p(10, -20)} {p(0, 0)} Z")


def friends():
    return bust(34, 44, 0.62) + bust(94, 44, 0.62) + [solid(heart_path(64, 20, 34))]


def globe():
    return [
        ring(64, 64, 50, BOLD),
        el("ellipse", cx=64.0, cy=64.0, rx=22.0, ry=50.0, fill="none", stroke=WHITE, stroke_width=FINE),
        line(16, 64, 112, 64, FINE),
        stroke("M24,40 Q64,52 104,40", FINE),
        stroke("M24,88 Q64,76 104,88", FINE),
    ]


def book():
    cover = arc_polygon([(30, 12), (102, 12), (102, 90), (30, 90)], 10)
    label = rrect_path(48, 28, 38, 11, 4, False)
    return [
        holed(cover, label),
        stroke("M102,90 L102,114 L42,114 C26,114 26,90 42,90", FINE + 1),
    ]


def sound():
    speaker = arc_polygon([(14, 48), (36, 48), (64, 22), (64, 106), (36, 80), (14, 80)], 5)
    return [
        solid(speaker),
        stroke(arc(64, 64, 20, -50, 50), FINE + 1),
        stroke(arc(64, 64, 40, -55, 55), FINE + 1),
    ]


def music():
    heads = [
        el("ellipse", cx=40.0, cy=96.0, rx=16.0, ry=12.0, fill=WHITE, transform="rotate(-20 40 96)"),
        el("ellipse", cx=96.0, cy=86.0, rx=16.0, ry=12.0, fill=WHITE, transform="rotate(-20 96 86)"),
    ]
    return heads + [
        line(52, 92, 52, 30, FINE),
        line(108, 82, 108, 20, FINE),
        solid(rounded_polygon([(48, 24), (112, 10), (112, 28), (48, 42)], 3)),
    ]


def palette():
    outline = ("M64,12 C32,12 10,36 10,64 C10,94 34,116 62,116 C74,116 78,108 74,98 "
               "C70,88 76,80 88,80 L98,80 C110,80 118,72 118,58 C118,32 94,12 64,12 Z")
    holes = [circle_path(x, y, r, False) for x, y, r in ((38, 46, 9), (64, 32, 9), (92, 44, 9), (34, 76, 9))]
    return [holed(outline, *holes)]


def rotate():
    # The arrow runs clockwise and ends at the upper right, where its head points along the way.
    end = 300
    ex, ey = polar(64, 64, 42, end)
    tx, ty = -math.sin(math.radians(end)), math.cos(math.radians(end))
    nx, ny = math.cos(math.radians(end)), math.sin(math.radians(end))
    head = [(ex + tx * 16, ey + ty * 16), (ex - tx * 6 + nx * 17, ey - ty * 6 + ny * 17),
            (ex - tx * 6 - nx * 17, ey - ty * 6 - ny * 17)]
    return [
        stroke(arc(64, 64, 42, 25, end - 4), BOLD),
        solid(rounded_polygon(head, 4)),
    ]


def bell():
    body = ("M64,18 C42,18 32,34 32,56 L32,78 L20,94 L108,94 L96,78 L96,56 C96,34 86,18 64,18 Z")
    return [
        solid(body),
        disc(64, 14, 7),
        solid("M50,102 L78,102 C78,110 72,116 64,116 C56,116 50,110 50,102 Z"),
    ]


def language():
    back_bubble = ("M54,42 L106,42 Q118,42 118,54 L118,88 Q118,100 106,100 L100,100 L100,116 L84,100 "
                   "L66,100 Q54,100 54,88 Z")
    front = ("M22,12 L74,12 Q86,12 86,24 L86,58 Q86,70 74,70 L46,70 L30,86 L30,70 L22,70 Q10,70 10,58 "
             "L10,24 Q10,12 22,12 Z")
    # An abstract glyph cut out of the front bubble: a roof, a post and a foot.
    glyph = arc_polygon(list(reversed([(45, 22), (51, 22), (51, 32), (70, 32), (70, 38), (51, 38), (51, 52), (66, 52),
                            (66, 58), (30, 58), (30, 52), (45, 52), (45, 38), (26, 38), (26, 32), (45, 32)])), 1.5)
    return [
        stroke(back_bubble, FINE),
        stroke("M74,86 Q82,70 90,82 Q98,94 104,78", FINE - 1),
        holed(front, glyph),
    ]


def picture():
    return [
        stroke(rrect_path(12, 20, 104, 88, 12), BOLD - 1),
        disc(86, 46, 10),
        solid(rounded_polygon([(24, 96), (52, 56), (72, 84), (82, 72), (104, 96)], 4)),
    ]


def megaphone():
    cone = arc_polygon([(28, 48), (92, 18), (92, 104), (28, 78)], 6)
    return [
        solid(cone),
        solid(rrect_path(12, 48, 20, 30, 6)),
        stroke("M38,80 L46,108 L58,108 L54,84", FINE - 1),
        line(106, 44, 116, 38, FINE - 1),
        line(108, 62, 120, 62, FINE - 1),
        line(106, 80, 116, 86, FINE - 1),
    ]


def terminal():
    return [
        stroke(rrect_path(12, 18, 104, 92, 14), BOLD - 1),
        stroke("M34,48 L52,64 L34,80", BOLD - 1),
        line(62, 84, 92, 84, BOLD - 1),
    ]


def target():
    return [ring(64, 64, 50, BOLD - 1), ring(64, 64, 29, BOLD - 1), disc(64, 64, 11)]


def link():
    # Two chain links along a diagonal, each through the other's end.
    def piece(cx):
        return stroke(rrect_path(cx - 30, 64 - 17, 60, 34, 17), BOLD - 1)

    return [group([piece(44), piece(84)], transform="rotate(-45 64 64)")]


def star():
    return [solid(rounded_polygon(star_points(64, 68, 58, 25), 6))]


def lock():
    body = rrect_path(22, 56, 84, 62, 12)
    # The keyhole: a round top over a tapering slot, both cut out of the body.
    slot = arc_polygon([(60, 84), (57, 102), (71, 102), (68, 84)], 2)
    return [
        stroke("M40,58 L40,40 C40,8 88,8 88,40 L88,58", BOLD),
        holed(body, slot, circle_path(64, 80, 9, False)),
    ]


# ---------------------------------------------------------------- coloured icons

def question():
    size = 256
    face = BLUE
    defs = [
        linear("face", [(0, lighten(face, 0.18)), (100, darken(face, 0.12))]),
        linear("gloss", [(0, WHITE, 0.35), (100, WHITE, 0.0)]),
    ]
    body = [
        el("rect", x=12.0, y=20.0, width=232.0, height=226.0, rx=48.0, ry=48.0, fill=darken(face, 0.4)),
        el("rect", x=12.0, y=10.0, width=232.0, height=224.0, rx=48.0, ry=48.0, fill="url(#face)"),
        el("rect", x=30.0, y=22.0, width=196.0, height=80.0, rx=36.0, ry=36.0, fill="url(#gloss)"),
    ]
    shadow = question_mark(128, 120, 3.6, 30.0, color=darken(face, 0.35))
    body.append(group(shadow, transform="translate(0 6)", opacity=0.5))
    body += question_mark(128, 120, 3.6, 30.0)
    return document(body, defs, size)


def heart():
    defs = [
        linear("face", [(0, lighten(RED, 0.2)), (100, darken(RED, 0.1))]),
        radial("shine", [(0, WHITE, 0.75), (100, WHITE, 0.0)]),
    ]
    body = [
        el("path", d=heart_path(64, 36, 104), fill=darken(RED, 0.4), transform="translate(0 5)"),
        el("path", d=heart_path(64, 36, 104), fill="url(#face)"),
        el("ellipse", cx=42.0, cy=42.0, rx=16.0, ry=11.0, fill="url(#shine)", transform="rotate(-35 42 42)"),
    ]
    return document(body, defs)


def coin():
    rim = darken(GOLD, 0.18)
    defs = [
        linear("rim", [(0, lighten(GOLD, 0.3)), (100, darken(GOLD, 0.3))]),
        linear("face", [(0, darken(GOLD, 0.1)), (100, lighten(GOLD, 0.25))]),
        linear("emblem", [(0, lighten(GOLD, 0.6)), (100, lighten(GOLD, 0.2))]),
    ]
    body = [
        disc(64, 68, 58, fill=darken(GOLD, 0.45)),
        disc(64, 62, 58, fill="url(#rim)"),
        disc(64, 62, 45, fill="url(#face)"),
        el("circle", cx=64.0, cy=62.0, r=45.0, fill="none", stroke=rim, stroke_width=3.0),
        el("path", d=rounded_polygon(star_points(64, 66, 30, 13), 3), fill=darken(GOLD, 0.3),
           transform="translate(0 3)", opacity=0.5),
        el("path", d=rounded_polygon(star_points(64, 65, 30, 13), 3), fill="url(#emblem)"),
        el("path", d=arc(64, 62, 51, 200, 250), fill="none", stroke=WHITE, stroke_width=5.0,
           stroke_linecap="round", stroke_opacity=0.7),
    ]
    return document(body, defs)


def coin_glow():
    size = 256
    defs = [radial("glow", [(0, WHITE, 0.9), (35, WHITE, 0.45), (70, WHITE, 0.12), (100, WHITE, 0.0)])]
    return document([disc(128, 128, 128, fill="url(#glow)")], defs, size)


def badge():
    size = 64
    defs = [linear("dot", [(0, lighten(RED, 0.15)), (100, darken(RED, 0.12))])]
    body = [
        disc(32, 33, 30, fill=darken(RED, 0.45), opacity=0.5),
        disc(32, 32, 30, fill=WHITE),
        disc(32, 32, 23, fill="url(#dot)"),
        el("ellipse", cx=26.0, cy=22.0, rx=9.0, ry=5.0, fill=WHITE, opacity=0.35, transform="rotate(-25 26 22)"),
    ]
    return document(body, defs, size)


# ---------------------------------------------------------------- output

WHITE_ICONS = {
    "Settings": settings, "Profile": profile, "Play": play, "Versus": versus, "Social": social,
    "Shop": shop, "Help": help_icon, "WatchAd": watch_ad, "Back": back, "Edit": edit, "Check": check,
    "Close": close, "Trophy": trophy, "Bot": bot, "Friends": friends, "Globe": globe, "Book": book,
    "Sound": sound, "Music": music, "Palette": palette, "Rotate": rotate, "Bell": bell,
    "Language": language, "Picture": picture, "Megaphone": megaphone, "Terminal": terminal,
    "Target": target, "Link": link, "Star": star, "Lock": lock,
}
COLOURED_ICONS = {"Question": question, "Heart": heart, "Coin": coin, "CoinGlow": coin_glow, "Badge": badge}


def pictures():
    """Every file to write: path relative to the resources folder and its text."""
    files = {}
    for name, draw in WHITE_ICONS.items():
        files[f"UI/Icons/{name}.svg"] = document(draw())
    for name, draw in COLOURED_ICONS.items():
        files[f"UI/Icons/{name}.svg"] = draw()
    return files


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    target_dir = argv[1] if len(argv) > 1 else os.path.join(here, "..", "resources")
    files = pictures()
    write_pictures(target_dir, files)
    print(f"wrote {len(files)} icons under {os.path.normpath(os.path.join(target_dir, 'UI', 'Icons'))}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
