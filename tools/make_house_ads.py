#!/usr/bin/env python3
"""Draws the game's own advertisements as SVG files under resources/Ads/.

Two shapes, each in English and Turkish with the same file names and the same drawing (only the
words change):
- Ads/BannerAds/<lang>/*.svg, 1080 x 160: the strip at the bottom of the play screen. One short
  line of big text between a round badge and a "PLAY" pill, readable at a glance at 160 px.
- Ads/InterstitialAds/<lang>/*.svg, 900 x 1500: the portrait card shown between games. The name
  in letter plates, a large picture, a headline, one line of detail and a "PLAY NOW" pill.

Each advertisement promotes one thing the game really has (the word bot, the styles, lives for
invitations, the avatars, gold). The pictures reuse the game's own art: the white icons of
make_icons.py, the coloured coin and heart, the avatars of make_avatars.py, and a small letter
column like the one on the play screen.

The game's SVG reader has no text support, so every letter is a DejaVu Sans Bold glyph outline
(the font code of glyphkit.py); only paths, rectangles, circles, ellipses, groups
with transforms, opacity and gradients in percentages are used. Every run writes the same bytes
for the same font files, so the committed pictures can be checked against this script.

Needs: python3-fonttools fonts-dejavu-core.
Usage: tools/make_house_ads.py [resources folder]
"""

import math
import os
import re
import sys

from svgkit import num, lighten, darken, mix, el, group, linear, radial, rounded_polygon, write_pictures
from scenekit import BG, BG_TOP, INK, SOFT, WHITE, GREEN, BLUE, AMBER, RED, GOLD
import make_avatars
import make_icons
from glyphkit import BOLD, PLATE_COLORS, Lcg

LANGUAGES = ("en", "tr")
BANNER_W, BANNER_H = 1080, 160
CARD_W, CARD_H = 900, 1500
VIOLET = "#8A63C9"  # the owl's backdrop: the avatars' own colour

PLAY = {"en": "PLAY", "tr": "OYNA"}
PLAY_NOW = {"en": "PLAY NOW", "tr": "HEMEN OYNA"}

# Words in [brackets] are drawn in the advertisement's own colour.
ADS = [
    {
        "name": "01-WordBot", "color": BLUE,
        "banner": {"en": "Challenge the [WordBot]", "tr": "[KelimeBot]’a meydan oku"},
        "headline": {"en": "Challenge the [WordBot]", "tr": "[KelimeBot]’a meydan oku"},
        "detail": {"en": "Ten words, three and a half minutes. Who finds them first?",
                   "tr": "On kelime, üç buçuk dakika. Önce kim bulacak?"},
    },
    {
        "name": "02-ProStyle", "color": AMBER,
        "banner": {"en": "Fast fingers? Go [Pro]", "tr": "Hızlı mısın? [Pro] ol"},
        "headline": {"en": "Play [Pro] style", "tr": "[Pro] tarzda oyna"},
        "detail": {"en": "Five styles from Practice to Pro. How far can you climb?",
                   "tr": "Alıştırma’dan Pro’ya beş tarz. Ne kadar yükselebilirsin?"},
    },
    {
        "name": "03-InviteFriends", "color": RED,
        "banner": {"en": "Invite friends: [+10 lives]", "tr": "Arkadaş çağır: [+10 can]"},
        "headline": {"en": "Invite friends, earn [10 lives]", "tr": "Arkadaşını çağır, [10 can] kazan"},
        "detail": {"en": "Bring your friends to the game and get lives as a thank-you.",
                   "tr": "Arkadaşlarını oyuna davet et, teşekkür olarak can kazan."},
    },
    {
        "name": "04-Avatars", "color": VIOLET,
        "banner": {"en": "Collect all [12 avatars]", "tr": "Tüm [12 avatarı] topla"},
        "headline": {"en": "Collect all [12 avatars]", "tr": "[12 avatarın] hepsini topla"},
        "detail": {"en": "Win gold, unlock new faces. The Dragon is waiting for you!",
                   "tr": "Altın kazan, yeni yüzlerin kilidini aç. Ejderha seni bekliyor!"},
    },
    {
        "name": "05-FreeGold", "color": GOLD,
        "banner": {"en": "Free [gold] for a video", "tr": "İzle, bedava [altın] kazan"},
        "headline": {"en": "Watch a video, get free [gold]", "tr": "Video izle, bedava [altın] kazan"},
        "detail": {"en": "Earn gold with every win and turn 300 gold into a life.",
                   "tr": "Her galibiyette altın kazan, 300 altını bir cana çevir."},
    },
]


# ---------------------------------------------------------------- a picture under construction

class Picture:
    """Gradients and shapes of one advertisement; gradient ids are numbered in drawing order."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.defs = []
        self.body = []
        self.count = 0

    def ident(self, stem):
        self.count += 1
        return f"{stem}{self.count}"

    def linear(self, pairs, **direction):
        ident = self.ident("g")
        self.defs.append(linear(ident, pairs, **direction))
        return f"url(#{ident})"

    def radial(self, pairs, **where):
        ident = self.ident("g")
        self.defs.append(radial(ident, pairs, **where))
        return f"url(#{ident})"

    def add(self, *elements):
        self.body += elements

    def embed(self, document, x, y, size, own_size):
        """Another generator's whole picture (`own_size` square) drawn `size` wide at (x, y)."""
        prefix = self.ident("e")
        start = document.index(">", document.index("<svg")) + 1
        inner = document[start:document.rindex("</svg>")]
        found = re.search(r"<defs>(.*?)</defs>", inner, re.S)
        defs = ""
        if found:
            defs, inner = found.group(1), inner[:found.start()] + inner[found.end():]

        def rename(text):
            text = re.sub(r'id="([^"]+)"', lambda m: f'id="{prefix}{m.group(1)}"', text)
            return re.sub(r"url\(#([^)]+)\)", lambda m: f"url(#{prefix}{m.group(1)})", text)

        self.defs += [line.strip() for line in rename(defs).split("\n") if line.strip()]
        lines = [line.strip() for line in rename(inner).split("\n") if line.strip()]
        self.add(group(lines, transform=f"translate({num(x)} {num(y)}) scale({num(size / own_size)})"))

    def document(self):
        lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.width}" height="{self.height}" '
                 f'viewBox="0 0 {self.width} {self.height}">']
        if self.defs:
            lines.append("  <defs>")
            lines += [f"    {line}" for d in self.defs for line in d.split("\n")]
            lines.append("  </defs>")
        lines += [f"  {line}" for b in self.body for line in b.split("\n")]
        lines.append("</svg>")
        return "\n".join(lines) + "\n"


# ---------------------------------------------------------------- text

def words(markup, color, accent):
    """(word, colour) pairs of a text whose [bracketed] words take the accent colour."""
    out = []
    lit = False
    for word in markup.split(" "):
        opens, closes = word.startswith("["), "]" in word
        lit = lit or opens
        out.append((word.replace("[", "").replace("]", ""), accent if lit else color))
        lit = lit and not closes
    return out


def line_width(line, size):
    return BOLD.width(" ".join(w for w, _ in line), size)


def wrap(pairs, size, width):
    """Lines of (word, colour) pairs no wider than `width`; two lines are broken where they come out
    most even without parting words of one colour, so that a short last word is not left alone."""
    if line_width(pairs, size) <= width:
        return [pairs]
    splits = [(pairs[k - 1][1] == pairs[k][1] != pairs[0][1],
               max(line_width(pairs[:k], size), line_width(pairs[k:], size)), k) for k in range(1, len(pairs))]
    _, widest, k = min(splits)
    if widest <= width:
        return [pairs[:k], pairs[k:]]
    lines = [[]]
    for pair in pairs:
        if lines[-1] and line_width(lines[-1] + [pair], size) > width:
            lines.append([])
        lines[-1].append(pair)
    return lines


def text_line(line, x, baseline, size, anchor="start", shadow=0.0):
    """One line of coloured words as glyph outlines, with an optional soft drop shadow below."""
    if anchor == "middle":
        x -= line_width(line, size) / 2
    paths = []
    shade = []
    space = BOLD.width(" ", size)
    for word, color in line:
        d = BOLD.outline(word, x, baseline, size)
        paths.append(el("path", d=d, fill=color))
        if shadow:
            shade.append(el("path", d=d, fill="#000000"))
        x += BOLD.width(word, size) + space
    out = []
    if shadow:
        out.append(group(shade, transform=f"translate(0 {num(size * shadow)})", opacity=0.35))
    return out + paths


# ---------------------------------------------------------------- shared pieces

def pill(pic, x, y, w, h, label, size):
    """The call to action: a green rounded button with a white label and a play arrow."""
    r = h / 2
    pic.add(el("rect", x=float(x), y=float(y + h * 0.08), width=float(w), height=float(h), rx=float(r),
               ry=float(r), fill=darken(GREEN, 0.45)))
    pic.add(el("rect", x=float(x), y=float(y), width=float(w), height=float(h), rx=float(r), ry=float(r),
               fill=pic.linear([(0, lighten(GREEN, 0.22)), (100, darken(GREEN, 0.12))])))
    pic.add(el("rect", x=float(x + r * 0.5), y=float(y + h * 0.1), width=float(w - r), height=float(h * 0.34),
               rx=float(h * 0.17), ry=float(h * 0.17), fill=WHITE, opacity=0.16))
    # The label and its arrow keep clear of the round ends.
    room = w - h * 0.5
    size = min(size, size * room / (BOLD.width(label, size) + size * 0.96))
    arrow = size * 0.62
    gap = size * 0.34
    text_w = BOLD.width(label, size)
    left = x + (w - text_w - gap - arrow) / 2
    baseline = y + h / 2 + size * 0.36
    pic.add(*text_line([(label, WHITE)], left, baseline, size, shadow=0.06))
    ax, ay = left + text_w + gap, y + h / 2
    pic.add(el("path", d=rounded_polygon([(ax, ay - arrow * 0.58), (ax + arrow, ay), (ax, ay + arrow * 0.58)],
                                         arrow * 0.14), fill=WHITE))


def badge(pic, cx, cy, r, color):
    """A round coloured disc with depth, on which an icon sits."""
    pic.add(el("circle", cx=float(cx), cy=float(cy + r * 0.07), r=float(r), fill=darken(color, 0.5)))
    pic.add(el("circle", cx=float(cx), cy=float(cy), r=float(r),
               fill=pic.radial([(0, lighten(color, 0.3)), (75, color), (100, darken(color, 0.15))],
                               cx=40, cy=30, r=75)))
    pic.add(el("ellipse", cx=float(cx - r * 0.25), cy=float(cy - r * 0.5), rx=float(r * 0.45),
               ry=float(r * 0.2), fill=WHITE, opacity=0.18, transform=f"rotate(-20 {num(cx - r * 0.25)} "
               f"{num(cy - r * 0.5)})"))


def white_icon(pic, draw, cx, cy, size):
    """One of the game's white interface icons (drawn on 128), centred at (cx, cy)."""
    k = size / make_icons.SIZE
    shadow = group(draw(), transform=f"translate({num(cx - size / 2)} {num(cy - size / 2 + size * 0.04)}) "
                                     f"scale({num(k)})", opacity=0.25)
    pic.add(shadow.replace('"#FFFFFF"', '"#000000"'))
    pic.add(group(draw(), transform=f"translate({num(cx - size / 2)} {num(cy - size / 2)}) scale({num(k)})"))


def avatar(pic, name, cx, cy, size):
    pic.embed(make_avatars.AVATARS[name](), cx - size / 2, cy - size / 2, size, make_avatars.SIZE)


def coloured_icon(pic, draw, cx, cy, size, own=128):
    pic.embed(draw(), cx - size / 2, cy - size / 2, size, own)


def plate(pic, x, y, w, h, fill, letter=None, ink=INK, turn=0.0, opacity=None, shine=True):
    """One letter plate of the column: a rounded tile with a darker lower edge and its letter."""
    parts = [
        el("rect", x=float(x), y=float(y + h * 0.08), width=float(w), height=float(h), rx=float(w * 0.18),
           ry=float(w * 0.18), fill=darken(fill, 0.35)),
        el("rect", x=float(x), y=float(y), width=float(w), height=float(h), rx=float(w * 0.18),
           ry=float(w * 0.18), fill=fill),
    ]
    if shine:
        parts.append(el("rect", x=float(x + w * 0.12), y=float(y + h * 0.08), width=float(w * 0.76),
                        height=float(h * 0.2), rx=float(h * 0.1), ry=float(h * 0.1), fill=WHITE, opacity=0.3))
    if letter:
        size = h * 0.62
        parts.append(el("path", d=BOLD.outline(letter, x + (w - BOLD.width(letter, size)) / 2,
                                               y + h / 2 + size * 0.36, size), fill=ink))
    attrs = {}
    if turn:
        attrs["transform"] = f"rotate({num(turn)} {num(x + w / 2)} {num(y + h / 2)})"
    if opacity is not None:
        attrs["opacity"] = float(opacity)
    pic.add(group(parts, **attrs))


def column(pic, cx, top, radius, rings, ring_h, lang, word="", word_ring=None, turn=0.0, seed=3, around=30,
           letters=True):
    """The game's upright letter column seen from the front: rings of plates, the far ones narrower
    and dimmer; `word` sits level on `word_ring` in blue plates facing the player."""
    alphabet = "ABCDEFGHIKLMNOPRSTUYZ" if lang == "en" else "ABCÇDEGĞHIİKLMNOÖPRSŞTUÜYZ"
    rng = Lcg(seed)
    step = 360.0 / around
    order = []
    for r in range(rings):
        for i in range(around):
            letter = alphabet[rng.next(len(alphabet))]
            colour = PLATE_COLORS[rng.next(5)]
            a = math.radians((i + r / 2.0) * step + turn)
            a = (a + math.pi) % (2 * math.pi) - math.pi
            if math.cos(a) < 0.15:
                continue
            order.append((math.cos(a), r, i, a, letter, colour))
    if word_ring is not None:
        # The word's plates are the ones nearest the front of its ring, left to right.
        front = sorted((abs(a), a, i) for d, r, i, a, _, _ in order if r == word_ring)[:len(word)]
        chosen = [i for _, _, i in sorted(front, key=lambda t: t[1])]
        word_at = dict(zip(chosen, word))
    order.sort()
    # The column's body shows dark between the plates, darkest at its sides.
    body_h = rings * ring_h
    # Caps above and below make it read as an upright cylinder.
    cap = radius * 0.16
    side = pic.linear([(0, "#05070C"), (50, "#2A3247"), (100, "#05070C")], x2=100, y2=0)
    pic.add(el("ellipse", cx=float(cx), cy=float(top + body_h - ring_h * 0.1), rx=float(radius), ry=float(cap),
               fill=side))
    pic.add(el("rect", x=float(cx - radius), y=float(top - ring_h * 0.1), width=float(2 * radius),
               height=float(body_h), fill=side))
    pic.add(el("ellipse", cx=float(cx), cy=float(top - ring_h * 0.1), rx=float(radius), ry=float(cap),
               fill=pic.linear([(0, "#4A5570"), (100, "#1E2433")])))
    chord = 2 * math.pi * radius / around
    for depth, r, i, a, letter, colour in order:
        x = cx + radius * math.sin(a)
        w = chord * depth - ring_h * 0.1
        y = top + (rings - 1 - r) * ring_h
        ink = INK
        if word_ring is not None and r == word_ring and i in word_at:
            letter, colour, ink = word_at[i], BLUE, WHITE
        h = ring_h * 0.86
        parts = [el("rect", x=float(x - w / 2), y=float(y), width=float(w), height=float(h),
                    rx=float(min(w, h) * 0.2), ry=float(min(w, h) * 0.2), fill=colour)]
        if letters:
            size = h * 0.62
            parts.append(group([el("path", d=BOLD.outline(letter, -BOLD.width(letter, size) / 2, size * 0.36,
                                                             size), fill=ink)],
                               transform=f"translate({num(x)} {num(y + h / 2)}) scale({num(depth)} 1)"))
        pic.add(group(parts, opacity=round(0.45 + 0.55 * depth, 2)))


# ---------------------------------------------------------------- the banner strip

def banner_icon(pic, name, cx, cy, r, color):
    if name == "01-WordBot":
        badge(pic, cx, cy, r, color)
        white_icon(pic, make_icons.bot, cx, cy, r * 1.3)
    elif name == "02-ProStyle":
        badge(pic, cx, cy, r, color)
        white_icon(pic, make_icons.trophy, cx, cy + r * 0.04, r * 1.25)
    elif name == "03-InviteFriends":
        badge(pic, cx, cy, r, GREEN)
        white_icon(pic, make_icons.friends, cx, cy + r * 0.06, r * 1.3)
        coloured_icon(pic, make_icons.heart, cx + r * 0.78, cy + r * 0.62, r * 0.8)
    elif name == "04-Avatars":
        avatar(pic, "Fox", cx, cy, r * 2.1)
    elif name == "05-FreeGold":
        coloured_icon(pic, make_icons.coin_glow, cx, cy, r * 2.6, 256)
        coloured_icon(pic, make_icons.coin, cx, cy, r * 2.0)


def banner(ad, lang):
    pic = Picture(BANNER_W, BANNER_H)
    color = ad["color"]
    pic.add(el("rect", x=0.0, y=0.0, width=float(BANNER_W), height=float(BANNER_H),
               fill=pic.linear([(0, mix(BG, color, 0.38)), (45, mix(BG, color, 0.12)), (100, BG)], x2=100, y2=0)))
    pic.add(el("rect", x=0.0, y=0.0, width=float(BANNER_W), height=float(BANNER_H),
               fill=pic.linear([(0, WHITE, 0.1), (50, WHITE, 0.0), (100, "#000000", 0.25)])))
    # A few loose plates behind the button, as on the board.
    for i, (x, y, s, t) in enumerate([(760, -18, 70, 14), (1010, 96, 84, -12), (935, -30, 60, 28),
                                      (690, 112, 56, -20)]):
        plate(pic, x, y, s, s, PLATE_COLORS[i % 5], turn=t, opacity=0.08, shine=False)
    pic.add(el("rect", x=0.0, y=0.0, width=float(BANNER_W), height=4.0, fill=color))
    banner_icon(pic, ad["name"], 92, 80, 58, color)

    left, right = 172, 832
    line = words(ad["banner"][lang], WHITE, lighten(color, 0.35))
    size = min(58.0, (right - left) / line_width(line, 58) * 58)
    assert size >= 46, f"{ad['name']} ({lang}): the banner line is too long ({size:.1f} px)"
    pic.add(*text_line(line, left, BANNER_H / 2 + size * 0.36, size, shadow=0.06))
    pill(pic, 852, 34, 200, 92, PLAY[lang], 42)
    return pic.document()


# ---------------------------------------------------------------- the interstitial card

def wordmark(pic, cy):
    """The game's name in tilted letter plates."""
    name = "LETTRIX"
    w, gap = 92, 12
    x = (CARD_W - len(name) * w - (len(name) - 1) * gap) / 2
    for i, letter in enumerate(name):
        plate(pic, x + i * (w + gap), cy - w / 2 + (6 if i % 2 else -6), w, w, PLATE_COLORS[(i * 3) % 7],
              letter, turn=-5 if i % 2 else 4)


def rays(pic, cx, cy, count=18, length=760):
    wedges = []
    for i in range(count):
        a0 = math.radians(i * 360 / count)
        a1 = math.radians(i * 360 / count + 360 / count / 2)
        wedges.append(el("path", d=f"M{num(cx)},{num(cy)} L{num(cx + length * math.cos(a0))},"
                                   f"{num(cy + length * math.sin(a0))} L{num(cx + length * math.cos(a1))},"
                                   f"{num(cy + length * math.sin(a1))} Z", fill=WHITE))
    pic.add(group(wedges, opacity=0.045))


def hero(pic, ad, lang, cx, cy):
    name, color = ad["name"], ad["color"]
    if name == "01-WordBot":
        column(pic, cx, cy - 330, 300, 4, 56, lang, "WORD" if lang == "en" else "KELİME", 1, seed=11,
               around=28)
        avatar(pic, "Fox", cx - 195, cy + 90, 350)
        badge(pic, cx + 195, cy + 90, 162, color)
        white_icon(pic, make_icons.bot, cx + 195, cy + 90, 220)
        badge(pic, cx, cy + 90, 72, AMBER)
        pic.add(*text_line([("VS", INK)], cx, cy + 90 + 56 * 0.36, 56, anchor="middle"))
    elif name == "02-ProStyle":
        column(pic, cx, cy - 300, 290, 9, 64, lang, "PRO", 4, turn=5.0, seed=5, around=26)
        badge(pic, cx + 250, cy + 230, 100, color)
        white_icon(pic, make_icons.trophy, cx + 250, cy + 234, 130)
    elif name == "03-InviteFriends":
        for avatar_name, dx, dy, s in (("Cat", -270, -150, 150), ("Panda", 270, -170, 150),
                                       ("Rabbit", -280, 190, 140), ("Penguin", 265, 180, 140)):
            avatar(pic, avatar_name, cx + dx, cy + dy, s)
        badge(pic, cx, cy - 20, 170, GREEN)
        white_icon(pic, make_icons.friends, cx, cy - 6, 230)
        coloured_icon(pic, make_icons.heart, cx + 120, cy + 150, 190)
        pic.add(*text_line([("+10", WHITE)], cx + 120, cy + 150 + 50 * 0.36 - 4, 50, anchor="middle", shadow=0.06))
    elif name == "04-Avatars":
        names = list(make_avatars.AVATARS)
        size, gap = 172, 18
        x0 = cx - (4 * size + 3 * gap) / 2
        y0 = cy - 30 - (3 * size + 2 * gap) / 2
        for k, avatar_name in enumerate(names):
            x = x0 + (k % 4) * (size + gap) + size / 2
            y = y0 + (k // 4) * (size + gap) + size / 2
            avatar(pic, avatar_name, x, y, size)
        # The dragon is the dearest: a lock shows it still waits.
        x = x0 + 3 * (size + gap) + size * 0.86
        y = y0 + 2 * (size + gap) + size * 0.86
        badge(pic, x, y, 40, AMBER)
        white_icon(pic, make_icons.lock, x, y, 54)
    elif name == "05-FreeGold":
        coloured_icon(pic, make_icons.coin_glow, cx, cy, 640, 256)
        for dx, dy, s in ((-270, 150, 130), (-215, -205, 100), (235, -215, 112)):
            coloured_icon(pic, make_icons.coin, cx + dx, cy + dy, s)
        coloured_icon(pic, make_icons.coin, cx, cy - 10, 380)
        badge(pic, cx + 190, cy + 180, 86, BLUE)
        white_icon(pic, make_icons.watch_ad, cx + 190, cy + 180, 116)


def card(ad, lang):
    pic = Picture(CARD_W, CARD_H)
    color = ad["color"]
    pic.add(el("rect", x=0.0, y=0.0, width=float(CARD_W), height=float(CARD_H),
               fill=pic.linear([(0, mix(BG_TOP, color, 0.3)), (55, mix(BG, color, 0.08)), (100, BG)])))
    hero_y = 640
    rays(pic, CARD_W / 2, hero_y)
    pic.add(el("circle", cx=CARD_W / 2, cy=float(hero_y), r=420.0,
               fill=pic.radial([(0, lighten(color, 0.2), 0.45), (60, color, 0.12), (100, color, 0.0)])))
    wordmark(pic, 130)
    hero(pic, ad, lang, CARD_W / 2, hero_y)

    # The headline takes at most two lines; a long one is set a little smaller.
    size, width = 78.0, 800
    headline = words(ad["headline"][lang], WHITE, lighten(color, 0.35))
    while len(wrap(headline, size, width)) > 2:
        size -= 2
    assert size >= 64, f"{ad['name']} ({lang}): the headline is too long"
    lines = wrap(headline, size, width)
    top = 1050 if len(lines) == 2 else 1090
    for k, line in enumerate(lines):
        pic.add(*text_line(line, CARD_W / 2, top + k * size * 1.15, size, anchor="middle", shadow=0.05))

    small = 38.0
    detail = wrap(words(ad["detail"][lang], SOFT, SOFT), small, 760)
    assert len(detail) <= 2, f"{ad['name']} ({lang}): the detail takes {len(detail)} lines"
    for k, line in enumerate(detail):
        pic.add(*text_line(line, CARD_W / 2, 1215 + k * small * 1.3, small, anchor="middle"))

    pill(pic, 170, 1320, 560, 124, PLAY_NOW[lang], 54)
    return pic.document()


# ---------------------------------------------------------------- output

def pictures():
    """Every file to write: path relative to the resources folder and its text."""
    files = {}
    for lang in LANGUAGES:
        for ad in ADS:
            files[f"Ads/BannerAds/{lang}/{ad['name']}.svg"] = banner(ad, lang)
            files[f"Ads/InterstitialAds/{lang}/{ad['name']}.svg"] = card(ad, lang)
    return files


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    target = argv[1] if len(argv) > 1 else os.path.join(here, "..", "resources")
    files = pictures()
    write_pictures(target, files)
    print(f"wrote {len(files)} advertisements under {os.path.normpath(os.path.join(target, 'Ads'))}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
