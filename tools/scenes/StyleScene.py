"""The match kinds: against the word bot, a friend or anyone, each on a big card with its points."""

from scenekit import (AMBER, BLUE, C, GREEN, MARGIN, RAISED, WHITE, box, clicks, fill, icon, image, node, screen,
                      text, top_bar)

CARD_HEIGHT = 280
CARD_GAP = 44
NAME_SIZE = 64   # the first line; the points lines carry their own size in the text


def _kind(name, handler, field, sprite, colour, offset):
    badge = node("Badge", box((0, 0.5), (44, 0), (184, 184), (0, 0.5)), [image("UI/Button", colour, sliced=30, raycast=False)],
                 [icon("Icon", fill(30, 34, 30, 26), sprite, "#1E2433")])
    caption = node(field, fill(264, 20, 140, 20),
                   [text("", NAME_SIZE, WHITE, "MiddleLeft", bold=True, fit=False, spacing=1.05)])
    arrow = icon("Icon - Go", box((1, 0.5), (-44, 0), (72, 72), (1, 0.5)), "UI/Icons/Play", "#AEB8CC")
    return node(name, box((0.5, 0.5), (0, offset), (1080 - 2 * MARGIN, CARD_HEIGHT)),
                [image("UI/RoundedRect", RAISED, sliced=16), clicks(handler)], [badge, caption, arrow])


def build():
    step = CARD_HEIGHT + CARD_GAP
    content = [
        top_bar("Text - Title", "MATCH"),
        _kind("Button - Bot", "OnBotGameClick", "Text - Bot", "UI/Icons/Bot", GREEN, step - 60),
        _kind("Button - Friendly", "OnFriendlyGameClick", "Text - Friendly", "UI/Icons/Friends", BLUE, -60),
        _kind("Button - Anyone", "OnAnyoneGameClick", "Text - Anyone", "UI/Icons/Globe", AMBER, -step - 60),
    ]
    fields = {
        "BotGameText": C + "Button - Bot/Text - Bot",
        "FriendlyGameText": C + "Button - Friendly/Text - Friendly",
        "AnyoneGameText": C + "Button - Anyone/Text - Anyone",
    }
    return screen("StyleScene", "StyleScene", fields, content)
