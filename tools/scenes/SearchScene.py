"""The player search results: a scrolling list of cards under the top bar, one per player found,
each with the player's avatar on a square coloured by the relation, the name, points and donated
lives, the relation at the right, and four action panels that slide in from the card's right edge."""

from scenekit import (AMBER, BAR, BLUE, C, CAPTION, GAP, GOLD, GREEN, GREY, INK, LABEL, MARGIN, RAISED_EDGE, RED,
                      SOFT, TOUCH, WHITE, box, button, clicks, fill, group, icon, image, label, node, screen, top_bar)

ROW = 200                                # height of one card
LEFT = ROW                               # the coloured square holding the avatar
TEXT_LEFT = LEFT + 32
NOTE = 300                               # the relation line at the card's right
BUTTON = 210                             # one button of an action panel
AREA = GAP + BUTTON + 16 + BUTTON + GAP  # an action panel's width
LIST_TOP = BAR + GAP
ROW_PATH = C + "List/Viewport/Content/Player/"

# Each panel: its name, then its two buttons (object, handler, label object, English label, colour).
PANELS = [
    ("SendRequestButtons", ("Button - Send", "OnSendClick", "Text - Send", "Send", GREEN),
     ("Button - SendCancel", "OnCancelClick", "Text - SendCancel", "Cancel", GREY)),
    ("WithdrawRequestButtons", ("Button - Withdraw", "OnWithdrawClick", "Text - Withdraw", "Withdraw", AMBER),
     ("Button - WithdrawCancel", "OnCancelClick", "Text - WithdrawCancel", "Cancel", GREY)),
    ("AcceptRejectButtons", ("Button - Accept", "OnAcceptClick", "Text - Accept", "Accept", GREEN),
     ("Button - Reject", "OnRejectClick", "Text - Reject", "Reject", RED)),
    ("UnblockButtons", ("Button - Unblock", "OnUnblockClick", "Text - Unblock", "Unblock", BLUE),
     ("Button - UnblockCancel", "OnCancelClick", "Text - UnblockCancel", "Cancel", GREY)),
]


def _panel(name, first, second):
    """An action panel, parked past the card's right edge until the card opens it."""
    def _button(spec, anchor, x):
        obj, handler, text_name, value, color = spec
        return button(obj, box((anchor, 0.5), (x, 0), (BUTTON, TOUCH), (anchor, 0.5)), handler, value, text_name,
                      color, INK, CAPTION)
    return node(name, box((1, 0.5), (AREA, 0), (AREA, ROW), (0.5, 0.5)),
                [image("UI/RoundedRect", RAISED_EDGE, sliced=16), {"type": "ActionItem", "actionRect": ROW_PATH + name}],
                [_button(first, 0, GAP), _button(second, 1, -GAP)])


def _feedback():
    """The result banner over the whole card, hidden until an action is taken."""
    banner = label("Text - FeedBack", fill(24, 0, 24, 0), "", LABEL + 6, WHITE, bold=True, fit_min=26)
    banner["components"].append({"type": "Outline", "color": "#1E2433CC", "distance": [2, -2]})
    return node("Image - FeedBack", fill(),
                [image("UI/RoundedRect", GREEN, sliced=16, raycast=False), group(0, blocks=False)],
                [banner], active=False)


def _row_template():
    rect = {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, 0],
            "sizeDelta": [0, ROW]}
    left = node("Image - BGLeft", {"anchorMin": [0, 0], "anchorMax": [0, 1], "pivot": [0, 0.5],
                                   "anchoredPosition": [0, 0], "sizeDelta": [LEFT, 0]},
                [image("UI/RoundedRect", RAISED_EDGE, sliced=16, raycast=False)])
    picture = icon("Image - Avatar", box((0, 0.5), (LEFT / 2, 0), (LEFT - 24, LEFT - 24), (0.5, 0.5)), "Avatar/Owl")
    def line(name, top, bottom, size, color, bold=False):
        return label(name, {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                            "offsetMin": [TEXT_LEFT, -bottom], "offsetMax": [-(NOTE + GAP), -top]},
                     "", size, color, "MiddleLeft", bold=bold, fit_min=22, wrap=False)
    name = line("Text - Name", 14, 78, LABEL, WHITE, bold=True)
    points = line("Text - TotalPoints", 80, 132, CAPTION, GOLD, bold=True)
    donate = line("Text - Donate", 134, 186, CAPTION, SOFT)
    note = label("Text - Notification", {"anchorMin": [1, 0], "anchorMax": [1, 1], "pivot": [1, 0.5],
                                         "offsetMin": [-(NOTE + GAP), 16], "offsetMax": [-GAP, -16]},
                 "", CAPTION, WHITE, "MiddleRight", bold=True, fit_min=20)
    message = label("Text - Message", {"anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0],
                                       "offsetMin": [-(NOTE + GAP), 8], "offsetMax": [-GAP, 48]},
                    "", CAPTION - 6, SOFT, "MiddleRight", fit_min=18)
    panels = [_panel(*p) for p in PANELS]
    return node("Player", rect, [image("UI/RoundedRect", "#2A3247", sliced=16), clicks("OnTableItemClicked")],
                [left, picture, name, points, donate, note, message] + panels + [_feedback()], active=False)


def build():
    content_rect = {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, 0],
                    "sizeDelta": [0, ROW]}
    viewport = node("Viewport", fill(), [image(None, "#00000001"), {"type": "RectMask"}],
                    [node("Content", content_rect, children=[_row_template()])])
    path = C + "List/"
    table = node("List", fill(MARGIN, MARGIN, MARGIN, LIST_TOP),
                 [{"type": "ScrollView", "content": path + "Viewport/Content", "viewport": path + "Viewport",
                   "vertical": True, "movementType": "Elastic"},
                  {"type": "TavrinTable"}],
                 [viewport])
    content = [top_bar("Text - Header", "SEARCH RESULTS"), table]
    return screen("SearchScene", "SearchScene", {"Table": path[:-1]}, content)
