"""The player's profile: the avatar large in a ring with an edit badge, a card with the display name
(and its edit button) over the account id, the Facebook-link row, and one slot for the result
banners. The name entry is a light panel over a dim veil, shown while the keyboard is open."""

from scenekit import (BAR, BLUE, C, CAPTION, DIM, GAP, GOLD, GREEN, GREY, HEADING, INK, LABEL, MARGIN, MIN_HEIGHT,
                      MUTED, RAISED, SMALL, SOFT, TITLE, TOUCH, WHITE, BODY, band, box, button, clicks, fill, group,
                      icon, disc, icon_button, image, label, node, panel, screen, top_bar)

RING = 440                       # the avatar's frame
CARD = 330                       # the name and id card
ROW = 170                        # the Facebook-link row
BANNER = 130                     # the result banners
BADGE = 124                      # the coloured square holding the link icon
RING_TOP = 0
CARD_TOP = RING_TOP + RING + 32
ROW_TOP = CARD_TOP + CARD + GAP
BANNER_TOP = ROW_TOP + ROW + GAP + 8
BODY_HEIGHT = BANNER_TOP + BANNER
BODY_PATH = C + "Body/"


def _ring():
    """The avatar in a gold ring; the ring and its pencil badge open the catalogue."""
    # The avatar pictures are discs of their own: the gold shows as a ring around them.
    picture = node("Frame", fill(18, 18, 18, 18), children=[icon("Image - Avatar", fill(), "Avatar/Owl")])
    badge = disc("Button - EditAvatar", box((1, 0), (-8, 8), (TOUCH, TOUCH), (1, 0)), BLUE,
                  [clicks("OnAvatarClicked")], [icon("Icon", fill(30, 30, 30, 30), "UI/Icons/Edit", INK)],
                  raycast=True)
    return disc("Ring", box((0.5, 1), (0, -RING_TOP), (RING, RING), (0.5, 1)), GOLD,
                 [clicks("OnAvatarClicked")], [picture, badge], raycast=True)


def _card():
    """The display name with its edit button beside it, over the account id."""
    side = TOUCH + 2 * GAP
    name = label("Text - Name", band(28, 140, side, side), "", TITLE - 8, WHITE, bold=True, fit_min=36, wrap=False)
    edit = icon_button("Button - EditName", box((1, 1), (-GAP - 8, -32), (TOUCH, TOUCH), (1, 1)), "OnNameEditClick",
                       "UI/Icons/Edit", color=BLUE)
    rule = node("Rule", band(192, 3, 72, 72), [image(None, "#3A4560", raycast=False)])
    ident = label("Text - Id", band(206, 110, MARGIN, MARGIN), "", CAPTION, SOFT, bold=True, fit_min=22, spacing=1.05)
    return node("Card", band(CARD_TOP, CARD, MARGIN, MARGIN), [image("UI/RoundedRect", RAISED, sliced=16)],
                [name, edit, rule, ident])


def _facebook_row():
    """The Facebook link: its icon in a blue square, then the link's state."""
    square = node("Badge", box((0, 0.5), (24, 0), (BADGE, BADGE), (0, 0.5)),
                  [image("UI/Button", BLUE, sliced=30, raycast=False)],
                  [icon("Icon", fill(22, 26, 22, 18), "UI/Icons/Link", INK)])
    text = label("Text - Facebook", fill(24 + BADGE + 28, 12, 32, 12), "", LABEL, WHITE, "MiddleLeft", bold=True,
                 fit_min=24)
    return node("Button - Facebook", band(ROW_TOP, ROW, MARGIN, MARGIN),
                [image("UI/RoundedRect", RAISED, sliced=16), clicks("OnFacebookLinkButtonClicked")], [square, text])


def _feedback(holder):
    """A result banner holder: the banner fades in over the slot, tinted by the result."""
    path = BODY_PATH + holder
    banner_text = label("Text - FeedBack", fill(24, 0, 24, 0), "", BODY, WHITE, bold=True, fit_min=26)
    banner_text["components"].append({"type": "Outline", "color": "#1E2433CC", "distance": [2, -2]})
    banner = node("Image - FeedBack", fill(), [image("UI/RoundedRect", BLUE, sliced=16, raycast=False),
                                              group(0, blocks=False)], [banner_text], active=False)
    return node(holder, band(BANNER_TOP, BANNER, MARGIN, MARGIN),
                [{"type": "ActionButtons", "actionRect": path, "feedback": path + "/Image - FeedBack"}], [banner])


def _name_entry():
    """The veil and the light panel holding the name field, over everything while typing."""
    field = node("NameInput", band(120, 150, 40, 40),
                 [image("UI/RoundedRect", WHITE, sliced=16),
                  {"type": "InputField", "characterLimit": 12, "textObject": "NameEntry/Column/Panel/NameInput/Text"}],
                 [label("Text", fill(32, 8, 32, 8), "", HEADING, INK, "MiddleCenter", bold=True, fit=False,
                        wrap=False)])
    title = label("Text - EntryTitle", band(28, 80, 40, 40), "", LABEL, INK, bold=True, fit_min=26)
    hint = label("Text - Hint", band(292, 70, 40, 40), "", CAPTION, MUTED, fit_min=SMALL - 6)
    # Cancel at the left, OK at the right, each half the panel.
    cancel = button("Button - NameCancel", {"anchorMin": [0, 1], "anchorMax": [0.5, 1], "offsetMin": [40, -384 - TOUCH],
                                            "offsetMax": [-GAP // 2, -384]},
                    "OnNameCancelClick", "Cancel", "Text - NameCancel", GREY, INK, LABEL)
    ok = button("Button - NameOk", {"anchorMin": [0.5, 1], "anchorMax": [1, 1], "offsetMin": [GAP // 2, -384 - TOUCH],
                                    "offsetMax": [-40, -384]},
                "OnNameOkClick", "OK", "Text - NameOk", GREEN, INK, LABEL)
    box_ = panel("Panel", band(BAR + GAP, 384 + TOUCH + 36, MARGIN, MARGIN), [title, field, hint, cancel, ok])
    column = node("Column", fill(), [{"type": "ScaleFitter", "referenceWidth": 1080, "minimumHeight": MIN_HEIGHT}],
                  [box_])
    return node("NameEntry", fill(), [image(None, DIM)], [column], active=False)


def build():
    body = node("Body", {"anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "pivot": [0.5, 0.5],
                         "anchoredPosition": [0, -BAR / 2], "sizeDelta": [0, BODY_HEIGHT]},
                children=[_ring(), _card(), _facebook_row(), _feedback("ActionButtons"), _feedback("Facebook")])
    content = [top_bar("Text - Title", "PROFILE"), body]
    fields = {
        "IdentityText": BODY_PATH + "Card/Text - Name",
        "IdText": BODY_PATH + "Card/Text - Id",
        "Avatar": BODY_PATH + "Ring/Frame/Image - Avatar",
        "NameInput": "NameEntry/Column/Panel/NameInput",
    }
    return screen("ProfileScene", "ProfileScene", fields, content, extra_root=[_name_entry()])
