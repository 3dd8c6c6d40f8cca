"""One chat: the friend's avatar and name in the top bar, the messages as bubbles (the player's own on
the right in green, the friend's on the left in white, each group led by its avatar) and at the bottom
the entry with its send button. The bubble template lies hidden beside the list; the screen sizes and
stacks its copies."""

from scenekit import (BAR, BODY, C, GAP, GREEN, GREY, HEADING, INK, LABEL, MARGIN, MUTED, SMALL, TOUCH, WHITE,
                      bottom_band, box, button, fill, icon, icon_button, image, label, node, screen)

AVATAR = 110
HEADER_AVATAR = 120
SEND_W = 240
ENTRY = TOUCH + 2 * GAP
BUBBLE_W = 640                  # the template's width; each copy is sized to its text
BUBBLE_H = 150
SENT = "#DCF5D2"
RECEIVED = WHITE


def _side(name, right, color):
    """One side of a bubble: its rounded background, the avatar outside it, the text and the date."""
    x = 1 if right else 0
    rect = box((x, 1), ((-1 if right else 1) * (AVATAR + GAP), 0), (BUBBLE_W, BUBBLE_H), (x, 1))
    avatar = icon("Avatar", box((x, 1), ((1 if right else -1) * GAP, 0), (AVATAR, AVATAR), (1 - x, 1)), "Avatar/Owl")
    body = label("Text", fill(30, 58, 30, 18), "", LABEL, INK, "UpperLeft", fit_min=22, wrap=True)
    date = label("Date", {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                          "offsetMin": [30, 12], "offsetMax": [-30, 52]},
                 "", SMALL, MUTED, "LowerRight" if right else "LowerLeft", fit_min=18, wrap=False)
    return node(name, rect, [image("UI/RoundedRect", color, sliced=16, raycast=False)], [avatar, body, date])


def _bubble_template():
    rect = {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, 0],
            "sizeDelta": [0, BUBBLE_H]}
    return node("Message", rect, children=[_side("SentTextMessage", True, SENT),
                                           _side("ReceivedTextMessage", False, RECEIVED)], active=False)


def _top_bar():
    back = icon_button("Button - Back", box((0, 0.5), (MARGIN, 0), (TOUCH, TOUCH), (0, 0.5)), "OnBackClick",
                       "UI/Icons/Back", color=GREY)
    avatar = icon("HeaderImage", box((0, 0.5), (MARGIN + TOUCH + GAP, 0), (HEADER_AVATAR, HEADER_AVATAR), (0, 0.5)),
                  "Avatar/Owl")
    left = MARGIN + TOUCH + GAP + HEADER_AVATAR + GAP
    name = label("HeaderText", fill(left, 0, MARGIN, 0), "", HEADING - 8, WHITE, "MiddleLeft", bold=True,
                 fit_min=28, wrap=False)
    return node("TopBar", {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, 0],
                           "sizeDelta": [0, BAR]}, children=[back, avatar, name])


def _entry():
    path = C + "Entry/InputText"
    field = {"type": "InputField", "characterLimit": 500, "textObject": path + "/Text",
             "placeholderObject": path + "/Placeholder", "placeholder": "Enter message...", "onDone": "OnSendClick"}
    entry = node("InputText", {"anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "pivot": [0, 0.5],
                               "offsetMin": [0, -TOUCH / 2], "offsetMax": [-(SEND_W + GAP), TOUCH / 2]},
                 [image("UI/RoundedRect", WHITE, sliced=16), field],
                 [label("Text", fill(32, 8, 32, 8), "", BODY, INK, "MiddleLeft", fit=False, wrap=False),
                  label("Placeholder", fill(32, 8, 32, 8), "Enter message...", LABEL, MUTED, "MiddleLeft",
                        fit_min=22, wrap=False)])
    send = button("Button - Send", box((1, 0.5), (0, 0), (SEND_W, TOUCH), (1, 0.5)), "OnSendClick", "Send",
                  "Text - Send", GREEN, INK, LABEL)
    return node("Entry", bottom_band(MARGIN, TOUCH, MARGIN, MARGIN), children=[entry, send])


def build():
    path = C + "List/"
    content_rect = {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, 0],
                    "sizeDelta": [0, 0]}
    viewport = node("Viewport", fill(), [image(None, "#00000001"), {"type": "RectMask"}],
                    [node("Content", content_rect)])
    messages = node("List", fill(MARGIN, MARGIN + ENTRY, MARGIN, BAR + GAP),
                    [{"type": "ScrollView", "content": path + "Viewport/Content", "viewport": path + "Viewport",
                      "vertical": True, "movementType": "Elastic"}],
                    [viewport, _bubble_template()])
    fields = {"MessagesObject": path + "Viewport/Content", "MessageTemplate": path + "Message",
              "InputText": C + "Entry/InputText", "HeaderText": C + "TopBar/HeaderText",
              "HeaderImage": C + "TopBar/HeaderImage"}
    return screen("ChatScene", "ChatScene", fields, [_top_bar(), messages, _entry()])
