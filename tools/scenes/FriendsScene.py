"""The friend list: one card per friend or pending request under the top bar. Each card has a coloured
square at its left (the avatar, a status icon and a short status line; tapping it is the quick action)
and the action panels, parked past the card's right edge until the card slides one in."""

from scenekit import (BAR, BLUE, C, CAPTION, GAP, GOLD, GREEN, GREY, INK, LABEL, MARGIN, RAISED_EDGE, RED, SMALL,
                      SOFT, TOUCH, WHITE, band, box, clicks, fill, group, icon, image, label, node, screen, text,
                      top_bar)

ROW = 200                       # height of one card, as in the other lists
LEFT = 220                      # the coloured square holding the avatar and the status line
TEXT_LEFT = LEFT + GAP
AVATAR = 124
BUTTON_H = 156                  # a panel button: icon above, caption below
INSET = 12
PANEL = INSET + TOUCH + INSET + TOUCH + INSET   # every panel is this wide
MESSAGE_RIGHT = PANEL + 16      # the question beside an open panel ends before it
ROW_PATH = C + "List/Viewport/Content/Friend/"


def _button(name, handler, sprite, color, caption=None, width=TOUCH, side=0):
    """A panel button; side 0 sits at the panel's left, 1 at its right."""
    rect = box((side, 0.5), ((INSET if side == 0 else -INSET), 0), (width, BUTTON_H), (side, 0.5))
    kids = []
    if caption is None:
        kids.append(icon("Icon", fill(30, 36, 30, 36), sprite, INK))
    else:
        kids.append(icon("Icon", {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1],
                                  "anchoredPosition": [0, -14], "sizeDelta": [72, 72]}, sprite, INK))
        kids.append(label(caption, fill(8, 14, 8, 92), "", SMALL, INK, bold=True, fit_min=18, wrap=False))
    return node(name, rect, [image("UI/Button", color, sliced=30), clicks(handler)], kids)


def _panel(name, buttons):
    """An action panel, closed (past the card's right edge) as authored."""
    return node(name, box((1, 0.5), (PANEL, 0), (PANEL, ROW), (0.5, 0.5)),
                [image("UI/RoundedRect", RAISED_EDGE, sliced=16),
                 {"type": "ActionItem", "actionRect": ROW_PATH + name}],
                buttons)


def _confirmation(name, handler, confirm_caption=None, cancel_caption=None):
    return _panel(name, [_button("Button - Confirm", handler, "UI/Icons/Check", GREEN, confirm_caption, side=0),
                         _button("Button - Cancel", "OnCancelClick", "UI/Icons/Close", GREY, cancel_caption, side=1)])


def _panels():
    withdraw = _panel("WithdrawButton", [
        _button("Button - Withdraw", "OnWithdrawClick", "UI/Icons/Back", RED, "Text - Withdraw",
                width=PANEL - 2 * INSET)])
    # The answer to a request: accept at once, or decline it (the request is removed after a confirmation).
    accept_reject = _panel("AcceptRejectButtons", [
        _button("Button - Accept", "OnAcceptClick", "UI/Icons/Check", GREEN, "Text - Accept", side=0),
        _button("Button - Reject", "OnRemoveClick", "UI/Icons/Close", RED, "Text - Reject", side=1)])
    unblock = _confirmation("UnBlockCheckButtons", "OnUnBlockConfirmClick", "Text - UnBlockCheckConfirm",
                            "Text - UnBlockCheckCancel")
    play_remove = _panel("PlayRemoveButtons", [
        _button("Button - Play", "OnPlayClick", "UI/Icons/Versus", BLUE, "Text - Play", side=0),
        _button("Button - Remove", "OnRemoveClick", "UI/Icons/Close", RED, "Text - PlayRemove", side=1)])
    return [withdraw, accept_reject, unblock, play_remove,
            _confirmation("DonateCheckButtons", "OnDonateConfirmClick"),
            _confirmation("RemoveCheckButtons", "OnRemoveConfirmClick"),
            _confirmation("WithdrawCheckButtons", "OnWithdrawConfirmClick"),
            _confirmation("PlayCheckButtons", "OnPlayConfirmClick"),
            _confirmation("BlockCheckButtons", "OnBlockConfirmClick", "Text - BlockCheckConfirm",
                          "Text - BlockCheckCancel")]


def _feedback():
    """The result banner over the whole card, hidden until an action ends."""
    banner = label("Text - FeedBack", fill(24, 0, 24, 0), "", LABEL + 6, WHITE, bold=True, fit_min=26)
    banner["components"].append({"type": "Outline", "color": "#1E2433CC", "distance": [2, -2]})
    return node("Image - FeedBack", fill(),
                [image("UI/RoundedRect", GREEN, sliced=16, raycast=False), group(0, blocks=False)],
                [banner], active=False)


def _left():
    """The coloured square: a tap on it is the card's quick action (gift a life, or block a request)."""
    avatar = icon("Image - Avatar", box((0.5, 1), (0, -10), (AVATAR, AVATAR), (0.5, 1)), "Avatar/Owl")
    badge = icon("Image - Icon", box((1, 1), (-8, -8), (56, 56), (1, 1)), "UI/Icons/Heart")
    notification = label("Text - Notification", {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                                                 "offsetMin": [8, 6], "offsetMax": [-8, 62]},
                         "", SMALL, INK, bold=True, fit_min=16, wrap=False)
    return node("Image - BGLeft", {"anchorMin": [0, 0], "anchorMax": [0, 1], "pivot": [0, 0.5],
                                   "anchoredPosition": [0, 0], "sizeDelta": [LEFT, 0]},
                [image("UI/RoundedRect", BLUE, sliced=16), clicks("OnAvatarClick")],
                [avatar, badge, notification])


def _line(name, top, bottom, size, color, bold=False):
    return label(name, {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                        "offsetMin": [TEXT_LEFT, -bottom], "offsetMax": [-GAP, -top]},
                 "", size, color, "MiddleLeft", bold=bold, fit_min=22, wrap=False)


def _row_template():
    rect = {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, 0],
            "sizeDelta": [0, ROW]}
    lines = [_line("Text - Name", 14, 84, LABEL + 4, WHITE, bold=True),
             _line("Text - TotalPoints", 84, 138, CAPTION, GOLD, bold=True),
             _line("Text - Donate", 138, 188, CAPTION - 2, SOFT)]
    message = label("Text - Message", {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                       "offsetMin": [TEXT_LEFT, 10], "offsetMax": [-MESSAGE_RIGHT, -10]},
                    "", LABEL, WHITE, "MiddleLeft", bold=True, fit_min=20)
    return node("Friend", rect, [image("UI/RoundedRect", "#2A3247", sliced=16), clicks("OnTableItemClicked")],
                [_left()] + lines + [message] + _panels() + [_feedback()], active=False)


def build():
    content_rect = {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, 0],
                    "sizeDelta": [0, ROW]}
    viewport = node("Viewport", fill(), [image(None, "#00000001"), {"type": "RectMask"}],
                    [node("Content", content_rect, children=[_row_template()])])
    path = C + "List/"
    # Revealed above the first card as the list is pulled down; it turns opaque at the pull that reloads.
    refresh = icon("Image - Refresh", box((0.5, 1), (0, -40), (96, 96), (0.5, 1)), "UI/Icons/Rotate", "#FFFFFF00")
    # Said instead of an empty list.
    empty = node("Text - Empty", band(80, 220, GAP, GAP), [text("You have no friends yet.", LABEL, SOFT)],
                 active=False)
    table = node("List", fill(MARGIN, MARGIN, MARGIN, BAR + GAP),
                 [{"type": "ScrollView", "content": path + "Viewport/Content", "viewport": path + "Viewport",
                   "vertical": True, "movementType": "Elastic"},
                  {"type": "TavrinTable"}],
                 [refresh, viewport, empty])
    fields = {"Table": path[:-1], "ContentRect": path + "Viewport/Content", "RefreshImage": path + "Image - Refresh"}
    return screen("FriendsScene", "FriendsScene", fields, [top_bar("Text - Friends", "FRIENDS"), table])
