"""The main menu: the player's card, lives and gold, the rewarded-ad button, the big play button with
the style under it, the row of ways out, and the first-visit panel over a dim veil."""

from scenekit import (AMBER, BLUE, BODY, C, CAPTION, DIM, GAP, GREEN, GREY, HEADING, INK, LABEL, MARGIN, MUTED,
                      RAISED, SOFT, TITLE, TOUCH, WHITE, band, bottom_band, box, button, card, clicks, column, fill,
                      icon, icon_button, image, label, node, panel, screen)

CARD = 210          # the player's card
AVATAR = 180        # the avatar's round frame
PILL = 124          # lives and gold
AD = (600, 144)     # the rewarded-ad button
PLAY = (680, 230)   # the play button
MENU = 168          # the icons of the bottom row
MENU_GAP = (1080 - 2 * MARGIN - 5 * MENU) / 4
CAPTION_HEIGHT = 52
TILE = 100          # the letter tiles of the name

PILL_TOP = MARGIN + CARD + GAP
AD_TOP = PILL_TOP + PILL + 28
# Centred between the top and the bottom groups, in a column of any height.
PLAY_OFFSET = -150


def _player_card():
    # The avatar pictures are discs with their own rim.
    avatar = node("Avatar", box((0, 0.5), (24, 0), (AVATAR, AVATAR), (0, 0.5)),
                  children=[node("Image - Avatar", fill(), [image("Avatar/Owl", WHITE, raycast=False, preserve=True)])])
    text_left = 24 + AVATAR + 32
    name = label("Text - Name", {"anchorMin": [0, 0.5], "anchorMax": [1, 1], "offsetMin": [text_left, 0],
                                 "offsetMax": [-124, -22]}, "", HEADING, WHITE, "LowerLeft", bold=True, fit_min=32)
    level = label("Text - Level", {"anchorMin": [0, 0], "anchorMax": [1, 0.5], "offsetMin": [text_left, 22],
                                   "offsetMax": [-124, -6]}, "", LABEL, AMBER, "UpperLeft", bold=True, fit_min=24)
    go = icon("Icon - Profile", box((1, 0.5), (-36, 0), (72, 72), (1, 0.5)), "UI/Icons/Profile", SOFT)
    return card("Button - Profile", band(MARGIN, CARD, MARGIN, MARGIN), [avatar, name, level, go],
                [clicks("OnProfileClick")])


def _pill(name, left, right, sprite, text_name, glow=False):
    kids = []
    centre = 24 + 48
    if glow:
        kids.append(node("Glow", box((0, 0.5), (centre, 0), (176, 176), (0.5, 0.5)),
                         [image("UI/Icons/CoinGlow", "#FFFFFF40", raycast=False, preserve=True)]))
    kids.append(icon("Icon", box((0, 0.5), (centre, 0), (96, 96), (0.5, 0.5)), sprite, WHITE))
    kids.append(label(text_name, fill(140, 6, 28, 0), "", HEADING, WHITE, "MiddleLeft", bold=True, fit_min=28))
    rect = {"anchorMin": [left, 0], "anchorMax": [right, 1],
            "offsetMin": [MARGIN if left == 0 else GAP / 2, 0], "offsetMax": [-(MARGIN if right == 1 else GAP / 2), 0]}
    return card(name, rect, kids)


def _menu_row():
    entries = [
        ("Button - PVP", "OnPVPClick", "UI/Icons/Versus", BLUE),
        ("Button - Social", "OnSocialClick", "UI/Icons/Social", BLUE),
        ("Button - Shop", "OnShopClick", "UI/Icons/Shop", BLUE),
        ("Button - Settings", "OnSettingsClick", "UI/Icons/Settings", GREY),
        ("Button - HowTo", "OnHowToClick", "UI/Icons/Help", GREY),
    ]
    buttons = []
    for i, (name, handler, sprite, colour) in enumerate(entries):
        x = (i - 2) * (MENU + MENU_GAP)
        kids = ()
        if handler == "OnSocialClick":
            kids = [node("Badge", box((1, 1), (-14, -12), (64, 64), (0.5, 0.5)),
                         [image("UI/Icons/Badge", WHITE, raycast=False, preserve=True)], active=False)]
        buttons.append(icon_button(name, box((0.5, 0.5), (x, 0), (MENU, MENU)), handler, sprite, colour, INK,
                                   children=kids))
    return node("Menu", bottom_band(MARGIN + CAPTION_HEIGHT + 6, MENU), children=buttons)


def _menu_captions():
    names = ["Text - PVP", "Text - Social", "Text - Shop", "Text - Settings", "Text - HowTo"]
    values = ["Versus", "Social", "Shop", "Settings", "How To"]
    kids = [label(n, box((0.5, 0.5), ((i - 2) * (MENU + MENU_GAP), 0), (MENU + MENU_GAP - 8, CAPTION_HEIGHT)), v,
                  CAPTION, SOFT, bold=True, fit_min=20)
            for i, (n, v) in enumerate(zip(names, values))]
    return node("Texts", bottom_band(MARGIN, CAPTION_HEIGHT), children=kids)


def _logo():
    """The game's name in letter tiles, as on the splash."""
    colours = [GREEN, BLUE, AMBER]
    tiles = []
    for i, letter in enumerate("LETTRIX"):
        tile = node("Tile %d" % i, {"anchoredPosition": [(i - 3) * (TILE + 12), 8 if i % 2 else -8],
                                    "sizeDelta": [TILE, TILE], "rotation": 4 if i % 2 == 0 else -4},
                    [image("UI/Tile", colours[i % 3], raycast=False)],
                    [label("Letter", fill(0, 6, 0, 0), letter, 66, INK, bold=True, fit=False)])
        tiles.append(tile)
    return node("Logo", box((0.5, 1), (0, 0), (7 * (TILE + 12), TILE + 16), (0.5, 1)), children=tiles)


def _play():
    play_top = TILE + 16 + 40
    play = button("Button - Play", box((0.5, 1), (0, -play_top), PLAY, (0.5, 1)), "OnPlayClick", "PLAY", "Text - Play",
                  GREEN, INK, TITLE + 12, icon_sprite="UI/Icons/Play")
    # The play icon sits larger at this size.
    play["children"][0]["rect"] = {"anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5],
                                   "anchoredPosition": [48, 4], "sizeDelta": [120, 120]}
    play["children"][1]["rect"] = fill(160, 10, 48, 0)
    style = label("Text - Style", box((0.5, 0), (0, 0), (PLAY[0], 70), (0.5, 0)), "Paced", LABEL + 6, WHITE, bold=True)
    height = play_top + PLAY[1] + 16 + 70
    return node("Play", box((0.5, 0.5), (0, PLAY_OFFSET), (PLAY[0], height)), children=[_logo(), play, style])


def _watch_ad():
    caption = label("Text - RewardedAd", fill(124, 10, 20, 4), "Earn\n20 Golds", CAPTION + 4, INK, bold=True,
                    fit_min=20, spacing=1.0)
    ad_icon = icon("Icon", box((0, 0.5), (28, 4), (84, 84), (0, 0.5)), "UI/Icons/WatchAd", INK)
    return node("Button - WatchAd", box((0.5, 1), (0, -(AD_TOP + AD[1] / 2)), AD, (0.5, 0.5)),
                [image("UI/Button", AMBER, sliced=30), clicks("OnWatchAdClick")], [ad_icon, caption])


TUTORIAL_LINES = [
    ("UI/Icons/Play", GREEN, "Tap PLAY for a solo game in your style."),
    ("UI/Icons/Versus", BLUE, "Versus: a match against the bot or a friend."),
    ("UI/Icons/Social", BLUE, "Social: your friends, requests and chats."),
    ("UI/Icons/WatchAd", AMBER, "Watch an ad now and then for free gold."),
]
LINE = 132


def _tutorial():
    title = label("Text - Title", band(44, 90, 48, 48), "Welcome to Lettrix!", HEADING, INK, bold=True, fit_min=32)
    lines = []
    for i, (sprite, colour, value) in enumerate(TUTORIAL_LINES):
        chip = node("Icon", box((0, 0.5), (0, 0), (104, 104), (0, 0.5)), [image("UI/Button", colour, sliced=30, raycast=False)],
                    [icon("Icon", fill(20, 22, 20, 16), sprite, INK)])
        text_node = label("Text - Line", fill(104 + 28, 0, 0, 0), value, BODY - 6, MUTED, "MiddleLeft", fit_min=24)
        lines.append(node("Line %d" % i, band(170 + i * (LINE + 8), LINE, 56, 56), children=[chip, text_node]))
    close = button("Button - Close", box((0.5, 0), (0, 56), (440, TOUCH + 12), (0.5, 0)), "OnTutorialCloseClicked",
                   "GOT IT", "Text - Close", GREEN, INK, LABEL, icon_sprite="UI/Icons/Check")
    sheet = panel("Panel", box((0.5, 0.5), (0, 0), (920, 170 + 4 * (LINE + 8) + 56 + TOUCH + 12 + 48)),
                  [title] + lines + [close])
    # The veil takes every tap that misses the panel, so the menu below stays untouched.
    return node("TutorialInfo", fill(), [image(None, DIM)], [column([sheet])], active=False)


def build():
    content = [
        _player_card(),
        node("Resources", band(PILL_TOP, PILL), children=[
            _pill("Lives", 0, 0.5, "UI/Icons/Heart", "Text - Lives"),
            _pill("Golds", 0.5, 1, "UI/Icons/Coin", "Text - Golds", glow=True),
        ]),
        _watch_ad(),
        _play(),
        _menu_row(),
        _menu_captions(),
    ]
    card_path = C + "Button - Profile/"
    fields = {
        "AvatarImage": card_path + "Avatar/Image - Avatar",
        "NameText": card_path + "Text - Name",
        "LevelText": card_path + "Text - Level",
        "LivesText": C + "Resources/Lives/Text - Lives",
        "GoldsText": C + "Resources/Golds/Text - Golds",
        "HearthSprite": C + "Resources/Lives/Icon",
        "GoldGlowSprite": C + "Resources/Golds/Glow",
        "RewardedAdText": C + "Button - WatchAd/Text - RewardedAd",
        "WatchAdIcon": C + "Button - WatchAd",
        "SocialBadge": C + "Menu/Button - Social/Badge",
        "TutorialInfo": "TutorialInfo",
        "PlayText": C + "Play/Button - Play/Text - Play",
        "StyleText": C + "Play/Text - Style",
        "PVPText": C + "Texts/Text - PVP",
        "SocialText": C + "Texts/Text - Social",
        "ShopText": C + "Texts/Text - Shop",
        "SettingsText": C + "Texts/Text - Settings",
        "HowToText": C + "Texts/Text - HowTo",
        "TutorialTitleText": "TutorialInfo/Column/Panel/Text - Title",
        "TutorialLineTexts": ["TutorialInfo/Column/Panel/Line %d/Text - Line" % i for i in range(len(TUTORIAL_LINES))],
        "TutorialCloseText": "TutorialInfo/Column/Panel/Button - Close/Text - Close",
    }
    return screen("MainScene", "MainScene", fields, content, extra_root=[_tutorial()])
