"""The shop: under the top bar, the shop's emblem, then the gold-for-life card (a heart, the price
and the player's gold, its confirmation sliding in from the card's right edge) and the big blue
Facebook invitation button. Both show their results on a banner over themselves."""

from scenekit import (BAR, BLUE, BODY, C, GAP, GOLD, GREEN, GREY, INK, MARGIN, RAISED_EDGE, TOUCH, WHITE,
                      box, clicks, disc, fill, group, icon, icon_button, image, label, node, screen, top_bar)

EMBLEM = 300                    # the shop's emblem
HALO = 372                      # the ring around it
ROW = 320                       # the gold-for-life card
INVITE = 320                    # the invitation button
HEART = 190                     # the heart at the card's left
AREA = GAP + TOUCH + 16 + TOUCH + GAP   # the confirmation panel's width
BADGE = TOUCH                   # the buy badge at the card's right, where the panel slides in
ROW_TOP = HALO + 3 * GAP
INVITE_TOP = ROW_TOP + ROW + 2 * GAP
BODY_HEIGHT = INVITE_TOP + INVITE
BODY_PATH = C + "Body/"


def _banner(size=BODY):
    """A result banner over its holder, hidden and transparent until a result shows."""
    text = label("Text - FeedBack", fill(24, 0, 24, 0), "", size, WHITE, bold=True, fit_min=26)
    text["components"].append({"type": "Outline", "color": "#1E2433CC", "distance": [2, -2]})
    return node("Image - FeedBack", fill(), [image("UI/RoundedRect", GREEN, sliced=16, raycast=False),
                                             group(0, blocks=False)], [text], active=False)


def _confirmation():
    """Confirm and cancel, parked past the card's right edge until the card opens them."""
    confirm = icon_button("Button - Confirm", box((0, 0.5), (GAP, 0), (TOUCH, TOUCH), (0, 0.5)),
                          "OnAddLivesConfirmClick", "UI/Icons/Check", color=GREEN)
    cancel = icon_button("Button - Cancel", box((1, 0.5), (-GAP, 0), (TOUCH, TOUCH), (1, 0.5)), "OnAddLiveClicked",
                         "UI/Icons/Close", color=GREY)
    return node("ActionButtons", box((1, 0.5), (AREA, 0), (AREA, ROW), (0.5, 0.5)),
                [image("UI/RoundedRect", RAISED_EDGE, sliced=16),
                 {"type": "ActionItem", "actionRect": BODY_PATH + "AddLives/ActionButtons"}],
                [confirm, cancel])


def _add_lives():
    """The card: a tap opens (or closes) the confirmation, which slides over the buy badge."""
    heart = icon("Image - Heart", box((0, 0.5), (MARGIN, 0), (HEART, HEART), (0, 0.5)), "UI/Icons/Heart")
    # The message ends where the panel's left half begins; it gives up the other half when open.
    message = node("Message", fill(MARGIN + HEART + GAP, 24, AREA / 2, 24), children=[
        label("Text - AddLives", fill(), "", BODY, WHITE, "MiddleLeft", bold=True, fit_min=26, spacing=1.05)])
    badge = node("Badge", box((1, 0.5), (-(AREA / 2 - BADGE) / 2, 0), (BADGE, BADGE), (1, 0.5)),
                 [image("UI/Button", GREEN, sliced=30, raycast=False)],
                 [icon("Icon", fill(26, 30, 26, 22), "UI/Icons/Shop", INK)])
    return node("AddLives", {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                             "anchoredPosition": [0, -ROW_TOP], "sizeDelta": [-2 * MARGIN, ROW]},
                [image("UI/RoundedRect", "#2A3247", sliced=16), clicks("OnAddLiveClicked"), {"type": "RectMask"}],
                [heart, message, badge, _confirmation(), _banner()])


def _facebook_invite():
    """The invitation: the friends icon in a white square, the offer (or the count-down) beside it."""
    square = node("Badge", box((0, 0.5), (MARGIN, 4), (HEART, HEART), (0, 0.5)),
                  [image("UI/RoundedRect", "#FFFFFF40", sliced=16, raycast=False)],
                  [icon("Icon", fill(28, 28, 28, 28), "UI/Icons/Friends", INK)])
    caption = label("Text - FacebookInvite", fill(MARGIN + HEART + GAP + 8, 32, MARGIN, 24), "", BODY, INK,
                    "MiddleLeft", bold=True, fit_min=26, spacing=1.05)
    path = BODY_PATH + "FacebookInvite/ActionButtons"
    feedback = node("ActionButtons", fill(),
                    [{"type": "ActionButtons", "actionRect": path, "feedback": path + "/Image - FeedBack"}],
                    [_banner()])
    return node("FacebookInvite", {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                   "anchoredPosition": [0, -INVITE_TOP], "sizeDelta": [-2 * MARGIN, INVITE]},
                [image("UI/Button", BLUE, sliced=30), clicks("OnFacebookInviteClicked")],
                [square, caption, feedback])


def build():
    inner = disc("Coin", box((0.5, 0.5), (0, 0), (EMBLEM, EMBLEM)), GOLD,
                 children=[icon("Icon", fill(64, 64, 64, 64), "UI/Icons/Shop", INK)])
    emblem = disc("Emblem", box((0.5, 1), (0, 0), (HALO, HALO), (0.5, 1)), RAISED_EDGE, children=[inner])
    body = node("Body", {"anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "pivot": [0.5, 0.5],
                         "anchoredPosition": [0, -BAR / 2], "sizeDelta": [0, BODY_HEIGHT]},
                children=[emblem, _add_lives(), _facebook_invite()])
    # The back button is named "Back": the screen hides it while a purchase is being confirmed.
    back = icon_button("Back", box((0, 0.5), (MARGIN, 0), (TOUCH, TOUCH), (0, 0.5)), "OnBackClick",
                       "UI/Icons/Back", color=GREY)
    content = [top_bar("Text - Title", "SHOP", back=False, right=[back]), body]
    fields = {"FacebookInviteText": BODY_PATH + "FacebookInvite/Text - FacebookInvite"}
    return screen("ShopScene", "ShopScene", fields, content)
