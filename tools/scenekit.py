"""The game's visual language for scene assets, as small builders of the scene JSON format.

Every menu screen is written as a Python module under tools/scenes/ with the builders below, so that
all screens share one palette, one type scale, one spacing and the same buttons and panels; the
module's build() returns the asset document and tools/make_scenes.py writes it. See
resources/scenes/README.md for the format itself.

Layout rules: the canvas is 1080 wide in portrait. Screens put their content in `column()`, which
keeps it 1080 wide and at least MIN_HEIGHT tall and scales it down in a landscape window, so a
screen must fit in 1080 x MIN_HEIGHT: anchor groups to the top, the middle or the bottom, never
spread them by a fixed total height. Anything tappable is at least TOUCH units on its short side
(48 dp on a phone).
"""

import json

# ---------------------------------------------------------------- palette

BG = "#141926"          # screen background
BG_TOP = "#232B3D"      # top of the screen's shade
RAISED = "#2A3247"      # cards on the dark background
RAISED_EDGE = "#3A4560"
PANEL = "#F4F6FA"       # light panels
PANEL_EDGE = "#DDE3EE"
INK = "#1E2433"         # text on light panels and on coloured buttons
MUTED = "#5C6780"       # secondary text on light panels
SOFT = "#AEB8CC"        # secondary text on the dark background
WHITE = "#FFFFFF"
GREEN = "#2BB673"       # brand green: positive actions, success
BLUE = "#25AAE1"        # brand blue: navigation, information
AMBER = "#E8A33D"       # the third tile colour: highlights
RED = "#E0474C"         # danger, failure
GOLD = "#F5C542"
GREY = "#C8CED8"        # neutral buttons
DIM = "#0B0F1AB3"       # the veil behind popups

# ---------------------------------------------------------------- type scale and spacing

TITLE = 76
HEADING = 60
BODY = 46
LABEL = 42
CAPTION = 34
SMALL = 28

MARGIN = 48     # from the screen's edges
GAP = 24        # between neighbours
TOUCH = 132     # least size of anything tappable
BAR = 170       # height of the top bar
MIN_HEIGHT = 1600


# ---------------------------------------------------------------- rectangles

def fill(left=0, bottom=0, right=0, top=0):
    """Stretches over the parent, inset by the given margins."""
    return {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [left, bottom], "offsetMax": [-right, -top]}


def box(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=None):
    """A fixed size at one anchor point; the pivot defaults to the anchor."""
    return {"anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": list(pivot or anchor),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def band(top=0, height=100, left=0, right=0, pivot_y=1):
    """A full-width strip `height` tall whose top edge is `top` below the parent's top."""
    return {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, pivot_y],
            "anchoredPosition": [(left - right) / 2, -top], "sizeDelta": [-(left + right), height]}


def bottom_band(bottom=0, height=100, left=0, right=0):
    """A full-width strip `height` tall whose bottom edge is `bottom` above the parent's bottom."""
    return {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
            "anchoredPosition": [(left - right) / 2, bottom], "sizeDelta": [-(left + right), height]}


def span(x0, x1, top, height):
    """Horizontal fractions x0..x1 of the parent, `height` tall, its top `top` below the parent's top."""
    return {"anchorMin": [x0, 1], "anchorMax": [x1, 1], "pivot": [0.5, 1],
            "anchoredPosition": [0, -top], "sizeDelta": [0, height]}


# ---------------------------------------------------------------- components

def image(sprite=None, color=None, sliced=None, raycast=None, preserve=None):
    c = {"type": "Image"}
    if sprite:
        c["sprite"] = sprite
    if color:
        c["color"] = color
    if raycast is not None:
        c["raycastTarget"] = raycast
    if sliced is not None:
        c["imageType"] = "Sliced"
        c["border"] = [sliced] * 4
    if preserve:
        c["preserveAspect"] = True
    return c


def text(value, size=BODY, color=INK, align="MiddleCenter", bold=False, fit=True, fit_min=None,
         wrap=None, spacing=None):
    c = {"type": "Text", "text": value, "fontSize": size, "color": color, "alignment": align,
         "raycastTarget": False}
    if bold:
        c["bold"] = True
    if fit:
        c["bestFit"] = True
        c["bestFitMinSize"] = fit_min or max(18, size // 2)
    if wrap is not None:
        c["wrap"] = wrap
    if spacing is not None:
        c["lineSpacing"] = spacing
    return c


def clicks(handler, arg=None, interactable=None):
    c = {"type": "Button", "onClick": handler if arg is None else {"handler": handler, "arg": arg}}
    if interactable is not None:
        c["interactable"] = interactable
    return c


def group(alpha=1, interactable=None, blocks=None):
    c = {"type": "CanvasGroup", "alpha": alpha}
    if interactable is not None:
        c["interactable"] = interactable
    if blocks is not None:
        c["blocksRaycasts"] = blocks
    return c


# ---------------------------------------------------------------- objects

def node(name, rect=None, components=(), children=(), active=True):
    o = {"name": name}
    if not active:
        o["active"] = False
    if rect is not None:
        o["rect"] = rect
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def label(name, rect, value, size=BODY, color=INK, align="MiddleCenter", bold=False, **kw):
    """A text object."""
    return node(name, rect, [text(value, size, color, align, bold, **kw)])


def icon(name, rect, sprite, color=WHITE):
    """A picture that keeps its proportions and lets taps through."""
    return node(name, rect, [image(sprite, color, raycast=False, preserve=True)])


def button(name, rect, handler, value="", label_name=None, color=GREEN, text_color=INK, size=LABEL,
           icon_sprite=None, icon_color=INK, arg=None, interactable=None, children=(), active=True):
    """A raised rounded button with a centred label (and an optional icon at its left)."""
    kids = []
    text_rect = fill(24, 8, 24, 0)
    if icon_sprite:
        kids.append(icon("Icon", {"anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5],
                                  "anchoredPosition": [28, 4], "sizeDelta": [76, 76]}, icon_sprite, icon_color))
        text_rect = fill(112, 8, 24, 0)
    if label_name is not None:
        kids.append(label(label_name, text_rect, value, size, text_color, bold=True))
    kids.extend(children)
    return node(name, rect, [image("UI/Button", color, sliced=30), clicks(handler, arg, interactable)], kids, active)


def icon_button(name, rect, handler, sprite, color=BLUE, icon_color=INK, arg=None, children=(), active=True):
    """A square raised button holding one icon."""
    kids = [icon("Icon", fill(26, 30, 26, 22), sprite, icon_color)] + list(children)
    return node(name, rect, [image("UI/Button", color, sliced=30), clicks(handler, arg)], kids, active)


def panel(name, rect, children=(), color=PANEL, components=(), active=True):
    """A light rounded panel."""
    return node(name, rect, [image("UI/Panel", color, sliced=32)] + list(components), children, active)


def disc(name, rect, color=WHITE, components=(), children=(), raycast=False):
    """A smooth round shape (avatar frames, badges)."""
    return node(name, rect, [image("UI/Circle", color, raycast=raycast)] + list(components), children)


def card(name, rect, children=(), components=(), active=True):
    """A dark raised card on the screen's background."""
    return node(name, rect, [image("UI/RoundedRect", RAISED, sliced=16)] + list(components), children, active)


def top_bar(title_name, title, back=True, right=()):
    """The top bar: the back button at the left, the screen's title in the middle."""
    kids = []
    if back:
        kids.append(icon_button("Button - Back", box((0, 0.5), (MARGIN, 0), (TOUCH, TOUCH), (0, 0.5)),
                                "OnBackClick", "UI/Icons/Back", color=GREY))
    kids.append(label(title_name, fill(MARGIN + TOUCH + GAP, 0, MARGIN + TOUCH + GAP, 0), title, HEADING, WHITE,
                      bold=True))
    kids.extend(right)
    return node("TopBar", band(0, BAR), children=kids)


def column(children):
    """The screen's content: 1080 wide at most, scaled down to keep MIN_HEIGHT in a short window."""
    return node("Column", fill(), [{"type": "ScaleFitter", "referenceWidth": 1080, "minimumHeight": MIN_HEIGHT}],
                children)


def screen(root_name, scene_class, fields, content, backdrop=True, extra_root=()):
    """A whole frame scene: background, the safe area, and the content column inside it.

    `fields` maps scene fields to paths; paths of objects in `content` start with "SafeArea/Column/".
    """
    background = [image(None, BG)]
    kids = []
    if backdrop:
        kids.append(node("Shade", fill(), [image("UI/ScreenShade", WHITE, raycast=False)]))
    kids.append(node("SafeArea", fill(), children=[column(content)]))
    kids.extend(extra_root)
    all_fields = {"SafeAreaTransform": "SafeArea"}
    all_fields.update(fields)
    return {"class": scene_class, "fields": all_fields,
            "root": node(root_name, fill(), background, kids)}


C = "SafeArea/Column/"  # prefix of field paths into the content column


def dump(doc):
    """The asset's text as committed."""
    return json.dumps(doc, indent=1, ensure_ascii=False) + "\n"
