"""The chat list: one card per friend under the top bar (those who wrote first, each with a pulsing
badge on the avatar), and at the bottom an entry with its send button for a message to every friend."""

from scenekit import (BAR, BODY, C, CAPTION, GAP, GOLD, GREEN, INK, LABEL, MARGIN, MUTED, SOFT, TOUCH, WHITE,
                      BLUE, band, bottom_band, box, button, clicks, fill, icon, image, label, node, screen, text,
                      top_bar)

ROW = 200                       # height of one card, as in the other lists
LEFT = 220                      # the coloured square holding the avatar
TEXT_LEFT = LEFT + GAP
AVATAR = 150
BADGE = 64
SEND_W = 240
ENTRY = TOUCH + 2 * GAP         # the strip holding the entry and its button


def _line(name, top, bottom, size, color, bold=False):
    return label(name, {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                        "offsetMin": [TEXT_LEFT, -bottom], "offsetMax": [-GAP, -top]},
                 "", size, color, "MiddleLeft", bold=bold, fit_min=22, wrap=False)


def _row_template():
    rect = {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, 0],
            "sizeDelta": [0, ROW]}
    avatar = icon("Image - Avatar", box((0.5, 0.5), (0, 0), (AVATAR, AVATAR)), "Avatar/Owl")
    # Hidden until the friend has written; it sits on the avatar's top right corner.
    badge = node("Image - Badge", box((1, 1), (-8, -8), (BADGE, BADGE), (1, 1)),
                 [image("UI/Icons/Badge", WHITE, raycast=False, preserve=True)], active=False)
    left = node("Image - BGLeft", {"anchorMin": [0, 0], "anchorMax": [0, 1], "pivot": [0, 0.5],
                                   "anchoredPosition": [0, 0], "sizeDelta": [LEFT, 0]},
                [image("UI/RoundedRect", BLUE, sliced=16, raycast=False)], [avatar, badge])
    lines = [_line("Text - Name", 14, 84, LABEL + 4, WHITE, bold=True),
             _line("Text - TotalPoints", 84, 138, CAPTION, GOLD, bold=True),
             _line("Text - Donate", 138, 188, CAPTION - 2, SOFT)]
    return node("Friend", rect, [image("UI/RoundedRect", "#2A3247", sliced=16), clicks("OnTableItemClicked")],
                [left] + lines, active=False)


def _entry():
    """The white entry for a message to all friends, and its send button."""
    path = C + "Entry/InputText"
    field = {"type": "InputField", "characterLimit": 500, "textObject": path + "/Text",
             "placeholderObject": path + "/Placeholder", "placeholder": "Send message to all friends..."}
    entry = node("InputText", {"anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "pivot": [0, 0.5],
                               "offsetMin": [0, -TOUCH / 2], "offsetMax": [-(SEND_W + GAP), TOUCH / 2]},
                 [image("UI/RoundedRect", WHITE, sliced=16), field],
                 [label("Text", fill(32, 8, 32, 8), "", BODY, INK, "MiddleLeft", fit=False, wrap=False),
                  label("Placeholder", fill(32, 8, 32, 8), "Send message to all friends...", LABEL, MUTED,
                        "MiddleLeft", fit_min=22, wrap=False)])
    send = button("Button - Send", box((1, 0.5), (0, 0), (SEND_W, TOUCH), (1, 0.5)), "OnSendMessageToAllFriendsClick",
                  "Send", "Text - Send", GREEN, INK, LABEL)
    return node("Entry", bottom_band(MARGIN, TOUCH, MARGIN, MARGIN), children=[entry, send])


def build():
    content_rect = {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, 0],
                    "sizeDelta": [0, ROW]}
    viewport = node("Viewport", fill(), [image(None, "#00000001"), {"type": "RectMask"}],
                    [node("Content", content_rect, children=[_row_template()])])
    path = C + "List/"
    # Said instead of an empty list.
    empty = node("Text - Empty", band(80, 220, GAP, GAP), [text("You have no friends yet.", LABEL, SOFT)],
                 active=False)
    table = node("List", fill(MARGIN, MARGIN + ENTRY, MARGIN, BAR + GAP),
                 [{"type": "ScrollView", "content": path + "Viewport/Content", "viewport": path + "Viewport",
                   "vertical": True, "movementType": "Elastic"},
                  {"type": "TavrinTable"}],
                 [viewport, empty])
    fields = {"Table": path[:-1], "InputText": C + "Entry/InputText"}
    return screen("ChatsScene", "ChatsScene", fields, [top_bar("Text - Chats", "CHATS"), table, _entry()])
