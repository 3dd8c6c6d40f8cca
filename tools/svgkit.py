"""Small builders of the SVG subset the game's picture reader draws, shared by the picture scripts.

Numbers are written with at most two decimals, so every run writes the same bytes.
"""

import math
import os


def num(value):
    """A coordinate with at most two decimals and no trailing zeros."""
    text = f"{value:.2f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def rgb(color):
    color = color.lstrip("#")
    return tuple(int(color[i:i + 2], 16) for i in (0, 2, 4))


def hexcolor(channels):
    return "#" + "".join(f"{max(0, min(255, round(c))):02X}" for c in channels)


def mix(a, b, t):
    """Colour a moved towards colour b by the share t."""
    return hexcolor(x + (y - x) * t for x, y in zip(rgb(a), rgb(b)))


def lighten(color, t):
    return mix(color, "#FFFFFF", t)


def darken(color, t):
    return mix(color, "#000000", t)


def attributes(pairs):
    out = []
    for key, value in pairs.items():
        if value is None:
            continue
        if isinstance(value, float):
            value = num(value)
        out.append(f'{key.rstrip("_").replace("_", "-")}="{value}"')
    return " ".join(out)


def el(tag, **attrs):
    return f"<{tag} {attributes(attrs)}/>"


def group(children, **attrs):
    head = f"<g {attributes(attrs)}>" if attrs else "<g>"
    return "\n".join([head] + [f"  {line}" for child in children for line in child.split("\n")] + ["</g>"])


def stops(pairs):
    """Gradient stops from (offset percent, colour) or (offset percent, colour, opacity)."""
    out = []
    for stop in pairs:
        attrs = {"offset": f"{num(stop[0])}%", "stop_color": stop[1]}
        if len(stop) > 2:
            attrs["stop_opacity"] = float(stop[2])
        out.append("  " + el("stop", **attrs))
    return out


def linear(ident, pairs, x1=0, y1=0, x2=0, y2=100):
    head = (f'<linearGradient id="{ident}" x1="{num(x1)}%" y1="{num(y1)}%" '
            f'x2="{num(x2)}%" y2="{num(y2)}%">')
    return "\n".join([head] + stops(pairs) + ["</linearGradient>"])


def radial(ident, pairs, cx=50, cy=50, r=50):
    head = f'<radialGradient id="{ident}" cx="{num(cx)}%" cy="{num(cy)}%" r="{num(r)}%">'
    return "\n".join([head] + stops(pairs) + ["</radialGradient>"])


def rounded_polygon(pts, radius):
    """A closed path through the polygon's corners, each rounded by a quadratic curve."""
    n = len(pts)
    parts = []
    for i in range(n):
        px, py = pts[i - 1]
        vx, vy = pts[i]
        nx, ny = pts[(i + 1) % n]
        lp = math.hypot(px - vx, py - vy)
        ln = math.hypot(nx - vx, ny - vy)
        cut = min(radius, lp / 2, ln / 2)
        ax, ay = vx + (px - vx) / lp * cut, vy + (py - vy) / lp * cut
        bx, by = vx + (nx - vx) / ln * cut, vy + (ny - vy) / ln * cut
        parts.append(("M" if i == 0 else "L") + f"{num(ax)},{num(ay)}")
        parts.append(f"Q{num(vx)},{num(vy)} {num(bx)},{num(by)}")
    return " ".join(parts) + " Z"


def star_points(cx, cy, outer, inner, count=5, turn=-90.0):
    pts = []
    for i in range(count * 2):
        radius = outer if i % 2 == 0 else inner
        angle = math.radians(turn + i * 180.0 / count)
        pts.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return pts


# What the picture reader cannot draw; a picture using any of it is refused.
FORBIDDEN = ("<text", "<filter", "<mask", "<pattern", "<style", "class=", "<image", "<use", "href")


def write_pictures(target, files):
    """Writes `files` (path under `target` -> text), refusing an SVG the picture reader cannot draw."""
    for path, text in files.items():
        if path.endswith(".svg"):
            for word in FORBIDDEN:
                assert word not in text, f"{path} uses {word}, which the picture reader cannot draw"
    for path, text in sorted(files.items()):
        full = os.path.join(target, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8", newline="\n") as out:
            out.write(text)
