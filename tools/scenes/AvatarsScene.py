"""The avatar catalogue: the worn avatar large under the top bar, then a scrolling list of
cards, one per avatar, whose confirmation buttons slide in from the card's right edge."""

from scenekit import (BAR, BODY, C, GAP, GOLD, GREEN, GREY, LABEL, MARGIN, RAISED_EDGE, TOUCH, WHITE, box, card,
                      clicks, fill, group, icon, icon_button, image, label, node, screen, top_bar)

ROW = 200                       # height of one card
LEFT = ROW                      # the coloured square holding the picture
TEXT_LEFT = LEFT + 32
STATUS = 60                     # the coin (or status) icon before the cost text
AREA = GAP + TOUCH + 16 + TOUCH + GAP   # the confirmation area's width
RING = 320                      # the worn avatar's picture
LIST_TOP = BAR + GAP + RING + GAP
ROW_PATH = C + "List/Viewport/Content/Avatar/"


def _action_area():
    """The confirmation area, parked past the card's right edge until the card opens it."""
    confirm = icon_button("Button - Confirm", box((0, 0.5), (GAP, 0), (TOUCH, TOUCH), (0, 0.5)), "OnConfirmClick",
                          "UI/Icons/Check", color=GREEN)
    cancel = icon_button("Button - Cancel", box((1, 0.5), (-GAP, 0), (TOUCH, TOUCH), (1, 0.5)), "OnTableItemClicked",
                         "UI/Icons/Close", color=GREY)
    return node("ActionButtons", box((1, 0.5), (AREA, 0), (AREA, ROW), (0.5, 0.5)),
                [image("UI/RoundedRect", RAISED_EDGE, sliced=16),
                 {"type": "ActionItem", "actionRect": ROW_PATH + "ActionButtons"}],
                [confirm, cancel])


def _feedback():
    """The result banner over the whole card, hidden until a choice is made."""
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
    picture = icon("Image - Avatar", box((0, 0.5), (LEFT / 2, 0), (LEFT - 12, LEFT - 12), (0.5, 0.5)), "Avatar/Owl")
    name = label("Text - Name", {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                 "offsetMin": [TEXT_LEFT, -96], "offsetMax": [-GAP, -20]},
                 "", LABEL + 6, WHITE, "MiddleLeft", bold=True, fit_min=28)
    status = icon("Image - Status", box((0, 0), (TEXT_LEFT, 34), (STATUS, STATUS), (0, 0)), "UI/Icons/Coin")
    cost = label("Text - Cost", {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                                 "offsetMin": [TEXT_LEFT + STATUS + 16, 12], "offsetMax": [-(AREA / 2 + GAP), 116]},
                 "", LABEL, GOLD, "MiddleLeft", bold=True, fit_min=24)
    return node("Avatar", rect, [image("UI/RoundedRect", "#2A3247", sliced=16), clicks("OnTableItemClicked")],
                [left, picture, name, status, cost, _action_area(), _feedback()], active=False)


def build():
    # The avatar pictures are discs of their own: the worn one is simply drawn large.
    worn = icon("Image - SelectedAvatar", box((0.5, 1), (0, -(BAR + GAP)), (RING, RING), (0.5, 1)), "Avatar/Owl")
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
    # The player's gold on a pill beside the worn avatar, so a price can be weighed against it.
    gold = card("Gold", box((1, 1), (-MARGIN, -(BAR + GAP)), (280, 110), (1, 1)), children=[
        icon("Icon - Coin", box((0, 0.5), (20, 0), (76, 76), (0, 0.5)), "UI/Icons/Coin"),
        label("Text - Gold", fill(108, 6, 20, 6), "0", BODY, GOLD, "MiddleLeft", bold=True, fit_min=24),
    ])
    content = [top_bar("Text - Header", "AVATARS"), worn, gold, table]
    return screen("AvatarsScene", "AvatarsScene", {"Table": path[:-1]}, content)
