"""The dictionary list: a scrolling column of cards, one per dictionary, the chosen one ticked."""

from scenekit import (BAR, BLUE, C, GAP, GREEN, INK, LABEL, MARGIN, RAISED, WHITE, box, clicks, fill, icon, image,
                      label, node, screen, top_bar)

ROW = 132       # nine dictionaries fit the list whole at the column's least height (1600)
CODE = 110       # the square holding the language code


def _row_template():
    code = node("Code", box((0, 0.5), (24, 0), (CODE, CODE), (0, 0.5)), [image("UI/Button", BLUE, sliced=30, raycast=False)],
                [label("Text - Code", fill(8, 12, 8, 4), "", LABEL, INK, bold=True, fit_min=24)])
    name = label("Text - Language", fill(24 + CODE + 32, 8, 140, 8), "", LABEL + 4, WHITE, "MiddleLeft", bold=True,
                 fit_min=28)
    # The table's rows carry the name twice ("language" and "name"); the card shows it once.
    info = node("Text - Info", fill(24 + CODE + 32, 8, 140, 8), [], active=False)
    info["components"] = [{"type": "Text", "text": "", "fontSize": LABEL, "color": WHITE, "alignment": "MiddleLeft",
                           "raycastTarget": False}]
    check = icon("Check", box((1, 0.5), (-32, 0), (84, 84), (1, 0.5)), "UI/Icons/Check", GREEN)
    check["active"] = False
    rect = {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, 0],
            "sizeDelta": [0, ROW]}
    return node("Row", rect, [image("UI/RoundedRect", RAISED, sliced=16), clicks("OnTableItemClicked")],
                [code, name, info, check])


def build():
    content_rect = {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, 0],
                    "sizeDelta": [0, ROW]}
    viewport = node("Viewport", fill(), [image(None, "#00000001"), {"type": "RectMask"}],
                    [node("Content", content_rect, children=[_row_template()])])
    path = C + "List/"
    table = node("List", fill(MARGIN, MARGIN, MARGIN, BAR + GAP),
                 [{"type": "ScrollView", "content": path + "Viewport/Content", "viewport": path + "Viewport",
                   "vertical": True, "movementType": "Elastic"},
                  {"type": "TavrinTable"}],
                 [viewport])
    content = [top_bar("Text - Info", "DICTIONARIES"), table]
    return screen("DictionariesScene", "DictionariesScene", {"Table": path[:-1]}, content)
