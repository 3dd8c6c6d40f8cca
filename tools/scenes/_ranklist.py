"""The rank lists' shared look: the top bar with the list's title, then a scrolling list of player
cards. A card shows the avatar on a square coloured by the player's relation to the user (with the
rank number on it in the two rankings), the name, the points and the list's own last line, the
relation at the right, a result banner over the whole card and the unblock panel, parked past the
card's right edge until the card opens it."""

from scenekit import (AMBER, BAR, C, CAPTION, GAP, GOLD, GREEN, GREY, LABEL, MARGIN, RAISED, RAISED_EDGE,
                      SOFT, TOUCH, WHITE, box, button, clicks, fill, group, icon, image, label, node, screen, text,
                      top_bar)

ROW = 210                       # height of one card
LEFT = ROW                      # the coloured square holding the picture
TEXT_LEFT = LEFT + 32
STATE = 280                     # the relation text at the card's right
PANEL_BUTTON = 210              # each button of the unblock panel
AREA = GAP + PANEL_BUTTON + 16 + PANEL_BUTTON + GAP   # the unblock panel's width
ROW_PATH = C + "List/Viewport/Content/Player/"


def _unblock_panel():
    """Unblock and cancel; the cancel button closes the panel as a second tap on the card does. The
    panel's own background lets taps through to the card, so a tap beside the buttons closes it too."""
    unblock = button("Button - Unblock", box((0, 0.5), (GAP, 0), (PANEL_BUTTON, TOUCH), (0, 0.5)), "OnUnblockClick",
                     "Unblock", label_name="Text - Unblock", color=GREEN, size=LABEL)
    cancel = button("Button - Cancel", box((1, 0.5), (-GAP, 0), (PANEL_BUTTON, TOUCH), (1, 0.5)), "OnItemClick",
                    "Cancel", label_name="Text - Cancel", color=GREY, size=LABEL)
    return node("UnblockButtons", box((1, 0.5), (AREA, 0), (AREA, ROW), (0.5, 0.5)),
                [image("UI/RoundedRect", RAISED_EDGE, sliced=16, raycast=False),
                 {"type": "ActionItem", "actionRect": ROW_PATH + "UnblockButtons"}],
                [unblock, cancel])


def _feedback():
    """The row's result banner over the whole card, hidden until an action answers (the screen picks
    its text colour to suit the banner's)."""
    banner = label("Text - FeedBack", fill(24, 0, 24, 0), "", LABEL + 6, WHITE, bold=True, fit_min=26)
    picture = node("Image - FeedBack", fill(),
                   [image("UI/RoundedRect", GREEN, sliced=16, raycast=False), group(0, blocks=False)],
                   [banner], active=False)
    return node("ActionButtons", fill(),
                [{"type": "ActionButtons", "actionRect": ROW_PATH + "ActionButtons",
                  "feedback": ROW_PATH + "ActionButtons/Image - FeedBack"}],
                [picture])


def _row_template(last_line):
    rect = {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, 0],
            "sizeDelta": [0, ROW]}
    left = node("Image - BGLeft", {"anchorMin": [0, 0], "anchorMax": [0, 1], "pivot": [0, 0.5],
                                   "anchoredPosition": [0, 0], "sizeDelta": [LEFT, 0]},
                [image("UI/RoundedRect", RAISED_EDGE, sliced=16, raycast=False)])
    picture = icon("Image - Avatar", box((0, 0.5), (LEFT / 2, 0), (LEFT - 24, LEFT - 24), (0.5, 0.5)), "Avatar/Owl")
    rank = node("Image - Rank", box((0, 1), (6, -6), (100, 58), (0, 1)),
                [image("UI/RoundedRect", "#141926D9", sliced=16, raycast=False)],
                [label("Text - Rank", fill(6, 2, 6, 2), "1.", CAPTION, WHITE, bold=True, fit_min=20)])
    right = -(STATE + GAP)
    name = label("Text - Name", {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                 "offsetMin": [TEXT_LEFT, -86], "offsetMax": [right, -14]},
                 "", LABEL + 6, WHITE, "MiddleLeft", bold=True, fit_min=26)
    points = label("Text - Points", {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                                     "offsetMin": [TEXT_LEFT, 68], "offsetMax": [right, 120]},
                   "", CAPTION, SOFT, "MiddleLeft", fit_min=22)
    last = label(last_line, {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                             "offsetMin": [TEXT_LEFT, 14], "offsetMax": [right, 66]},
                 "", CAPTION, GOLD, "MiddleLeft", bold=True, fit_min=22)
    state = label("Text - State", box((1, 0.5), (-GAP, 0), (STATE, ROW - 40), (1, 0.5)), "", LABEL, AMBER,
                  "MiddleRight", bold=True, fit_min=24, wrap=False)
    return node("Player", rect, [image("UI/RoundedRect", RAISED, sliced=16), clicks("OnItemClick")],
                [left, picture, rank, name, points, last, state, _unblock_panel(), _feedback()], active=False)


def build_list(scene, header, last_line):
    """The scene `scene` titled `header` whose cards end with the text object `last_line`."""
    content_rect = {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, 0],
                    "sizeDelta": [0, ROW]}
    viewport = node("Viewport", fill(), [image(None, "#00000001"), {"type": "RectMask"}],
                    [node("Content", content_rect, children=[_row_template(last_line)])])
    path = C + "List/"
    table = node("List", fill(MARGIN, MARGIN, MARGIN, BAR + GAP),
                 [{"type": "ScrollView", "content": path + "Viewport/Content", "viewport": path + "Viewport",
                   "vertical": True, "movementType": "Elastic"},
                  {"type": "TavrinTable"}],
                 [viewport])
    # Shown instead of a blank screen when the list has no one.
    empty = node("Text - Empty", box((0.5, 1), (0, -(BAR + 160)), (1080 - 2 * MARGIN, 120), (0.5, 1)),
                 [text("No players yet", LABEL, SOFT)], active=False)
    bar = top_bar("Text - Header", header)
    # The rankings' title is two lines of its own: it shrinks to fit the bar rather than wrap into a third.
    for child in bar["children"]:
        if child["name"] == "Text - Header":
            child["components"][0]["wrap"] = False
    content = [bar, table, empty]
    return screen(scene, scene, {"Table": path[:-1]}, content)
