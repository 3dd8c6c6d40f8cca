"""The settings: one card per option in two columns under the top bar (the developers' console switch
in the last row's left half); a tap moves the option on. Eight rows fit a landscape screen."""

from scenekit import (AMBER, BAR, BLUE, C, CAPTION, GAP, GREEN, GREY, INK, MARGIN, PANEL, RAISED, RED, SOFT,
                      WHITE, box, clicks, fill, icon, image, label, node, screen, top_bar)

ROW = 150             # height of one card
ROW_GAP = 18
BADGE = 112           # the coloured square holding the icon
TEXT_LEFT = 28 + BADGE + 20
VALUE_SIZE = 40       # the option labels (a long word such as "Notifications:" fits on one line)
TOP = BAR + GAP       # the cards start under the top bar
STYLE_SIZE = 38       # the game style's four lines


def _cell(column, top, height):
    """A card's rectangle: column 0 (left), 1 (right) or None (across both), `top` below the list's top."""
    if column is None:
        return {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, -top],
                "sizeDelta": [0, height]}
    half = GAP / 2
    return {"anchorMin": [column * 0.5, 1], "anchorMax": [column * 0.5 + 0.5, 1], "pivot": [0.5, 1],
            "anchoredPosition": [-half / 2 if column == 0 else half / 2, -top], "sizeDelta": [-half, height]}


def _badge(sprite, colour):
    return node("Badge", box((0, 0.5), (28, 0), (BADGE, BADGE), (0, 0.5)),
                [image("UI/Button", colour, sliced=30, raycast=False)],
                [icon("Icon", fill(22, 26, 22, 18), sprite, INK)])


def _value(name, right=24, color=WHITE):
    return label(name, fill(TEXT_LEFT, 8, right, 8), "", VALUE_SIZE, color, "MiddleLeft", bold=True, fit_min=26)


def _row(name, column, slot, handler, sprite, colour, children, height=ROW, light=False, active=True):
    look = image("UI/Panel", PANEL, sliced=32) if light else image("UI/RoundedRect", RAISED, sliced=16)
    return node(name, _cell(column, slot * (ROW + ROW_GAP), height), [look, clicks(handler)],
                [_badge(sprite, colour)] + list(children), active)


def build():
    dictionary = [
        label("Text - DictionaryCaption", {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                           "anchoredPosition": [(TEXT_LEFT - 24) / 2, -26],
                                           "sizeDelta": [-(TEXT_LEFT + 24), 52]},
              "Dictionary", CAPTION, SOFT, "MiddleLeft"),
        label("Text - Dictionary", fill(TEXT_LEFT, 18, 24, 78), "", VALUE_SIZE, WHITE, "MiddleLeft", bold=True, fit_min=26),
    ]
    tall = 2 * ROW + ROW_GAP
    backdrop = [
        label("Text - Backdrop", {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                  "anchoredPosition": [(TEXT_LEFT - 24) / 2, -20], "sizeDelta": [-(TEXT_LEFT + 24), 110]},
              "", VALUE_SIZE, WHITE, "MiddleLeft", bold=True, fit_min=26),
        node("Image - Backdrop", {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                                  "anchoredPosition": [(TEXT_LEFT - 24) / 2, 20], "sizeDelta": [-(TEXT_LEFT + 24), 160]},
             [image("UI/Icons/Question", raycast=False, preserve=True)]),
    ]
    left = [
        _row("Button - Dictionary", 0, 0, "OnDictonaryClicked", "UI/Icons/Book", BLUE, dictionary),
        _row("Button - Language", 0, 1, "OnLanguageClicked", "UI/Icons/Language", BLUE, [_value("Text - Language")]),
        _row("Button - SFX", 0, 2, "OnSFXClicked", "UI/Icons/Sound", GREEN, [_value("Text - SFX")]),
        _row("Button - Music", 0, 3, "OnMusicClicked", "UI/Icons/Music", GREEN, [_value("Text - Music")]),
        _row("Button - Notifications", 0, 4, "OnNotificationsClicked", "UI/Icons/Bell", AMBER,
             [_value("Text - Notifications")]),
        _row("Button - Ads", 0, 5, "OnEnableDisableAdsClicked", "UI/Icons/Megaphone", RED, [_value("Text - Ads")],
             active=False),
        _row("Button - ColorBlindPalette", 0, 6, "OnColorBlindPaletteClicked", "UI/Icons/Palette", BLUE,
             [_value("Text - ColorBlindPalette")]),
    ]
    right = [
        _row("Button - Colors", 1, 0, "OnColorsClicked", "UI/Icons/Palette", AMBER, [_value("Text - Colors")]),
        _row("Button - RotationSpeed", 1, 1, "OnRotationSpeedClicked", "UI/Icons/Rotate", AMBER,
             [_value("Text - RotationSpeed")]),
        _row("Button - Backdrop", 1, 2, "OnBackdropClicked", "UI/Icons/Picture", BLUE, backdrop, height=tall),
        _row("Button - Style", 1, 4, "OnStyleClicked", "UI/Icons/Target", GREEN,
             [label("Text - Style", fill(TEXT_LEFT, 16, 20, 16), "", STYLE_SIZE, INK, "MiddleLeft", bold=True,
                    fit_min=24, spacing=1.1)],
             height=tall, light=True),
        _row("Button - LargeLetters", 1, 6, "OnLargeLettersClicked", "UI/Icons/Edit", GREEN,
             [_value("Text - LargeLetters")]),
        _row("Button - ReducedMotion", 1, 7, "OnReducedMotionClicked", "UI/Icons/Rotate", GREEN,
             [_value("Text - ReducedMotion")]),
        _row("Button - Console", 0, 7, "OnEnableDisableInGameDebugger", "UI/Icons/Terminal", GREY,
             [_value("Text - Console")], active=False),
    ]
    rows = node("Rows", {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, -TOP],
                         "sizeDelta": [-2 * MARGIN, 8 * ROW + 7 * ROW_GAP]}, children=left + right)
    content = [top_bar("Text - Title", "SETTINGS"), rows]
    r = C + "Rows/"
    fields = {
        "DictionaryText": r + "Button - Dictionary/Text - Dictionary",
        "SFXText": r + "Button - SFX/Text - SFX",
        "MusicText": r + "Button - Music/Text - Music",
        "ColorsText": r + "Button - Colors/Text - Colors",
        "RotationSpeedText": r + "Button - RotationSpeed/Text - RotationSpeed",
        "NotificationsText": r + "Button - Notifications/Text - Notifications",
        "LanguageText": r + "Button - Language/Text - Language",
        "BackdropText": r + "Button - Backdrop/Text - Backdrop",
        "EnableDisableAdsText": r + "Button - Ads/Text - Ads",
        "GameStyleText": r + "Button - Style/Text - Style",
        "ColorBlindPaletteText": r + "Button - ColorBlindPalette/Text - ColorBlindPalette",
        "LargeLettersText": r + "Button - LargeLetters/Text - LargeLetters",
        "ReducedMotionText": r + "Button - ReducedMotion/Text - ReducedMotion",
        "BackdropImage": r + "Button - Backdrop/Image - Backdrop",
        "QuestionSprite": "UI/Icons/Question",
        "InGameDebuggerButton": r + "Button - Console",
        "EnableDisableAdsButton": r + "Button - Ads",
    }
    return screen("SettingsScene", "SettingsScene", fields, content)
