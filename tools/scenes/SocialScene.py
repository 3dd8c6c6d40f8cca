"""The social hub: the friend list and the chats as two large tiles (each with its badge), the
search by name and the invitation by public id as two cards holding their fields, the four player
lists in a grid, and the request for lives at the bottom with its result banner."""

from scenekit import (AMBER, BAR, BLUE, BODY, C, CAPTION, GAP, GREEN, GREY, INK, LABEL, MARGIN, MUTED, RAISED,
                      SOFT, TOUCH, WHITE, band, box, button, clicks, fill, group, icon, icon_button, image, label,
                      node, screen, span, top_bar)

TILE = 250                               # the friends and chat tiles
CARD = 270                               # the two search cards
CELL = 140                               # one button of the player-list grid
LIVES = 150                              # the life-request button
TILES_TOP = BAR + GAP
SEARCH_TOP = TILES_TOP + TILE + GAP
ADD_TOP = SEARCH_TOP + CARD + GAP
GRID_TOP = ADD_TOP + CARD + GAP
LIVES_TOP = GRID_TOP + 2 * CELL + GAP + GAP
BADGE = 76


def _tile(name, handler, sprite, color, text_name, value, x0, x1):
    """A tall button: its icon large above its label, its badge on the top right corner (hidden)."""
    badge = node("Badge", box((1, 1), (-18, -18), (BADGE, BADGE), (0.5, 0.5)),
                 [image("UI/Icons/Badge", WHITE, raycast=False, preserve=True)], active=False)
    left = x0 == 0
    rect = {"anchorMin": [x0, 1], "anchorMax": [x1, 1],
            "offsetMin": [MARGIN if left else GAP // 2, -TILES_TOP - TILE],
            "offsetMax": [-GAP // 2 if left else -MARGIN, -TILES_TOP]}
    return node(name, rect, [image("UI/Button", color, sliced=30), clicks(handler)],
                [icon("Icon", box((0.5, 1), (0, -28), (120, 120), (0.5, 1)), sprite, INK),
                 label(text_name, band(156, 80, 24, 24), value, LABEL, INK, bold=True, fit_min=24, wrap=False), badge])


def _field(name, rect, placeholder_name, placeholder, handler, path):
    """A white one-line entry; its placeholder text shows while it is empty."""
    field = {"type": "InputField", "textObject": path + "/Text", "placeholderObject": path + "/" + placeholder_name,
             "placeholder": placeholder, "onDone": handler}
    return node(name, rect, [image("UI/RoundedRect", WHITE, sliced=16), field],
                [label("Text", fill(32, 8, 32, 8), "", BODY, INK, "MiddleLeft", bold=True, fit=False, wrap=False),
                 label(placeholder_name, fill(32, 8, 32, 8), placeholder, BODY, MUTED, "MiddleLeft", fit=False,
                       wrap=False)])


def _search_card():
    path = C + "Search/SearchByName"
    title = label("Text - SearchName", band(20, 110, 32, 32), "Search by Name\n", LABEL, WHITE, "MiddleLeft",
                  bold=True, fit_min=24)
    field = _field("SearchByName", band(CARD - TOUCH - 24, TOUCH, 32, 32), "Text - Search", "Enter name...",
                   "OnSearchByNameDone", path)
    return node("Search", band(SEARCH_TOP, CARD, MARGIN, MARGIN), [image("UI/RoundedRect", RAISED, sliced=16)],
                [title, field])


def _add_friend_card():
    path = C + "AddFriend/"
    title = label("Text - InviteByTavrinID", band(20, 110, 32, 32), "Invite by Tavrin ID\n", LABEL, WHITE,
                  "MiddleLeft", bold=True, fit_min=24)
    field = _field("SearchById", band(CARD - TOUCH - 24, TOUCH, 32, 32 + TOUCH + GAP), "Text - AddFriendPlaceholder",
                   "Enter ID...", "OnAddFriendById", path + "SearchById")
    send = icon_button("Button - AddFriend", box((1, 0), (-32, 24), (TOUCH, TOUCH), (1, 0)), "OnAddFriendById",
                       "UI/Icons/Check", color=GREEN)
    banner_text = label("Text - FeedBack", fill(24, 0, 24, 0), "", BODY, WHITE, bold=True, fit_min=26)
    banner_text["components"].append({"type": "Outline", "color": "#1E2433CC", "distance": [2, -2]})
    banner = node("Image - FeedBack", fill(), [image("UI/RoundedRect", GREEN, sliced=16, raycast=False),
                                              group(0, blocks=False)], [banner_text], active=False)
    result = node("ActionButtons", fill(),
                  [{"type": "ActionButtons", "actionRect": path + "ActionButtons",
                    "feedback": path + "ActionButtons/Image - FeedBack"}], [banner])
    return node("AddFriend", band(ADD_TOP, CARD, MARGIN, MARGIN), [image("UI/RoundedRect", RAISED, sliced=16)],
                [title, field, send, result])


def _grid():
    cells = [
        ("Button - LocalRanks", "OnLocalRankingClicked", "UI/Icons/Trophy", "Text - LocalRanks", "Local Ranking"),
        ("Button - GlobalRanking", "OnGlobalRankingClicked", "UI/Icons/Globe", "Text - GlobalRanking",
         "Global Ranking"),
        ("Button - RandomLocals", "OnRandomLocalsClicked", "UI/Icons/Profile", "Text - RandomLocals",
         "Random Locals"),
        ("Button - RandomGlobals", "OnRandomGlobalsClicked", "UI/Icons/Star", "Text - RandomGlobals",
         "Random Globals"),
    ]
    kids = []
    for i, (name, handler, sprite, text_name, value) in enumerate(cells):
        left = i % 2 == 0
        top = GRID_TOP + (i // 2) * (CELL + GAP)
        rect = {"anchorMin": [0 if left else 0.5, 1], "anchorMax": [0.5 if left else 1, 1],
                "offsetMin": [MARGIN if left else GAP // 2, -top - CELL],
                "offsetMax": [-GAP // 2 if left else -MARGIN, -top]}
        kids.append(button(name, rect, handler, value, text_name, BLUE if i < 2 else AMBER, INK, LABEL - 4,
                           icon_sprite=sprite))
    return kids


def _request_lives():
    banner_text = label("Text - FeedBack", fill(24, 0, 24, 0), "", LABEL, WHITE, bold=True, fit_min=24)
    banner_text["components"].append({"type": "Outline", "color": "#1E2433CC", "distance": [2, -2]})
    banner = node("Image - FeedBack", fill(), [image("UI/RoundedRect", GREEN, sliced=16, raycast=False),
                                              group(0, blocks=False)], [banner_text], active=False)
    return button("RequestLives", band(LIVES_TOP, LIVES, MARGIN, MARGIN), "OnRequestLive", "Request Lives",
                  "Text - RequestLives", GREEN, INK, BODY, icon_sprite="UI/Icons/Heart", children=[banner])


def build():
    tiles = node("Tiles", fill(), children=[
        _tile("Button - Friends", "OnFriendsClick", "UI/Icons/Friends", BLUE, "Text - CheckFriends", "Check Friends",
              0, 0.5),
        _tile("Button - Chat", "OnChatClick", "UI/Icons/Megaphone", GREEN, "Text - Chat", "Chat with Friends", 0.5, 1),
    ])
    content = [top_bar("Text - Header", "SOCIAL"), tiles, _search_card(), _add_friend_card()] + _grid() + \
        [_request_lives()]
    fields = {
        "SearchByNameInputField": C + "Search/SearchByName",
        "SearchByIdInputField": C + "AddFriend/SearchById",
        "CheckFriendsBadge": C + "Tiles/Button - Friends/Badge",
        "ChatFriendsBadge": C + "Tiles/Button - Chat/Badge",
    }
    return screen("SocialScene", "SocialScene", fields, content)
