"""The report after a game: the result title and why the game ended, its picture, the match score and a
level reached, the board's words, the gold earned and the way on."""

from scenekit import (BLUE, BODY, C, CAPTION, GOLD, GREEN, HEADING, INK, LABEL, SOFT, WHITE, band, bottom_band, box,
                      button, card, fill, icon, image, label, node, screen, text)

TITLE_SIZE = 104
PICTURE = 260
NEXT_HEIGHT = 176
MENU_HEIGHT = 150
GOLD_BOTTOM = 64 + MENU_HEIGHT + 28 + NEXT_HEIGHT + 28
GOLD_HEIGHT = 120
WORDS_TOP = 700


def _title():
    return node("Text - Result", band(60, 140, 60, 60),
                [text("WELLDONE!", TITLE_SIZE, WHITE, bold=True, fit_min=56),
                 {"type": "Outline", "color": "#0B0F1A99", "distance": [0, -5]}])


def _why():
    # Why the game ended, the match's score and a level reached; the scene hides the lines it does not need.
    return [
        label("Text - Reason", band(200, 84, 60, 60), "", BODY, WHITE, bold=True, fit_min=28),
        node("Image - Main", box((0.5, 1), (0, -292), (PICTURE, PICTURE), (0.5, 1)),
             [image("Report/Welldone", raycast=False, preserve=True)]),
        label("Text - Score", band(562, 66, 60, 60), "", LABEL, WHITE, bold=True, fit_min=24),
        label("Text - Level", band(628, 64, 60, 60), "", LABEL, GOLD, bold=True, fit_min=24),
    ]


def _words():
    # Found words in green with a tick, the missed ones dimmed; best fit keeps 50 words inside the card.
    return card("Words", fill(60, GOLD_BOTTOM + GOLD_HEIGHT + 24, 60, WORDS_TOP), children=[
        label("Text - WordsTitle", band(16, 56, 32, 32), "Words of the board", CAPTION, SOFT, bold=True),
        label("Text - Words", fill(32, 20, 32, 80), "", LABEL, WHITE, fit_min=18, spacing=1.15),
    ])


def _gold_line():
    # The coin and the earned gold, on a pill; the scene hides the whole line for a lost game.
    return card("Gold", bottom_band(GOLD_BOTTOM, GOLD_HEIGHT, 220, 220), children=[
        icon("Icon - Coin", box((0, 0.5), (32, 0), (84, 84), (0, 0.5)), "UI/Icons/Coin"),
        label("Text - Stats", fill(132, 6, 32, 0), "+0 Golds", BODY + 6, GOLD, bold=True),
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
    content = [_title()] + _why() + [_words(), _gold_line()] + _buttons()
    fields = {
        "MainImage": C + "Image - Main",
        "NextText": C + "Button - Next/Text - Next",
        "StatsText": C + "Gold/Text - Stats",
        "MenuText": C + "Button - Menu/Text - Menu",
        "ResultText": C + "Text - Result",
        "ReasonText": C + "Text - Reason",
        "ScoreText": C + "Text - Score",
        "LevelText": C + "Text - Level",
        "WordsTitleText": C + "Words/Text - WordsTitle",
        "WordsText": C + "Words/Text - Words",
    }
    return screen("ReportScene", "ReportScene", fields, content)
