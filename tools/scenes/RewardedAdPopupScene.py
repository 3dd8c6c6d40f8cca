"""The rewarded video popup: a dim shade with a small waiting caption; the network's own
full-screen video covers it while it plays."""

from scenekit import (CAPTION, DIM, SOFT, box, card, column, fill, image, label, node)


def build():
    waiting = card("Loading", box((0.5, 0.5), (0, 0), (440, 120)), children=[
        label("Text - Loading", fill(24, 0, 24, 0), "Loading", CAPTION, SOFT),
    ])
    root = node("RewardedAdPopupScene", fill(), children=[
        # Takes every tap while the video is on its way.
        node("Backdrop", fill(), [image(None, DIM)]),
        node("SafeArea", fill(), children=[column([waiting])]),
    ])
    return {"class": "RewardedAdPopupScene", "fields": {"SafeAreaTransform": "SafeArea"}, "root": root}
