"""The wait for a match against another player: a pulsing halo around the match badge, the search
message with the time left (or why the wait ended), and the quit button above the banner's room."""

from scenekit import (BLUE, BODY, C, GREEN, HEADING, INK, RAISED, RED, WHITE, bottom_band, box, button, disc, icon,
                      label, node, screen, top_bar)

HALO = 560
BADGE = 340
BADGE_Y = 250
MESSAGE_Y = -210
MESSAGE_HEIGHT = 300
QUIT_BOTTOM = 260   # clear of the banner at the bottom, also in a landscape window
QUIT_HEIGHT = 150
BANNER_HEIGHT = 160


def _badge():
    # The halo is the screen's "Image - BG": the scene pulses its colour towards a light blue and back.
    halo = node("Image - BG", box((0.5, 0.5), (0, BADGE_Y), (HALO, HALO)),
                [{"type": "Image", "sprite": "UI/Circle", "color": GREEN + "66", "raycastTarget": False}])
    ring = disc("Badge - Ring", box((0.5, 0.5), (0, BADGE_Y), (BADGE + 36, BADGE + 36)), BLUE)
    badge = disc("Badge", box((0.5, 0.5), (0, BADGE_Y), (BADGE, BADGE)), RAISED,
                 children=[icon("Icon - Versus", box((0.5, 0.5), (0, 0), (200, 200)), "UI/Icons/Versus", WHITE)])
    return [halo, ring, badge]


def _banner():
    return node("BannerView", bottom_band(0, BANNER_HEIGHT),
                [{"type": "Image", "preserveAspect": True}, {"type": "Button", "onClick": "OnAdClicked"},
                 {"type": "BannerView"}], active=False)


def build():
    # Anchored to the middle like the badge, so that both keep clear of the quit button in a short window.
    message = label("Text - Message", box((0.5, 0.5), (0, MESSAGE_Y), (1080 - 120, MESSAGE_HEIGHT)),
                    "", HEADING, WHITE, bold=True, fit_min=30, spacing=1.1)
    quit_button = button("Button - Quit", bottom_band(QUIT_BOTTOM, QUIT_HEIGHT, 240, 240), "OnQuitClicked", "QUIT",
                         "Text - Quit", RED, INK, BODY + 4)
    content = [top_bar("Text - Title", "MATCH", back=False)] + _badge() + [message, quit_button]
    fields = {
        "MessageText": C + "Text - Message",
        "BannerView": "SafeArea/BannerView",
    }
    doc = screen("MatchScene", "MatchScene", fields, content)
    # The banner spans the safe area's bottom edge, outside the scaled content column.
    for child in doc["root"]["children"]:
        if child["name"] == "SafeArea":
            child["children"].append(_banner())
    return doc
