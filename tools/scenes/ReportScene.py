"""The report after a game: the result title, its picture, the gold earned and the way on."""

from scenekit import (BLUE, BODY, C, GOLD, GREEN, HEADING, INK, WHITE, band, bottom_band, box, button, card, fill,
                      icon, image, label, node, screen, text)

TITLE_SIZE = 104
PICTURE = 560
NEXT_HEIGHT = 176
MENU_HEIGHT = 150


def _title():
    return node("Text - Result", band(110, 170, 60, 60),
                 [text("WELLDONE!", TITLE_SIZE, WHITE, bold=True, fit_min=56),
                  {"type": "Outline", "color": "#0B0F1A99", "distance": [0, -5]}])


def _gold_line():
    # The coin and the earned gold, on a pill; the scene hides the whole line for a lost game.
    return card("Gold", box((0.5, 0.5), (0, -260), (640, 140)), children=[
        icon("Icon - Coin", box((0, 0.5), (36, 0), (96, 96), (0, 0.5)), "UI/Icons/Coin"),
        label("Text - Stats", fill(150, 6, 40, 0), "+0 Golds", BODY + 10, GOLD, bold=True),
    ])


def _buttons():
    # The next button is bound by the scene, to the next game or the same game again.
    next_button = button("Button - Next", bottom_band(64 + MENU_HEIGHT + 28, NEXT_HEIGHT, 160, 160), "OnNextClicked",
                         "NEXT", "Text - Next", GREEN, INK, HEADING,
                         interactable=False)
    next_button["components"][1].pop("onClick")
    menu_button = button("Button - Menu", bottom_band(64, MENU_HEIGHT, 200, 200), "OnMenuClicked", "MENU",
                         "Text - Menu", BLUE, INK, BODY + 4, interactable=False)
    return [next_button, menu_button]


def build():
    content = [
        _title(),
        node("Image - Main", box((0.5, 0.5), (0, 170), (PICTURE, PICTURE)),
             [image("Report/Welldone", raycast=False, preserve=True)]),
        _gold_line(),
    ] + _buttons()
    fields = {
        "MainImage": C + "Image - Main",
        "NextText": C + "Button - Next/Text - Next",
        "StatsText": C + "Gold/Text - Stats",
        "MenuText": C + "Button - Menu/Text - Menu",
        "ResultText": C + "Text - Result",
    }
    return screen("ReportScene", "ReportScene", fields, content)
