"""The interstitial advertisement popup: a dark shade over the screen and, for the game's own
advertisement, a portrait picture card with a count-down pill at its top-right corner that gives way
to a round close button. A network interstitial draws itself over the shade."""

from scenekit import (C, CAPTION, INK, TOUCH, WHITE, box, clicks, column, fill, icon, image, node, text)

SHADE = "#05080FEB"     # nearly opaque: the advertisement stands alone
PILL = "#0B0F1AD9"
CARD = (840, 1400)      # the pictures are 900 x 1500; they keep their proportions
CARD_Y = -40            # the card sits a little low, leaving room for the close button above it
CLOSE = 144             # the close button's diameter (at least TOUCH)
PILL_SIZE = (196, 88)

# The card's top-right corner, where the close button and the count-down sit, a little inside it.
CORNER = (CARD[0] / 2 - 24, CARD_Y + CARD[1] / 2 - 24)


def _close_button():
    assert CLOSE >= TOUCH
    return node("Button - Close", box((0.5, 0.5), CORNER, (CLOSE, CLOSE)),
                [image("UI/Circle", WHITE), clicks("OnCloseAdClicked")],
                [icon("Icon", fill(34, 34, 34, 34), "UI/Icons/Close", INK)], active=False)


def _count_down():
    return node("CountDown", box((0.5, 0.5), CORNER, PILL_SIZE),
                [image("UI/RoundedRect", PILL, sliced=16, raycast=False),
                 text("00:05", CAPTION + 6, WHITE, bold=True, fit=False)])


def _advertisement():
    # Shown by the scene only for the game's own advertisement.
    return node("Ad", fill(), children=[
        node("Frame", box((0.5, 0.5), (0, CARD_Y), (CARD[0] + 16, CARD[1] + 16)),
             [image("UI/RoundedRect", "#2A3247", sliced=16, raycast=False)]),
        node("Image - Ad", box((0.5, 0.5), (0, CARD_Y), CARD),
             [image(None, WHITE, preserve=True), clicks("OnStaticAdClicked")]),
        _count_down(),
        _close_button(),
    ], active=False)


def build():
    root = node("InterstitialAdPopupScene", fill(), children=[
        # Takes every tap that misses the advertisement.
        node("Backdrop", fill(), [image(None, SHADE)]),
        node("SafeArea", fill(), children=[column([_advertisement()])]),
    ])
    fields = {
        "SafeAreaTransform": "SafeArea",
        "AdCloseButton": C + "Ad/Button - Close",
        "CountDownText": C + "Ad/CountDown",
    }
    return {"class": "InterstitialAdPopupScene", "fields": fields, "root": root}
