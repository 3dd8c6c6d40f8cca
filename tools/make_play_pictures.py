#!/usr/bin/env python3
"""Draws the play screen's pictures as SVG files under resources/.

Writes the letter plates (template, colours, caught, help, smoke puff) with Plates/Plates.json,
the report screen's two big pictures and the eight drifting backdrops. The SVG reader the game
uses draws only plain shapes, gradients and opacity, so no text, filters, masks, patterns or
styles appear, and gradient coordinates are always percentages. Every run writes the same bytes
(fixed seeds, fixed number formats), so the committed files can be checked against this script.

Letters are drawn on the plates at run time; each plate colour carries the text colour to use on
it, and the run fails unless that pair reaches a contrast ratio of 4.5 for the lightest and the
darkest shade of the plate's face, and unless the plate colours stay apart for colour-blind eyes.

Usage: tools/make_play_pictures.py [resources folder]
"""

import json
import math
import os
import random
import sys

from svgkit import num, rgb, hexcolor, lighten, darken, attributes, el, group, linear, rounded_polygon, star_points, write_pictures  # noqa: F401

PLATE = 256
REPORT = 600
BACKDROP_W = 1440
BACKDROP_H = 2560
BACKDROPS = ["Dawn", "Meadow", "Ocean", "Dusk", "Night", "Desert", "Forest", "Aurora"]

DARK_TEXT = "#1B1D2B"
LIGHT_TEXT = "#FFFFFF"
MIN_CONTRAST = 4.5
# Smallest colour difference (CIE76) allowed between two plate faces, for normal sight and for the
# three full dichromacies; lightness steps keep pairs apart where hue alone would not.
MIN_PLATE_DISTANCE = 12.0


# ---------------------------------------------------------------- numbers and colours


def mix(a, b, t):
    """Colour a moved towards colour b by the share t."""
    ca, cb = rgb(a), rgb(b)
    return hexcolor(x + (y - x) * t for x, y in zip(ca, cb))


def linear_channel(c):
    c /= 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def luminance(color):
    r, g, b = (linear_channel(c) for c in rgb(color))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


# Dichromat simulations on linear RGB (full severity).
SIGHTS = {
    "normal": None,
    "protan": ((0.152286, 1.052583, -0.204868), (0.114503, 0.786281, 0.099216), (-0.003882, -0.048116, 1.051998)),
    "deutan": ((0.367322, 0.860646, -0.227968), (0.280085, 0.672501, 0.047413), (-0.011820, 0.042940, 0.968881)),
    "tritan": ((1.255528, -0.076749, -0.178779), (-0.078411, 0.930809, 0.147602), (0.004733, 0.691367, 0.303900)),
}


def lab(color, sight):
    lin = [linear_channel(c) for c in rgb(color)]
    matrix = SIGHTS[sight]
    if matrix:
        lin = [min(1.0, max(0.0, sum(m * c for m, c in zip(row, lin)))) for row in matrix]
    r, g, b = lin
    x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883

    def f(t):
        return t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116

    fx, fy, fz = f(x), f(y), f(z)
    return 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)


def distance(a, b, sight):
    return math.dist(lab(a, sight), lab(b, sight))


# ---------------------------------------------------------------- SVG building


def stops(pairs):
    """Gradient stops from (offset percent, colour) or (offset percent, colour, opacity)."""
    out = []
    for stop in pairs:
        offset, color = stop[0], stop[1]
        opacity = stop[2] if len(stop) > 2 else None
        attrs = {"offset": f"{num(offset)}%", "stop_color": color}
        if opacity is not None:
            attrs["stop_opacity"] = float(opacity)
        out.append("  " + el("stop", **attrs))
    return out


def radial(ident, pairs, cx=50, cy=50, r=50, fx=None, fy=None):
    focus = ""
    if fx is not None:
        focus = f' fx="{num(fx)}%" fy="{num(fy)}%"'
    head = f'<radialGradient id="{ident}" cx="{num(cx)}%" cy="{num(cy)}%" r="{num(r)}%"{focus}>'
    return "\n".join([head] + stops(pairs) + ["</radialGradient>"])


def document(width, height, defs, body):
    lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
             f'viewBox="0 0 {width} {height}">']
    if defs:
        lines.append("  <defs>")
        lines += [f"    {line}" for d in defs for line in d.split("\n")]
        lines.append("  </defs>")
    lines += [f"  {line}" for b in body for line in b.split("\n")]
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def points(pts):
    return " ".join(f"{num(x)},{num(y)}" for x, y in pts)


def inset_polygon(pts, d):
    """A convex, clockwise-on-screen polygon moved inwards by d along each edge's normal."""
    n = len(pts)
    lines = []
    for i in range(n):
        (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % n]
        length = math.hypot(x2 - x1, y2 - y1)
        nx, ny = -(y2 - y1) / length, (x2 - x1) / length  # inward for clockwise order on screen
        lines.append(((x1 + nx * d, y1 + ny * d), (x2 - x1, y2 - y1)))
    out = []
    for i in range(n):
        (p, r), (q, s) = lines[i - 1], lines[i]
        cross = r[0] * s[1] - r[1] * s[0]
        t = ((q[0] - p[0]) * s[1] - (q[1] - p[1]) * s[0]) / cross
        out.append((p[0] + r[0] * t, p[1] + r[1] * t))
    return out


def smooth_path(pts):
    """Catmull-Rom through the points as cubic curves, without M (the caller starts it)."""
    out = []
    for i in range(len(pts) - 1):
        p0 = pts[max(i - 1, 0)]
        p1, p2 = pts[i], pts[i + 1]
        p3 = pts[min(i + 2, len(pts) - 1)]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        out.append(f"C{num(c1[0])},{num(c1[1])} {num(c2[0])},{num(c2[1])} {num(p2[0])},{num(p2[1])}")
    return " ".join(out)


def ridge(width, base, waves, step=120, start=-40):
    """Points along a gentle skyline: base plus a sum of (amplitude, periods, phase) sines."""
    pts = []
    x = start
    while True:
        y = base + sum(a * math.sin(2 * math.pi * (k * x / width) + ph) for a, k, ph in waves)
        pts.append((x, y))
        if x >= width - start:
            break
        x = min(x + step, width - start)
    return pts


def land(width, height, base, waves, fill, step=120, **attrs):
    """The area below a ridge line, down to the bottom edge."""
    pts = ridge(width, base, waves, step)
    d = (f"M{num(pts[0][0])},{num(height + 10)} L{num(pts[0][0])},{num(pts[0][1])} "
         f"{smooth_path(pts)} L{num(pts[-1][0])},{num(height + 10)} Z")
    return el("path", d=d, fill=fill, **attrs)


def band(width, top_base, top_waves, bottom_base, bottom_waves, fill, step=120, **attrs):
    """The area between two ridge lines (a ribbon across the picture)."""
    top = ridge(width, top_base, top_waves, step)
    bottom = list(reversed(ridge(width, bottom_base, bottom_waves, step)))
    d = (f"M{num(top[0][0])},{num(top[0][1])} {smooth_path(top)} "
         f"L{num(bottom[0][0])},{num(bottom[0][1])} {smooth_path(bottom)} Z")
    return el("path", d=d, fill=fill, **attrs)


# ---------------------------------------------------------------- plates

# The plate is a hexagon with points up and down, as tall and as wide as the picture: rings
# stacked at three quarters of a plate's height and shifted by half a plate tile the column.
HEX = [(PLATE / 2, 0), (PLATE, PLATE / 4), (PLATE, PLATE * 3 / 4),
       (PLATE / 2, PLATE), (0, PLATE * 3 / 4), (0, PLATE / 4)]
RIM = inset_polygon(HEX, 7)
FACE = inset_polygon(HEX, 19)
GLOSS = inset_polygon(HEX, 25)
HELP_FACE = inset_polygon(HEX, 34)
HELP_GLOSS = inset_polygon(HEX, 40)
# The white sheen on the upper part of a face: its opacity at the top and where it has faded out
# (percent of its height).
GLOSS_PEAK = 0.45
GLOSS_END = 20
# Letters are drawn centred and about half a plate tall: the band whose shades the text must beat.
LETTER_TOP, LETTER_BOTTOM = PLATE * 0.25, PLATE * 0.75

# name, face colour, text colour.  Light faces take dark letters and dark faces light ones; the
# lightness ladder keeps the colours apart without relying on hue.  The faces are vivid: every
# backdrop is drawn in soft, dusty shades, and a plate must not melt into any of them.
PLATE_COLOURS = [
    ("Cyan", "#1ED8E8", DARK_TEXT),
    ("Tangerine", "#FF7A1A", DARK_TEXT),
    ("Flamingo", "#FF5CA8", DARK_TEXT),
    ("Periwinkle", "#9A7CFF", DARK_TEXT),
    ("Scarlet", "#C8102E", LIGHT_TEXT),
    ("Berry", "#9E0F6E", LIGHT_TEXT),
    ("Violet", "#6A22D0", LIGHT_TEXT),
    ("Cocoa", "#4E220C", LIGHT_TEXT),
]
# The colour-blind-safe set: colours a dichromat still tells apart by lightness and hue, each with
# a mark of its own under the letter, so no plate depends on its colour alone.
SAFE_COLOURS = [
    ("Aqua", "#7CF5EC", DARK_TEXT, "circle"),
    ("Orange", "#F07000", DARK_TEXT, "square"),
    ("Pink", "#FF6EB4", DARK_TEXT, "triangle"),
    ("Periwinkle", "#9A7CFF", DARK_TEXT, "diamond"),
    ("Vermilion", "#C8261E", LIGHT_TEXT, "bar"),
    ("Blue", "#1540C8", LIGHT_TEXT, "plus"),
    ("Purple", "#7A1E9E", LIGHT_TEXT, "ring"),
    ("Umber", "#3F1D08", LIGHT_TEXT, "chevron"),
]
REVEALED = ("Revealed", "#FFC531", "#2A1C00")
HELP = ("Help", "#2AAAE0", DARK_TEXT)


def face_shades(color):
    """The lightest and darkest stop of a plate face's gradient."""
    return lighten(color, 0.14), darken(color, 0.08)


def plate_layers(color, rim_light, rim_dark):
    """Rim, face and gloss of a plate in the given colours; the face carries the letter."""
    top, bottom = face_shades(color)
    defs = [
        linear("rim", [(0, rim_light), (100, rim_dark)]),
        linear("face", [(0, top), (100, bottom)]),
        linear("gloss", [(0, "#FFFFFF", GLOSS_PEAK), (GLOSS_END, "#FFFFFF", 0.0)]),
    ]
    body = [
        el("path", d=rounded_polygon(HEX, 30), fill=darken(rim_dark, 0.25), fill_opacity=0.35),
        el("path", d=rounded_polygon(RIM, 24), fill="url(#rim)"),
        el("path", d=rounded_polygon(FACE, 18), fill="url(#face)"),
        el("path", d=rounded_polygon(GLOSS, 14), fill="url(#gloss)"),
    ]
    return defs, body


def coloured_plate(color):
    return plate_layers(color, lighten(color, 0.45), darken(color, 0.35))


MARK_Y = PLATE * 0.83
MARK = 15


def mark(shape, color):
    """A small shape under the letter that names the plate colour without its hue."""
    cx, cy, r = PLATE / 2, MARK_Y, MARK
    paint = {"fill": color, "fill_opacity": 0.85}
    if shape == "circle":
        return el("circle", cx=cx, cy=cy, r=float(r), **paint)
    if shape == "square":
        return el("rect", x=cx - r * 0.85, y=cy - r * 0.85, width=r * 1.7, height=r * 1.7, **paint)
    if shape == "triangle":
        return el("polygon", points=points([(cx, cy - r), (cx + r * 1.1, cy + r * 0.8), (cx - r * 1.1, cy + r * 0.8)]),
                  **paint)
    if shape == "diamond":
        return el("polygon", points=points([(cx, cy - r * 1.15), (cx + r, cy), (cx, cy + r * 1.15), (cx - r, cy)]), **paint)
    if shape == "bar":
        return el("rect", x=cx - r * 1.6, y=cy - r * 0.45, width=r * 3.2, height=r * 0.9, **paint)
    if shape == "plus":
        t = r * 0.42
        return el("path", d=f"M{num(cx - t)},{num(cy - r)} L{points([(cx + t, cy - r), (cx + t, cy - t), (cx + r, cy - t), (cx + r, cy + t), (cx + t, cy + t), (cx + t, cy + r), (cx - t, cy + r), (cx - t, cy + t), (cx - r, cy + t), (cx - r, cy - t), (cx - t, cy - t)])} Z", **paint)
    if shape == "ring":
        return el("circle", cx=cx, cy=cy, r=r * 0.78, fill="none", stroke=color, stroke_width=r * 0.45,
                  stroke_opacity=0.85)
    if shape == "chevron":
        return el("polygon", points=points([(cx - r * 1.2, cy - r * 0.7), (cx, cy + r * 0.1), (cx + r * 1.2, cy - r * 0.7),
                                            (cx + r * 1.2, cy + r * 0.1), (cx, cy + r * 0.9), (cx - r * 1.2, cy + r * 0.1)]),
                  **paint)
    raise ValueError(shape)


def safe_plate(color, text, shape):
    defs, body = coloured_plate(color)
    body.append(mark(shape, text))
    return document(PLATE, PLATE, defs, body)


def template_plate():
    # Near white so that a tint shows its own colour; the shading stays in the greys.
    defs = [
        linear("rim", [(0, "#FFFFFF"), (100, "#A9B0BC")]),
        linear("face", [(0, "#FFFFFF"), (100, "#E3E7ED")]),
        linear("gloss", [(0, "#FFFFFF", 0.6), (GLOSS_END, "#FFFFFF", 0.0)]),
    ]
    body = [
        el("path", d=rounded_polygon(HEX, 30), fill="#7D8593", fill_opacity=0.35),
        el("path", d=rounded_polygon(RIM, 24), fill="url(#rim)"),
        el("path", d=rounded_polygon(FACE, 18), fill="url(#face)"),
        el("path", d=rounded_polygon(GLOSS, 14), fill="url(#gloss)"),
    ]
    return document(PLATE, PLATE, defs, body)


def revealed_plate():
    color = REVEALED[1]
    defs, body = plate_layers(color, "#FFF3C4", "#C77C00")
    # A thin bright line inside the rim: the plate looks lit.
    body.append(el("path", d=rounded_polygon(inset_polygon(HEX, 22), 16), fill="none",
                   stroke="#FFFBEA", stroke_width=4.0, stroke_opacity=0.85))
    return document(PLATE, PLATE, defs, body)


def help_plate():
    # Told apart from every plate without its colour: a dark border, a wide glowing gold ring and a
    # sparkle above and below the letter, on a face smaller than a plate's.
    top, bottom = face_shades(HELP[1])
    face = HELP_FACE
    defs = [
        linear("ring", [(0, "#FFF6C2"), (50, "#FFD23F"), (100, "#F0A500")]),
        linear("face", [(0, top), (100, bottom)]),
        linear("gloss", [(0, "#FFFFFF", GLOSS_PEAK), (GLOSS_END, "#FFFFFF", 0.0)]),
    ]
    body = [
        el("path", d=rounded_polygon(HEX, 30), fill="#1B1D2B"),
        el("path", d=rounded_polygon(inset_polygon(HEX, 9), 24), fill="url(#ring)"),
        el("path", d=rounded_polygon(inset_polygon(HEX, 21), 20), fill="none", stroke="#FFFFFF",
           stroke_width=5.0, stroke_opacity=0.9),
        el("path", d=rounded_polygon(inset_polygon(HEX, 30), 17), fill="#1B1D2B"),
        el("path", d=rounded_polygon(face, 15), fill="url(#face)"),
        el("path", d=rounded_polygon(HELP_GLOSS, 12), fill="url(#gloss)"),
    ]
    for y in (PLATE * 0.19, PLATE * 0.81):
        sparkle = star_points(PLATE / 2, y, 20, 6, 4)
        body.append(el("polygon", points=points(star_points(PLATE / 2, y, 25, 9, 4)), fill="#1B1D2B"))
        body.append(el("polygon", points=points(sparkle), fill="#FFFFFF"))
    return document(PLATE, PLATE, defs, body)


def smoke_puff():
    rng = random.Random(7321)
    defs = [radial("puff", [(0, "#FFFFFF", 0.95), (55, "#F1F3F7", 0.7), (100, "#E6E9F0", 0.0)])]
    body = []
    centre = PLATE / 2
    # A ring of round billows around a denser middle, each fading to nothing at its edge.
    for i in range(8):
        angle = 2 * math.pi * i / 8 + rng.uniform(-0.25, 0.25)
        reach = rng.uniform(52, 68)
        radius = rng.uniform(42, 56)
        body.append(el("circle", cx=centre + reach * math.cos(angle), cy=centre + reach * math.sin(angle),
                       r=radius, fill="url(#puff)"))
    body.append(el("circle", cx=centre, cy=centre, r=78.0, fill="url(#puff)"))
    for i in range(5):
        angle = 2 * math.pi * (i + 0.5) / 5 + rng.uniform(-0.3, 0.3)
        reach = rng.uniform(96, 106)
        body.append(el("circle", cx=centre + reach * math.cos(angle), cy=centre + reach * math.sin(angle),
                       r=rng.uniform(12, 18), fill="url(#puff)", opacity=0.8))
    return document(PLATE, PLATE, defs, body)


def seen_shades(color, face, gloss):
    """The lightest and darkest colour under a letter: the face's gradient with the sheen on it,
    sampled down the letter band, and the face gradient's own two stops."""
    top, bottom = face_shades(color)
    fy0, fy1 = min(y for _, y in face), max(y for _, y in face)
    gy0, gy1 = min(y for _, y in gloss), max(y for _, y in gloss)
    seen = [top, bottom]
    for step in range(33):
        y = LETTER_TOP + (LETTER_BOTTOM - LETTER_TOP) * step / 32
        shade = mix(top, bottom, min(1.0, max(0.0, (y - fy0) / (fy1 - fy0))))
        sheen = GLOSS_PEAK * max(0.0, 1 - (y - gy0) / (gy1 - gy0) / (GLOSS_END / 100))
        seen.append(mix(shade, "#FFFFFF", sheen))
    return max(seen, key=luminance), min(seen, key=luminance)


def check_plates():
    """Text contrast per plate and the closest pair of faces per sight, with what falls short."""
    rows, problems = [], []
    for name, color, text in PLATE_COLOURS + [REVEALED, HELP]:
        face, gloss = (HELP_FACE, HELP_GLOSS) if name == HELP[0] else (FACE, GLOSS)
        light, dark = seen_shades(color, face, gloss)
        rows.append((name, color, text, contrast(light, text), contrast(dark, text)))
        worst = min(rows[-1][3:])
        if worst < MIN_CONTRAST:
            problems.append(f"{name}: text {text} reaches only {worst:.2f}:1 on its face")
    for name, color, text, _ in SAFE_COLOURS:
        light, dark = seen_shades(color, FACE, GLOSS)
        worst = min(contrast(light, text), contrast(dark, text))
        if worst < MIN_CONTRAST:
            problems.append(f"{name}: text {text} reaches only {worst:.2f}:1 on its face")
    faces = [(name, color) for name, color, _ in PLATE_COLOURS + [REVEALED, HELP]]
    closest = {}
    for sight in SIGHTS:
        pairs = [(distance(a[1], b[1], sight), a[0], b[0])
                 for i, a in enumerate(faces) for b in faces[i + 1:]]
        closest[sight] = min(pairs)
        for d, a, b in sorted(pairs):
            if d < MIN_PLATE_DISTANCE:
                problems.append(f"{a} and {b} look alike for {sight} sight (distance {d:.1f})")
    safe = [(name, color) for name, color, _, _ in SAFE_COLOURS] + [(REVEALED[0], REVEALED[1]), (HELP[0], HELP[1])]
    for sight in SIGHTS:
        pairs = [(distance(a[1], b[1], sight), a[0], b[0]) for i, a in enumerate(safe) for b in safe[i + 1:]]
        closest["safe, " + sight] = min(pairs)
        for d, a, b in sorted(pairs):
            if d < MIN_PLATE_DISTANCE:
                problems.append(f"safe {a} and {b} look alike for {sight} sight (distance {d:.1f})")
    return rows, closest, problems


def plates_catalogue():
    catalogue = {
        "template": "Plates/PlateTemplate",
        "smokePuff": "Plates/SmokePuff",
        "backgrounds": [
            {"name": f"Plates/Background{i}", "colorName": name, "textColor": text}
            for i, (name, _, text) in enumerate(PLATE_COLOURS)
        ],
        "colorBlind": [
            {"name": f"Plates/Safe{i}", "colorName": name, "textColor": text, "mark": shape}
            for i, (name, _, text, shape) in enumerate(SAFE_COLOURS)
        ],
        "revealed": {"name": "Plates/Revealed", "textColor": REVEALED[2]},
        "help": {"name": "Plates/Help", "textColor": HELP[2]},
    }
    return json.dumps(catalogue, indent=2) + "\n"


# ---------------------------------------------------------------- report pictures

def welldone():
    c = REPORT / 2
    defs = [
        radial("glow", [(0, "#FFF4B8", 0.95), (60, "#FFE07A", 0.35), (100, "#FFD34D", 0.0)]),
        linear("star", [(0, "#FFE36B"), (100, "#F5A300")]),
        linear("shine", [(0, "#FFFFFF", 0.75), (100, "#FFFFFF", 0.0)]),
        radial("cheek", [(0, "#FF8A7A", 0.7), (100, "#FF8A7A", 0.0)]),
    ]
    body = [el("circle", cx=c, cy=c, r=292.0, fill="url(#glow)")]
    rays = []
    for i in range(16):
        a = math.radians(i * 22.5)
        w = math.radians(4.5)
        rays.append(el("polygon", points=points([
            (c, c), (c + 290 * math.cos(a - w), c + 290 * math.sin(a - w)),
            (c + 290 * math.cos(a + w), c + 290 * math.sin(a + w))]), fill="#FFFFFF", fill_opacity=0.28))
    body.append(group(rays))
    outer = star_points(c, c + 12, 200, 92)
    body.append(el("path", d=rounded_polygon([(x + 6, y + 10) for x, y in outer], 22), fill="#C46E00", fill_opacity=0.45))
    body.append(el("path", d=rounded_polygon(outer, 22), fill="url(#star)", stroke="#D98300", stroke_width=8.0,
                   stroke_linejoin="round"))
    body.append(el("path", d=rounded_polygon(star_points(c, c + 12, 150, 68), 16), fill="url(#shine)"))
    # A happy face: closed smiling eyes, cheeks and a wide smile.
    for side in (-1, 1):
        ex = c + side * 46
        body.append(el("path", d=f"M{num(ex - 20)},{num(c + 8)} Q{num(ex)},{num(c - 16)} {num(ex + 20)},{num(c + 8)}",
                       fill="none", stroke="#6B3A00", stroke_width=10.0, stroke_linecap="round"))
        body.append(el("circle", cx=c + side * 78, cy=c + 44, r=22.0, fill="url(#cheek)"))
    body.append(el("path", d=f"M{num(c - 40)},{num(c + 40)} Q{num(c)},{num(c + 92)} {num(c + 40)},{num(c + 40)} Z",
                   fill="#6B3A00", stroke="#6B3A00", stroke_width=8.0, stroke_linejoin="round"))
    # Sparkles and confetti around the star.
    for x, y, s in [(98, 120, 34), (505, 150, 26), (470, 488, 30), (122, 470, 22), (300, 44, 20)]:
        body.append(el("polygon", points=points(star_points(x, y, s, s * 0.28, 4)), fill="#FFFFFF"))
    confetti = [(70, 300, 20, "#2BB673"), (530, 290, -25, "#25AAE1"), (200, 520, 35, "#F4729B"),
                (410, 70, -15, "#2BB673"), (170, 70, 50, "#25AAE1"), (540, 420, 10, "#F4729B"),
                (60, 190, -40, "#FFB22E"), (395, 545, 60, "#7A5CE0")]
    for x, y, turn, color in confetti:
        body.append(el("rect", x=-14.0, y=-7.0, width=28, height=14, rx=4, fill=color,
                       transform=f"translate({x} {y}) rotate({turn})"))
    return document(REPORT, REPORT, defs, body)


def fail():
    c = REPORT / 2
    defs = [
        radial("glow", [(0, "#E4ECFF", 0.95), (70, "#C9D7F5", 0.45), (100, "#B8C8EE", 0.0)]),
        linear("disc", [(0, "#8FB1F0"), (100, "#5C7FD1")]),
        linear("shine", [(0, "#FFFFFF", 0.35), (60, "#FFFFFF", 0.0)]),
    ]
    body = [
        el("circle", cx=c, cy=c, r=292.0, fill="url(#glow)"),
        el("circle", cx=c + 4, cy=c + 10, r=196.0, fill="#3C5AA8", fill_opacity=0.3),
        el("circle", cx=c, cy=c, r=196.0, fill="url(#disc)"),
        el("circle", cx=c, cy=c, r=186.0, fill="url(#shine)"),
    ]
    # A round "go again" arrow: an open ring turning clockwise with its head at the top.
    r = 122
    start, end = math.radians(-60), math.radians(-60 + 300)
    sx, sy = c + r * math.cos(start), c + r * math.sin(start)
    ex, ey = c + r * math.cos(end), c + r * math.sin(end)
    body.append(el("path", d=f"M{num(sx)},{num(sy)} A{r},{r} 0 1 1 {num(ex)},{num(ey)}", fill="none",
                   stroke="#FFFFFF", stroke_width=34.0, stroke_linecap="round"))
    tangent = end + math.pi / 2  # direction of travel at the end of the ring
    tip = (ex + 44 * math.cos(tangent), ey + 44 * math.sin(tangent))
    normal = end
    head = [tip,
            (ex + 46 * math.cos(normal) - 8 * math.cos(tangent), ey + 46 * math.sin(normal) - 8 * math.sin(tangent)),
            (ex - 46 * math.cos(normal) - 8 * math.cos(tangent), ey - 46 * math.sin(normal) - 8 * math.sin(tangent))]
    body.append(el("path", d=rounded_polygon(head, 8), fill="#FFFFFF"))
    # A small calm star waits in the middle for the next try.
    body.append(el("path", d=rounded_polygon(star_points(c, c + 4, 58, 26), 8), fill="#FFFFFF", fill_opacity=0.55))
    for x, y, s in [(92, 140, 16), (512, 196, 12), (486, 470, 14), (112, 452, 10)]:
        body.append(el("polygon", points=points(star_points(x, y, s, s * 0.3, 4)), fill="#FFFFFF", fill_opacity=0.8))
    return document(REPORT, REPORT, defs, body)


# ---------------------------------------------------------------- backdrops

W, H = BACKDROP_W, BACKDROP_H


def sky(ident, pairs):
    return linear(ident, pairs), el("rect", x=0, y=0, width=W, height=H, fill=f"url(#{ident})")


def sun(cx, cy, r, core, halo, halo_r):
    ident = f"halo{int(cx)}{int(cy)}"
    defs = [radial(ident, [(0, halo, 0.75), (40, halo, 0.25), (100, halo, 0.0)])]
    body = [el("circle", cx=float(cx), cy=float(cy), r=float(halo_r), fill=f"url(#{ident})"),
            el("circle", cx=float(cx), cy=float(cy), r=float(r), fill=core)]
    return defs, body


def stars(rng, count, top, bottom, color="#FFFFFF", biggest=4.0):
    out = []
    for _ in range(count):
        x, y = rng.uniform(0, W), rng.uniform(top, bottom)
        radius = rng.uniform(1.2, biggest)
        fade = 1 - (y - top) / (bottom - top) * 0.6
        out.append(el("circle", cx=x, cy=y, r=radius, fill=color, fill_opacity=rng.uniform(0.35, 0.9) * fade))
    return group(out)


def cloud(cx, cy, scale, opacity):
    blobs = [(-90, 10, 60, 42), (-30, -18, 70, 55), (45, -5, 78, 50), (110, 14, 55, 36), (10, 22, 130, 34)]
    return group([el("ellipse", cx=cx + dx * scale, cy=cy + dy * scale, rx=rx * scale, ry=ry * scale, fill="#FFFFFF")
                  for dx, dy, rx, ry in blobs], opacity=opacity)


def conifer(x, ground, height, color):
    """A fir of three stacked tiers on a short trunk, standing on `ground`."""
    w = height * 0.42
    parts = []
    for top, low, half in [(0.0, 0.45, 0.62), (0.22, 0.72, 0.82), (0.45, 1.0, 1.0)]:
        apex = (x, ground - height + top * height)
        right = (x + w * half, ground - height + low * height)
        left = (x - w * half, ground - height + low * height)
        parts.append(f"M{points([apex])} L{points([right, left])} Z")
    t = w * 0.08
    trunk = [(x - t, ground - 2), (x + t, ground - 2), (x + t, ground + height * 0.08), (x - t, ground + height * 0.08)]
    parts.append(f"M{points(trunk[:1])} L{points(trunk[1:])} Z")
    return el("path", d=" ".join(parts), fill=color)


def dawn():
    defs, body = [], []
    d, b = sky("sky", [(0, "#2F3A72"), (38, "#7C6BB0"), (66, "#E9A3A0"), (82, "#FCD3A6"), (100, "#FFE9C8")])
    defs.append(d)
    body.append(b)
    sd, sb = sun(W * 0.62, H * 0.74, 120, "#FFF1D0", "#FFE1A8", 520)
    defs += sd
    body += sb
    body.append(cloud(W * 0.25, H * 0.42, 1.6, 0.18))
    body.append(cloud(W * 0.8, H * 0.3, 1.2, 0.14))
    defs.append(linear("far", [(0, "#B7A2D0"), (100, "#D9B9C9")]))
    body.append(land(W, H, H * 0.76, [(40, 1.3, 0.4), (22, 3.1, 1.8)], "url(#far)"))
    body.append(land(W, H, H * 0.82, [(55, 0.9, 2.2), (18, 2.7, 0.3)], "#8F79B4"))
    body.append(land(W, H, H * 0.89, [(45, 1.1, 4.0), (20, 3.3, 1.1)], "#5E4E8C"))
    return document(W, H, defs, body)


def meadow():
    defs, body = [], []
    d, b = sky("sky", [(0, "#6FBCEB"), (55, "#BFE5F5"), (100, "#E9F7F2")])
    defs.append(d)
    body.append(b)
    sd, sb = sun(W * 0.22, H * 0.12, 90, "#FFF8D6", "#FFF3B0", 380)
    defs += sd
    body += sb
    body.append(cloud(W * 0.7, H * 0.16, 1.5, 0.75))
    body.append(cloud(W * 0.18, H * 0.34, 1.1, 0.6))
    body.append(cloud(W * 0.82, H * 0.46, 0.9, 0.5))
    layers = [(0.68, "#B9DE95", "#A3D17E"), (0.75, "#94CC71", "#7EBB5D"), (0.83, "#6FB257", "#5C9D48"),
              (0.91, "#4E9444", "#3E7F3A")]
    for i, (base, top, low) in enumerate(layers):
        defs.append(linear(f"hill{i}", [(0, top), (100, low)]))
        body.append(land(W, H, H * base, [(60 - i * 8, 0.8 + i * 0.3, i * 1.7), (25, 2.2 + i * 0.4, i * 0.9)],
                         f"url(#hill{i})"))
    rng = random.Random(4411)
    flowers = []
    for _ in range(40):
        x, y = rng.uniform(0, W), rng.uniform(H * 0.94, H * 0.995)
        flowers.append(el("circle", cx=x, cy=y, r=rng.uniform(5, 9), fill=rng.choice(["#FFF6E0", "#FFD6E5", "#FFF1A1"]),
                          fill_opacity=0.85))
    body.append(group(flowers))
    return document(W, H, defs, body)


def ocean():
    defs, body = [], []
    horizon = H * 0.46
    d, b = sky("sky", [(0, "#4FA6DA"), (40, "#9FD3EE"), (46, "#DDF2F8"), (46.01, "#4E9DC6"), (100, "#0C3E68")])
    defs.append(d)
    body.append(b)
    sd, sb = sun(W * 0.5, horizon - 300, 96, "#FFFBEA", "#FFF7D0", 420)
    defs += sd
    body += sb
    body.append(cloud(W * 0.2, H * 0.14, 1.3, 0.55))
    body.append(cloud(W * 0.78, H * 0.24, 1.0, 0.45))
    # Sun glints on the water, narrowing towards the horizon.
    glints = []
    for k in range(9):
        y = horizon + 40 + k * 70
        glints.append(el("ellipse", cx=W * 0.5, cy=float(y), rx=40.0 + k * 22, ry=5.0 + k * 0.8, fill="#FFF7D6",
                         fill_opacity=0.42 - k * 0.035))
    body.append(group(glints))
    for i in range(7):
        base = horizon + 260 + i * 250
        color = mix("#6FB6DA", "#1D5F8E", i / 6)
        defs.append(linear(f"wave{i}", [(0, color, 0.0), (35, color, 0.55), (100, color, 0.0)]))
        body.append(band(W, base, [(14 + i * 5, 3 + i, i * 1.3), (6, 7 + i, i)], base + 110 + i * 10,
                         [(10 + i * 4, 3 + i, i * 1.3 + 0.6)], f"url(#wave{i})", step=60))
    return document(W, H, defs, body)


def dusk():
    defs, body = [], []
    d, b = sky("sky", [(0, "#1C1A3C"), (30, "#4A3578"), (58, "#B65C84"), (76, "#F0915C"), (100, "#F9C27A")])
    defs.append(d)
    body.append(b)
    body.append(stars(random.Random(905), 40, 0, H * 0.3, biggest=3.0))
    sd, sb = sun(W * 0.38, H * 0.8, 190, "#FFD79A", "#FFB870", 640)
    defs += sd
    body += sb
    defs.append(linear("band", [(0, "#FFFFFF", 0.0), (50, "#FFD2B0", 0.35), (100, "#FFFFFF", 0.0)]))
    body.append(band(W, H * 0.6, [(30, 1.2, 0.5)], H * 0.63, [(26, 1.0, 1.4)], "url(#band)"))
    body.append(band(W, H * 0.68, [(24, 0.8, 2.5)], H * 0.7, [(20, 1.3, 0.4)], "url(#band)"))
    body.append(land(W, H, H * 0.84, [(50, 1.0, 1.0), (24, 2.6, 2.9)], "#6B3F6E"))
    body.append(land(W, H, H * 0.9, [(60, 0.7, 3.6), (20, 3.1, 0.2)], "#3E2546"))
    body.append(land(W, H, H * 0.95, [(35, 1.4, 5.2)], "#251630"))
    return document(W, H, defs, body)


def night():
    defs, body = [], []
    d, b = sky("sky", [(0, "#050920"), (50, "#111C46"), (100, "#22346A")])
    defs.append(d)
    body.append(b)
    body.append(stars(random.Random(1717), 180, 0, H * 0.8))
    mx, my, mr = W * 0.72, H * 0.17, 110
    defs.append(radial("moonglow", [(0, "#CFD9FF", 0.4), (30, "#CFD9FF", 0.16), (60, "#CFD9FF", 0.05),
                                    (100, "#CFD9FF", 0.0)]))
    body.append(el("circle", cx=mx, cy=my, r=mr * 3.2, fill="url(#moonglow)"))
    crescent = (f"M{num(mx)},{num(my - mr)} A{mr},{mr} 0 1 0 {num(mx)},{num(my + mr)} "
                f"A{num(mr * 1.25)},{num(mr * 1.25)} 0 0 1 {num(mx)},{num(my - mr)} Z")
    body.append(el("path", d=crescent, fill="#F4F1DC"))
    body.append(land(W, H, H * 0.88, [(45, 0.9, 0.7), (20, 2.5, 2.0)], "#1A2550"))
    body.append(land(W, H, H * 0.94, [(38, 1.3, 2.8)], "#0E1532"))
    return document(W, H, defs, body)


def desert():
    defs, body = [], []
    d, b = sky("sky", [(0, "#E8955A"), (40, "#F4BE84"), (70, "#FAE0B4"), (100, "#FBEBD0")])
    defs.append(d)
    body.append(b)
    sd, sb = sun(W * 0.7, H * 0.28, 150, "#FFF3D6", "#FFE8B8", 560)
    defs += sd
    body += sb
    dunes = [(0.64, "#EFC88E", "#E3B677"), (0.72, "#E6B06C", "#D69C58"), (0.8, "#D9964F", "#C7833F"),
             (0.89, "#C47D3C", "#AE6A31")]
    for i, (base, top, low) in enumerate(dunes):
        defs.append(linear(f"dune{i}", [(0, top), (100, low)]))
        body.append(land(W, H, H * base, [(70 - i * 6, 0.7 + i * 0.25, 1.1 + i * 2.1), (24, 1.9 + i * 0.3, i * 0.7)],
                         f"url(#dune{i})"))
        # A lit crest along each dune's top.
        body.append(band(W, H * base, [(70 - i * 6, 0.7 + i * 0.25, 1.1 + i * 2.1), (24, 1.9 + i * 0.3, i * 0.7)],
                         H * base + 14, [(70 - i * 6, 0.7 + i * 0.25, 1.1 + i * 2.1), (24, 1.9 + i * 0.3, i * 0.7)],
                         "#FFF1D2", fill_opacity=0.35))
    return document(W, H, defs, body)


def forest():
    defs, body = [], []
    d, b = sky("sky", [(0, "#BFE0D2"), (60, "#DDEFE4"), (100, "#A9CDB8")])
    defs.append(d)
    body.append(b)
    sd, sb = sun(W * 0.3, H * 0.2, 80, "#FBFFF2", "#F4FFE6", 360)
    defs += sd
    body += sb
    body.append(land(W, H, H * 0.58, [(90, 0.9, 0.3), (40, 2.1, 1.7)], "#B3D2C2"))
    rows = [(0.68, 190, "#8DB7A0", 41), (0.78, 250, "#6A9C81", 53), (0.88, 320, "#497B62", 67), (0.98, 400, "#2D5A45", 83)]
    rng = random.Random(2024)
    for depth, (base, height, color, seed) in enumerate(rows):
        ground = H * base
        trees = []
        x = -60 + rng.uniform(0, 60)
        while x < W + 60:
            trees.append(conifer(x, ground - rng.uniform(0, 30), height * rng.uniform(0.8, 1.15), color))
            x += height * rng.uniform(0.38, 0.62)
        body.append(group(trees))
        body.append(land(W, H, ground - 4, [(10, 1.5, seed)], color))
        if depth < len(rows) - 1:
            defs.append(linear(f"mist{depth}", [(0, "#EAF5EE", 0.0), (75, "#EAF5EE", 0.45), (100, "#EAF5EE", 0.0)]))
            body.append(el("rect", x=0, y=ground - 220, width=W, height=260, fill=f"url(#mist{depth})"))
    return document(W, H, defs, body)


def aurora():
    defs, body = [], []
    d, b = sky("sky", [(0, "#020A1C"), (55, "#0A2644"), (100, "#133B52")])
    defs.append(d)
    body.append(b)
    body.append(stars(random.Random(3131), 150, 0, H * 0.85, biggest=3.2))
    # Curtains of thin upright rays whose tops follow a slow wave; every ray fades in from its top,
    # is brightest low down and fades out quickly at its lower rim, as auroras do.
    rng = random.Random(5151)
    curtains = [("#9A7BFF", H * 0.07, 0.22, 420), ("#6DFFB0", H * 0.15, 0.38, 560), ("#46E0D6", H * 0.3, 0.26, 440),
                ("#7CFF9A", H * 0.41, 0.2, 360)]
    ray = 16
    for i, (color, base, strength, length) in enumerate(curtains):
        fade = [(k * 10, color, strength * math.sin(math.pi * (k / 10) ** 1.6) ** 2) for k in range(11)]
        defs.append(linear(f"aurora{i}", fade))
        waves = [(150 - i * 20, 0.55 + i * 0.2, i * 1.9), (40, 1.6 + i * 0.3, i * 0.8)]
        rays = []
        for x in range(-ray, W + ray, ray):
            top = base + sum(a * math.sin(2 * math.pi * k * x / W + ph) for a, k, ph in waves)
            height = length * (0.9 + 0.2 * rng.random())
            rays.append(el("rect", x=x, y=top, width=ray, height=height, fill=f"url(#aurora{i})",
                           opacity=0.75 + 0.25 * rng.random()))
        body.append(group(rays))
    mountains = [(W * x, H * y) for x, y in [(-0.05, 0.84), (0.12, 0.74), (0.24, 0.8), (0.42, 0.69), (0.58, 0.78),
                                             (0.74, 0.72), (0.9, 0.79), (1.05, 0.75)]]
    d = "M" + points([(mountains[0][0], H + 10)] + mountains + [(mountains[-1][0], H + 10)]) + " Z"
    defs.append(linear("rock", [(0, "#0E2233"), (100, "#040B14")]))
    body.append(el("path", d=d, fill="url(#rock)"))
    caps = []
    for (x0, y0), (x1, y1), (x2, y2) in zip(mountains, mountains[1:], mountains[2:]):
        if y1 < y0 and y1 < y2:  # a peak: a small snow cap down both flanks
            t = 0.22
            caps.append(el("polygon", points=points([(x1, y1), (x1 + (x2 - x1) * t, y1 + (y2 - y1) * t),
                                                     (x1 + (x2 - x1) * t * 0.5, y1 + (y2 - y1) * t * 0.8),
                                                     (x1, y1 + (y0 - y1) * t * 0.9),
                                                     (x1 - (x1 - x0) * t, y1 + (y0 - y1) * t)]),
                           fill="#A9C3D6", fill_opacity=0.45))
    body.append(group(caps))
    body.append(land(W, H, H * 0.93, [(30, 1.2, 0.6)], "#050E19"))
    return document(W, H, defs, body)


BACKDROP_PAINTERS = {"Dawn": dawn, "Meadow": meadow, "Ocean": ocean, "Dusk": dusk, "Night": night,
                     "Desert": desert, "Forest": forest, "Aurora": aurora}


# ---------------------------------------------------------------- output

def pictures():
    """Every file to write: relative path and its text."""
    files = {"Plates/PlateTemplate.svg": template_plate()}
    for i, (_, color, _) in enumerate(PLATE_COLOURS):
        defs, body = coloured_plate(color)
        files[f"Plates/Background{i}.svg"] = document(PLATE, PLATE, defs, body)
    for i, (_, color, text, shape) in enumerate(SAFE_COLOURS):
        files[f"Plates/Safe{i}.svg"] = safe_plate(color, text, shape)
    files["Plates/Revealed.svg"] = revealed_plate()
    files["Plates/Help.svg"] = help_plate()
    files["Plates/SmokePuff.svg"] = smoke_puff()
    files["Plates/Plates.json"] = plates_catalogue()
    files["Report/Welldone.svg"] = welldone()
    files["Report/Fail.svg"] = fail()
    for name in BACKDROPS:
        files[f"Backdrops/{name}.svg"] = BACKDROP_PAINTERS[name]()
    return files


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    target = argv[1] if len(argv) > 1 else os.path.join(here, "..", "resources")
    rows, closest, problems = check_plates()
    print("contrast of the letter colour on the lightest and the darkest shade under a letter")
    print(f"{'plate':<12} {'face':<8} {'text':<8} {'light':>6} {'dark':>6}")
    for name, color, text, light, dark in rows:
        print(f"{name:<12} {color:<8} {text:<8} {light:>6.2f} {dark:>6.2f}")
    for sight, (d, a, b) in closest.items():
        print(f"closest plates for {sight} sight: {a} and {b} ({d:.1f})")
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    files = pictures()
    write_pictures(target, files)

    print(f"wrote {len(files)} files under {os.path.normpath(target)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
