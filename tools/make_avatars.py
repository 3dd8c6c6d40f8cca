#!/usr/bin/env python3
"""Draws the twelve profile pictures as SVG files under resources/Avatar/.

Each is a friendly cartoon animal face on a round backdrop of its own hue, drawn in flat shades
with a soft gradient and a darker lower edge for depth, and sized to stay recognisable at 96 px.
The SVG reader the game uses draws only plain shapes, gradients and opacity, so no text, filters,
masks, patterns or styles appear and gradient coordinates are percentages. Every run writes the
same bytes, so the committed files can be checked against this script.

Usage: tools/make_avatars.py [resources folder]
"""

import math
import os
import sys

from svgkit import num, rgb, hexcolor, mix, lighten, darken, el, group, stops, linear, radial, rounded_polygon, write_pictures  # noqa: F401

SIZE = 256
CX = SIZE / 2
INK = "#1E2433"
WHITE = "#FFFFFF"
PINK = "#F58FA8"
# How far a shape's darker copy peeks out below it.
DEPTH = 5


# ---------------------------------------------------------------- numbers and colours


# ---------------------------------------------------------------- SVG building


def document(defs, body):
    lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
             f'viewBox="0 0 {SIZE} {SIZE}">']
    if defs:
        lines.append("  <defs>")
        lines += [f"    {line}" for d in defs for line in d.split("\n")]
        lines.append("  </defs>")
    lines += [f"  {line}" for b in body for line in b.split("\n")]
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def mirror(pts):
    """The points reflected about the picture's vertical middle."""
    return [(SIZE - x, y) for x, y in pts]


# ---------------------------------------------------------------- shapes

# Shapes are functions of their fill, so that the same outline can be drawn once in a darker shade
# a little lower (the depth edge) and once in its own gradient.

def circle(cx, cy, r, **attrs):
    return lambda fill: el("circle", cx=cx, cy=cy, r=r, fill=fill, **attrs)


def ellipse(cx, cy, rx, ry, turn=0, **attrs):
    transform = f"rotate({num(turn)} {num(cx)} {num(cy)})" if turn else None
    return lambda fill: el("ellipse", cx=cx, cy=cy, rx=rx, ry=ry, fill=fill, transform=transform, **attrs)


def path(d, **attrs):
    return lambda fill: el("path", d=d, fill=fill, **attrs)


def poly(pts, radius=6, **attrs):
    return path(rounded_polygon(pts, radius), **attrs)


class Picture:
    """Collects gradients and shapes for one avatar."""

    def __init__(self):
        self.defs = []
        self.body = []
        self.shades = {}

    def shade(self, color, top=0.12, bottom=0.1):
        """A top-lit gradient of the colour, shared by every shape of that colour."""
        key = (color, top, bottom)
        if key not in self.shades:
            ident = f"s{len(self.shades)}"
            self.shades[key] = ident
            self.defs.append(linear(ident, [(0, lighten(color, top)), (100, darken(color, bottom))]))
        return f"url(#{self.shades[key]})"

    def solid(self, shapes, color, depth=DEPTH, flat=False, edge=0.3):
        """Shapes in one colour, over a darker copy moved down by depth."""
        if depth:
            dark = darken(color, edge)
            self.body.append(group([s(dark) for s in shapes], transform=f"translate(0 {num(depth)})"))
        fill = color if flat else self.shade(color)
        self.body += [s(fill) for s in shapes]

    def flat(self, shapes, color, **attrs):
        """Shapes in one plain colour, without depth; extra attributes apply to the group."""
        if attrs:
            self.body.append(group([s(color) for s in shapes], **attrs))
        else:
            self.body += [s(color) for s in shapes]

    def stroke(self, d, color, width, **attrs):
        self.body.append(el("path", d=d, fill="none", stroke=color, stroke_width=float(width),
                            stroke_linecap="round", stroke_linejoin="round", **attrs))

    def backdrop(self, color):
        self.defs.append(radial("backdrop", [(0, lighten(color, 0.28)), (70, color), (100, darken(color, 0.1))],
                                cx=50, cy=32, r=68))
        self.body.append(el("circle", cx=CX, cy=CX + 4, r=122, fill=darken(color, 0.32)))
        self.body.append(el("circle", cx=CX, cy=CX - 2, r=120, fill="url(#backdrop)"))

    def eye(self, cx, cy, r, color=INK):
        """A round shiny eye."""
        self.body.append(el("ellipse", cx=cx, cy=cy, rx=r, ry=r * 1.12, fill=color))
        self.body.append(el("circle", cx=cx - r * 0.32, cy=cy - r * 0.4, r=r * 0.38, fill=WHITE))
        self.body.append(el("circle", cx=cx + r * 0.35, cy=cy + r * 0.38, r=r * 0.16, fill=WHITE, opacity=0.8))

    def eyes(self, dx, cy, r, color=INK):
        self.eye(CX - dx, cy, r, color)
        self.eye(CX + dx, cy, r, color)

    def cheeks(self, dx, cy, rx=13, ry=8, opacity=0.5):
        self.flat([ellipse(CX - dx, cy, rx, ry), ellipse(CX + dx, cy, rx, ry)], PINK, opacity=opacity)

    def smile(self, cy, half, drop, color=INK, width=5):
        """A small w-shaped mouth under a nose, hanging from (CX, cy)."""
        self.stroke(f"M{num(CX)},{num(cy - drop * 0.6)} L{num(CX)},{num(cy)} "
                    f"M{num(CX - half)},{num(cy)} Q{num(CX - half / 2)},{num(cy + drop)} {num(CX)},{num(cy)} "
                    f"Q{num(CX + half / 2)},{num(cy + drop)} {num(CX + half)},{num(cy)}", color, width)

    def svg(self):
        return document(self.defs, self.body)


def pair(make, dx, *args, **kwargs):
    """The same shape left and right of the middle."""
    return [make(CX - dx, *args, **kwargs), make(CX + dx, *args, **kwargs)]


def ears(pts, radius=8):
    """A pointed ear on the left from its points, with its mirror image on the right."""
    return [poly(pts, radius), poly(mirror(pts), radius)]


# ---------------------------------------------------------------- the animals

def owl():
    p = Picture()
    p.backdrop("#8A63C9")
    brown, cream = "#8C6239", "#F4E6C8"
    tufts = ears([(44, 118), (54, 40), (110, 80)], 10)
    p.solid(tufts + [ellipse(CX, 146, 88, 80)], brown)
    p.stroke("M100,200 Q108,210 116,200 M140,200 Q148,210 156,200 M120,214 Q128,222 136,214",
             lighten(brown, 0.35), 4)
    p.solid(pair(circle, 38, 134, 38), cream, depth=3, edge=0.15)
    p.flat(pair(circle, 38, 134, 25), "#F5B63D")
    p.eyes(38, 134, 15)
    p.solid([poly([(114, 150), (142, 150), (128, 178)], 6)], "#E8A33D", depth=3)
    return p.svg()


def fox():
    p = Picture()
    p.backdrop("#3B82D9")
    orange, cream, dark = "#EE7A2E", "#FFF4E6", "#4A2A20"
    left_ear = [(44, 124), (56, 30), (118, 76)]
    p.solid(ears(left_ear, 10), orange)
    p.flat(ears([(66, 100), (64, 56), (100, 80)], 6), dark, opacity=0.75)
    head = ("M128,64 C174,64 206,90 216,136 Q190,160 172,182 Q152,214 128,214 Q104,214 84,182 "
            "Q66,160 40,136 C50,90 82,64 128,64 Z")
    p.solid([path(head)], orange)
    cheeks = ("M40,136 C66,154 94,150 112,162 Q128,172 144,162 C162,150 190,154 216,136 Q190,160 172,182 "
              "Q152,214 128,214 Q104,214 84,182 Q66,160 40,136 Z")
    p.solid([path(cheeks)], cream, depth=0)
    p.eyes(34, 128, 12)
    p.solid([poly([(112, 184), (144, 184), (128, 202)], 7)], INK, depth=0)
    p.stroke("M116,210 Q128,216 140,210", darken(cream, 0.35), 4)
    return p.svg()


def cat():
    p = Picture()
    p.backdrop("#E8A33D")
    grey, stripe, muzzle = "#9AA4B5", "#6C768A", "#F7F8FB"
    p.solid(ears([(46, 124), (56, 38), (112, 76)], 10) + [ellipse(CX, 146, 88, 74)], grey)
    p.flat(ears([(64, 104), (66, 64), (98, 84)], 6), PINK, opacity=0.9)
    p.flat([poly([(112, 74), (120, 74), (116, 98)], 3), poly([(124, 72), (132, 72), (128, 104)], 3),
            poly([(136, 74), (144, 74), (140, 98)], 3)], stripe)
    p.flat([poly([(40, 130), (42, 142), (70, 138)], 3), poly(mirror([(40, 130), (42, 142), (70, 138)]), 3)],
           stripe)
    for x in (CX - 34, CX + 34):
        p.body.append(el("ellipse", cx=x, cy=136, rx=15, ry=16, fill="#9BD44A"))
        p.body.append(el("ellipse", cx=x, cy=136, rx=5, ry=12, fill=INK))
        p.body.append(el("circle", cx=x - 5, cy=129, r=4, fill=WHITE))
    p.solid(pair(circle, 13, 172, 17), muzzle, depth=3, edge=0.15)
    p.solid([poly([(118, 156), (138, 156), (128, 166)], 4)], PINK, depth=0)
    p.stroke("M128,166 L128,174", darken(grey, 0.3), 3)
    whiskers = "M96,166 L56,158 M96,176 L54,180 M160,166 L200,158 M160,176 L202,180"
    p.stroke(whiskers, WHITE, 3, opacity=0.9)
    return p.svg()


def panda():
    p = Picture()
    p.backdrop("#2BB673")
    black, white = "#2A2F3D", "#FAFAFC"
    p.solid(pair(circle, 62, 80, 28), black)
    p.solid([ellipse(CX, 146, 90, 80)], white, edge=0.22)
    p.flat([ellipse(CX - 36, 138, 22, 30, 35), ellipse(CX + 36, 138, 22, 30, -35)], black)
    p.eyes(34, 134, 10, color="#0E1018")
    p.solid([ellipse(CX, 172, 15, 10)], black, depth=0)
    p.smile(184, 14, 9, black, 4)
    p.cheeks(60, 176)
    return p.svg()


def penguin():
    p = Picture()
    p.backdrop("#33C3D6")
    black, white = "#262B3C", "#FAFAFC"
    p.solid([circle(CX, 140, 94), poly([(112, 52), (126, 30), (134, 50)], 4),
             poly([(124, 50), (146, 34), (146, 54)], 4)], black, edge=0.4)
    face = ("M128,100 C108,82 52,86 52,146 C52,192 94,220 128,220 C162,220 204,192 204,146 "
            "C204,86 148,82 128,100 Z")
    p.solid([path(face)], white, depth=0)
    p.eyes(32, 140, 12)
    p.cheeks(56, 172, 14, 9)
    p.solid([poly([(106, 164), (150, 164), (128, 190)], 8)], "#F5A524", depth=4)
    p.stroke("M114,168 L142,168", darken("#F5A524", 0.2), 3)
    return p.svg()


def lion():
    p = Picture()
    p.backdrop("#178F86")
    mane, face, muzzle = "#C8642A", "#F3B94D", "#FFF0D0"
    lobes = []
    for i in range(14):
        a = math.radians(i * 360 / 14 - 90)
        lobes.append(circle(CX + 82 * math.cos(a), 134 + 80 * math.sin(a), 28))
    p.solid([circle(CX, 134, 88)] + lobes, mane)
    p.solid(pair(circle, 48, 86, 18), face, depth=3)
    p.flat(pair(circle, 48, 86, 9), darken(face, 0.25))
    p.solid([ellipse(CX, 144, 68, 64)], face)
    p.solid(pair(circle, 16, 176, 21), muzzle, depth=3, edge=0.15)
    p.eyes(28, 132, 11)
    p.solid([poly([(112, 158), (144, 158), (128, 174)], 6)], "#6B3A2A", depth=0)
    p.stroke("M128,174 L128,184 M116,190 Q128,196 140,190", "#6B3A2A", 4)
    return p.svg()


def tiger():
    p = Picture()
    p.backdrop("#5B6CD9")
    orange, white, black = "#F08A2E", "#FFF8EE", "#2A2A33"
    p.solid(pair(circle, 62, 82, 26), orange)
    p.flat(pair(circle, 62, 84, 13), white)
    p.solid([ellipse(CX, 146, 90, 78)], orange)
    p.flat([ellipse(CX - 34, 112, 15, 8, -10), ellipse(CX + 34, 112, 15, 8, 10)], white, opacity=0.9)
    muzzle = ("M58,172 C68,144 104,152 128,160 C152,152 188,144 198,172 C192,204 160,222 128,222 "
              "C96,222 64,204 58,172 Z")
    p.flat([path(muzzle)], white)
    stripes = [
        [(116, 70), (140, 70), (128, 102)],
        [(94, 76), (108, 72), (106, 96)],
        [(39, 128), (41, 144), (80, 138)],
        [(44, 160), (50, 174), (84, 162)],
    ]
    for pts in stripes:
        p.flat([poly(pts, 3)] + ([poly(mirror(pts), 3)] if pts[0][0] != 116 else []), black)
    p.eyes(34, 134, 11)
    p.solid([poly([(114, 164), (142, 164), (128, 178)], 6)], "#E86A8C", depth=0)
    p.stroke("M128,178 L128,188 M114,192 Q121,198 128,188 Q135,198 142,192", black, 4)
    return p.svg()


def bear():
    p = Picture()
    p.backdrop("#9CCB3B")
    brown, inner, muzzle = "#9A6440", "#D7A77A", "#E9C9A0"
    p.solid(pair(circle, 62, 82, 28), brown)
    p.flat(pair(circle, 62, 84, 15), inner)
    p.solid([ellipse(CX, 146, 88, 78)], brown)
    p.solid([ellipse(CX, 176, 40, 30)], muzzle, depth=3, edge=0.15)
    p.eyes(34, 132, 11)
    p.solid([ellipse(CX, 164, 15, 11)], "#2E2222", depth=0)
    p.body.append(el("ellipse", cx=CX - 4, cy=160, rx=5, ry=3, fill=WHITE, opacity=0.6))
    p.smile(182, 14, 9, "#2E2222", 4)
    return p.svg()


def rabbit():
    p = Picture()
    p.backdrop("#C94FA0")
    white = "#F3F4F8"
    p.solid([ellipse(CX - 32, 74, 21, 56, -10), ellipse(CX + 32, 74, 21, 56, 10)], white, edge=0.2)
    p.flat([ellipse(CX - 32, 78, 10, 40, -10), ellipse(CX + 32, 78, 10, 40, 10)], PINK)
    p.solid([ellipse(CX, 166, 80, 66)], white, edge=0.2)
    p.eyes(28, 158, 11)
    p.cheeks(52, 184, 13, 8, 0.6)
    p.solid([poly([(120, 178), (136, 178), (128, 186)], 4)], PINK, depth=0)
    p.body.append(el("rect", x=121, y=195, width=14, height=13, rx=3, ry=3, fill=WHITE,
                     stroke="#C9CFDB", stroke_width=2.0))
    p.stroke("M128,186 L128,194 M116,194 Q122,198 128,194 Q134,198 140,194", "#8A8FA0", 3)
    return p.svg()


def frog():
    p = Picture()
    p.backdrop("#F5C542")
    green = "#5DBE4A"
    p.solid(pair(circle, 44, 92, 34) + [ellipse(CX, 156, 98, 66)], green)
    p.flat(pair(circle, 44, 92, 24), WHITE)
    p.eyes(40, 94, 13)
    p.flat(pair(circle, 10, 140, 3.5), darken(green, 0.45))
    p.stroke("M74,170 Q128,210 182,170", darken(green, 0.45), 6)
    p.cheeks(68, 166, 14, 9, 0.55)
    return p.svg()


def koala():
    p = Picture()
    p.backdrop("#EF7FA0")
    grey, fluff, nose = "#9BA5B4", "#E6E9EF", "#3A3F4D"
    p.solid(pair(circle, 70, 98, 40), grey)
    p.flat(pair(circle, 68, 102, 25), fluff)
    p.solid([ellipse(CX, 150, 80, 72)], grey)
    p.eyes(38, 140, 10)
    p.solid([ellipse(CX, 164, 19, 27)], nose, depth=0)
    p.body.append(el("ellipse", cx=CX - 6, cy=152, rx=6, ry=9, fill=WHITE, opacity=0.35))
    p.stroke("M116,200 Q128,206 140,200", nose, 4)
    return p.svg()


def dragon():
    p = Picture()
    p.backdrop("#E8743D")
    green, belly, horn, scale = "#3FB58A", "#C4EDCC", "#F4E3B5", "#2E8F6B"
    left_horn = "M90,86 C84,62 72,46 56,36 C66,56 62,74 70,96 Z"
    right_horn = "M166,86 C172,62 184,46 200,36 C190,56 194,74 186,96 Z"
    p.solid([path(left_horn), path(right_horn)], horn, depth=3)
    fin = [(52, 128), (22, 104), (38, 142), (24, 160), (56, 156)]
    p.solid([poly(fin, 5), poly(mirror(fin), 5)], darken(green, 0.12), depth=3)
    p.solid([poly([(114, 72), (128, 46), (142, 72)], 5)], scale, depth=3)
    p.solid([ellipse(CX, 144, 82, 74)], green)
    for cx, cy in ((108, 92), (128, 86), (148, 92), (118, 106), (138, 106)):
        p.flat([path(f"M{cx - 9},{cy} A9,9 0 0 0 {cx + 9},{cy} Z")], scale, opacity=0.8)
    p.solid([ellipse(CX, 182, 52, 34)], belly, depth=3, edge=0.15)
    p.flat(pair(ellipse, 14, 176, 5, 4), darken(green, 0.4))
    for x in (CX - 36, CX + 36):
        p.body.append(el("ellipse", cx=x, cy=136, rx=15, ry=16, fill="#F5C542"))
        p.body.append(el("ellipse", cx=x, cy=136, rx=4.5, ry=12, fill=INK))
        p.body.append(el("circle", cx=x - 5, cy=130, r=3.5, fill=WHITE))
    p.stroke("M106,196 Q128,208 150,196", darken(green, 0.4), 4)
    return p.svg()


# ---------------------------------------------------------------- output

AVATARS = {"Owl": owl, "Fox": fox, "Cat": cat, "Panda": panda, "Penguin": penguin, "Lion": lion,
           "Tiger": tiger, "Bear": bear, "Rabbit": rabbit, "Frog": frog, "Koala": koala, "Dragon": dragon}

def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    target = argv[1] if len(argv) > 1 else os.path.join(here, "..", "resources")
    files = {f"Avatar/{name}.svg": draw() for name, draw in AVATARS.items()}
    write_pictures(target, files)
    print(f"wrote {len(files)} avatars under {os.path.normpath(os.path.join(target, 'Avatar'))}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
