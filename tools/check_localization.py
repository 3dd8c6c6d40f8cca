#!/usr/bin/env python3
"""Checks that every text the game localises has a row in resources/Localization.json, in English
and in Turkish.

Usage: tools/check_localization.py [ROOT]   (ROOT: the source tree; default the one holding this file)

What counts as a localised text:
- in the C++ sources, the literal handed to a localising call: TavrinLocalizer::Localize, the
  game's Localize, and the helpers listed in HELPERS (format strings included; adjacent literals
  join; each branch of `cond ? "a" : "b"` counts);
- a call whose text is built at run time must be listed in RUN_TIME with where its texts come from
  (a key table in the code, an enumeration, a catalogue) or why it needs none (a forwarder); an
  unlisted one fails the check, so a new call form cannot slip past it;
- in the game's scene assets (those in resources/scenes/SceneSet.json), every text a player reads
  in English: scene texts carry no mark of their own, the scene's code puts the localised text over
  them, so a text with words in it must be a key, or be listed in SCENE_PLACEHOLDERS with the key
  that replaces it.

The table itself: every row has English and non-empty Turkish texts, the same {N} placeholders in
both, and an English text appears once. Prints one line per fault, naming the key and where it is
used, and exits 1 when there is any.
"""

import json
import os
import re
import sys

SOURCE_FOLDERS = ["base", "protocol", "puzzle", "platform", "engine", "services", "frame", "net", "game", "chat",
                  "screens", "app"]
TABLE = "resources/Localization.json"
LANGUAGES = ["en", "tr"]

# Localising calls: (file or None for everywhere, function name, index of the argument holding the key).
HELPERS = [
    (None, "Localize", 0),
    ("engine/DisplayAdPresenter.cpp", "L", 0),
    ("screens/StyleScene.cpp", "Put", 1),
    ("screens/FatalErrorScene.cpp", "LocalizeOrEnglish", 0),
    ("screens/MatchScene.cpp", "Key", 0),
]

# Files that define the localiser itself: their calls hand on whatever they are given.
DEFINING_FILES = {"frame/TavrinLocalizer.h", "frame/TavrinLocalizer.cpp"}

# Scene texts the scene's code replaces with a text built from another key.
SCENE_PLACEHOLDERS = {
    ("MainScene", "Earn\n20 Golds"): "Earn\n{0} Golds",   # the rewarded ad's prize, formatted
    ("ReportScene", "+0 Golds"): "Golds",                 # "{0} {1}": the won gold, then the word
}

# The game's scenes that are not checked, and why.
SCENES_NOT_CHECKED = {}

KEYWORDS = {"return", "co_return", "co_yield", "co_await", "case", "else", "throw", "do", "new", "delete", "sizeof"}


class Fault(Exception):
    pass


# ---------------------------------------------------------------- C++ tokens

TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^(\s]{0,16})\((?P<rawbody>.*?)\)(?P=delim)")
  | (?P<string>(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*")
  | (?P<char>(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*')
  | (?P<number>\.?[0-9](?:[0-9a-zA-Z_.']|[eEpP][+-])*)
  | (?P<name>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>::|->|\.\.\.|[-+*/%&|^!=<>]=?|&&|\|\||<<|>>|.)
""", re.S | re.X)

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'", "a": "\a", "b": "\b",
           "f": "\f", "v": "\v", "?": "?"}


def decode(literal):
    body = literal[literal.index('"') + 1:-1]
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif e in "01234567":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        elif e in "uU":
            n = 4 if e == "u" else 8
            out += chr(int(body[i + 2:i + 2 + n], 16)).encode("utf-8")
            i += 2 + n
        else:
            out += ESCAPES.get(e, e).encode("utf-8")
            i += 2
    return out.decode("utf-8", errors="replace")


class Token:
    def __init__(self, kind, text, line, value=None):
        self.kind, self.text, self.line, self.value = kind, text, line, value

    def __repr__(self):
        return self.text


def tokens(source):
    out = []
    line = 1
    for m in TOKEN.finditer(source):
        kind = m.lastgroup if m.lastgroup not in ("delim", "rawbody") else "raw"
        text = m.group(0)
        if kind == "raw":
            out.append(Token("string", text, line, m.group("rawbody")))
        elif kind == "string":
            out.append(Token("string", text, line, decode(text)))
        elif kind not in ("space", "comment"):
            out.append(Token(kind, text, line))
        line += text.count("\n")
    # Preprocessor lines are left out: an #include's "file" is no text.
    kept = []
    skip_line = None
    previous_line = 0
    for t in out:
        if t.text == "#" and t.line != previous_line:
            skip_line = t.line
        previous_line = t.line
        if skip_line == t.line:
            continue
        kept.append(t)
    return kept


OPEN = {"(": ")", "[": "]", "{": "}"}


def matching(toks, i):
    """Index of the bracket closing the one at i."""
    depth = 0
    for j in range(i, len(toks)):
        if toks[j].text in OPEN:
            depth += 1
        elif toks[j].text in OPEN.values():
            depth -= 1
            if depth == 0:
                return j
    raise Fault(f"line {toks[i].line}: unbalanced '{toks[i].text}'")


def split_top(toks, separator=","):
    """Splits a token list at top-level separators (template angle brackets are not tracked)."""
    parts, current, depth = [], [], 0
    for t in toks:
        if t.text in OPEN:
            depth += 1
        elif t.text in OPEN.values():
            depth -= 1
        if depth == 0 and t.text == separator:
            parts.append(current)
            current = []
        else:
            current.append(t)
    parts.append(current)
    return parts


def texts_of(arg):
    """The keys an argument stands for: [(text, line)], or None when it is built at run time."""
    depth = 0
    question = None
    for i, t in enumerate(arg):
        if t.text in OPEN:
            depth += 1
        elif t.text in OPEN.values():
            depth -= 1
        elif depth == 0 and t.text == "?":
            question = i
            break
    if question is not None:
        # cond ? a : b, with the colon that closes this question (nested ones counted).
        nested = 0
        depth = 0
        for j in range(question + 1, len(arg)):
            t = arg[j]
            if t.text in OPEN:
                depth += 1
            elif t.text in OPEN.values():
                depth -= 1
            elif depth == 0 and t.text == "?":
                nested += 1
            elif depth == 0 and t.text == ":":
                if nested == 0:
                    first, second = texts_of(arg[question + 1:j]), texts_of(arg[j + 1:])
                    return None if first is None or second is None else first + second
                nested -= 1
        return None
    while len(arg) >= 2 and arg[0].text == "(" and matching(arg, 0) == len(arg) - 1:
        arg = arg[1:-1]
    if arg and all(t.kind == "string" for t in arg):
        return [("".join(t.value for t in arg), arg[0].line)]
    return None


def literal_runs(toks):
    """Every run of adjacent string literals: [(text, line)]."""
    runs, i = [], 0
    while i < len(toks):
        if toks[i].kind == "string":
            j = i
            while j < len(toks) and toks[j].kind == "string":
                j += 1
            runs.append(("".join(t.value for t in toks[i:j]), toks[i].line))
            i = j
        else:
            i += 1
    return runs


def source_text(toks):
    return " ".join(t.text for t in toks)


# ---------------------------------------------------------------- where run-time texts come from

def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def function_body(root, path, name):
    toks = tokens(read(root, path))
    for i in range(len(toks) - 2):
        if toks[i].text == name and toks[i + 1].text == "(":
            j = matching(toks, i + 1) + 1
            while j < len(toks) and toks[j].text not in ("{", ";"):
                j += 1
            if j < len(toks) and toks[j].text == "{":
                return toks[j:matching(toks, j) + 1]
    raise Fault(f"{path}: no function {name}() to read keys from")


def initializer(root, path, name):
    toks = tokens(read(root, path))
    for i in range(len(toks) - 1):
        if toks[i].text == name:
            j = i + 1
            while j < len(toks) and toks[j].text in ("[", "]", "="):
                j += 1
            if j > i + 1 and j < len(toks) and toks[j].text == "{":
                return toks[j + 1:matching(toks, j)]
    raise Fault(f"{path}: no initializer {name} to read keys from")


def literals_in_function(path, name):
    """Every literal in function `name`: a key table the function returns."""
    return lambda root: [(text, f"{path}:{line}") for text, line in literal_runs(function_body(root, path, name))]


def column_of_table(path, name, column):
    """Literal number `column` of each row of the braced table `name`."""
    def keys(root):
        found = []
        for row in split_top(initializer(root, path, name)):
            if row and row[0].text == "{":
                runs = literal_runs(row)
                if column < len(runs):
                    found.append((runs[column][0], f"{path}:{runs[column][1]}"))
        return found
    return keys


def enum_members(path, name):
    """The member names of enumeration `name` (shown through their names)."""
    def keys(root):
        toks = tokens(read(root, path))
        for i in range(len(toks) - 2):
            if toks[i].text == "enum" and toks[i + 1].text == "class" and toks[i + 2].text == name:
                j = i + 3
                while toks[j].text != "{":
                    j += 1
                body = toks[j + 1:matching(toks, j)]
                return [(part[0].text, f"{path}:{part[0].line}") for part in split_top(body) if part]
        raise Fault(f"{path}: no enumeration {name}")
    return keys


def catalogue_names(path, section, member):
    """Member `member` of every entry of `section` in a JSON catalogue."""
    def keys(root):
        data = json.loads(read(root, path))
        return [(entry[member], f"{path} ({section})") for entry in data[section] if isinstance(entry.get(member), str)]
    return keys


def forwarded(reason):
    return reason


# (file, the argument as written) -> where its texts come from, or why it needs no check of its own.
RUN_TIME = {
    ("screens/TutorialScene.cpp", "keys [ i ]"): literals_in_function("screens/TutorialScene.cpp", "ItemKeys"),
    ("screens/MainScene.cpp", "lines [ i ]"): literals_in_function("screens/MainScene.cpp", "TutorialLineKeys"),
    ("screens/MainScene.cpp", "base :: EnumToString ( _currentStyle )"): enum_members("game/GameEnums.h", "GameStyle"),
    ("screens/ProfileScene.cpp", "key"): column_of_table("screens/ProfileScene.cpp", "labels", 1),
    ("screens/AvatarsScene.cpp", "NameOf ( item )"): catalogue_names("resources/GameConsts.json", "avatars", "name"),
    ("game/GameConsts.cpp", "row . name"): column_of_table("game/GameConsts.cpp", "DictionaryRows", 0),
    ("screens/StyleScene.cpp", "key"): forwarded("Put's parameter: the literals its callers pass are checked"),
    ("app/main.cpp", "text"): forwarded("the advertisements' localiser: the presenter's L(...) texts are checked"),
    ("game/Game.cpp", "text"): forwarded("the game's Localize: its callers' literals are checked"),
    ("screens/MatchScene.cpp", "Text"): forwarded("a Message's key: the literals given to Key are checked"),
    ("screens/FatalErrorScene.cpp", "text"): forwarded("LocalizeOrEnglish's parameter: its callers' literals are checked"),
    ("app/TutorialPicturesTool.cpp", "picture . at ( \"title\" ) . get < std :: string > ( )"): lambda root: [
        (picture["title"], "tools/tutorial_pictures.json: " + picture["name"])
        for picture in json.load(open(os.path.join(root, "tools/tutorial_pictures.json"), encoding="utf-8"))["pictures"]],
    ("app/main.cpp", "english"): lambda root: [("Another Lettrix is already using the data folder {0}",
                                                "app/main.cpp: the data folder in use")],
}


# ---------------------------------------------------------------- the sources

def source_files(root):
    for folder in SOURCE_FOLDERS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".cpp", ".h", ".hpp")):
                    yield os.path.relpath(os.path.join(base, name), root).replace(os.sep, "/")


def code_uses(root, faults):
    """[(key, where)] for every localised text of the C++ sources; unlisted run-time texts go to `faults`."""
    uses = []
    seen_run_time = set()
    for path in source_files(root):
        if path in DEFINING_FILES:
            continue
        toks = tokens(read(root, path))
        for i, t in enumerate(toks):
            if t.kind != "name" or i + 1 >= len(toks) or toks[i + 1].text != "(":
                continue
            helper = next((h for h in HELPERS if h[1] == t.text and h[0] in (None, path)), None)
            if helper is None:
                continue
            before = toks[i - 1] if i > 0 else None
            if before is not None and before.text in (".", "->"):
                continue  # a member of something else (a scene's Localize pass, a manager's)
            if before is not None and before.text == "::":
                if i < 2 or toks[i - 2].text != "TavrinLocalizer":
                    continue  # another class's member, defined here
                before = toks[i - 3] if i >= 3 else None
            if before is not None and ((before.kind == "name" and before.text not in KEYWORDS) or before.text in (">", "*", "&")):
                continue  # a declaration: a type stands before the name
            close = matching(toks, i + 1)
            args = split_top(toks[i + 2:close])
            if len(args) <= helper[2] or not args[helper[2]]:
                continue  # no key argument: not this helper's call form
            arg = args[helper[2]]
            if arg[0].text == "[":
                continue  # a lambda: the localiser itself being set up (the game's Localize member)
            found = texts_of(arg)
            where = f"{path}:{t.line}"
            if found is not None:
                uses.extend((text, where) for text, _ in found)
                continue
            written = source_text(arg)
            source = RUN_TIME.get((path, written))
            if source is None:
                faults.append(f"{where}: a text built at run time goes to {t.text}({written}); list where its texts "
                              f"come from in RUN_TIME of tools/check_localization.py")
                continue
            seen_run_time.add((path, written))
            if callable(source):
                uses.extend((text, f"{from_} (by {where})") for text, from_ in source(root))
    for (path, written) in RUN_TIME:
        if (path, written) not in seen_run_time and os.path.exists(os.path.join(root, path)):
            faults.append(f"{path}: RUN_TIME of tools/check_localization.py lists {written!r}, "
                          f"which no localising call there uses any more")
    return uses


# ---------------------------------------------------------------- the scenes

TAG = re.compile(r"</?(?:b|u|i|color(?:=[^>]*)?|size(?:=[^>]*)?)>")


def has_words(text):
    """Whether a player reads it as words: two letters or more (the logo's tiles, digits and clocks are not)."""
    return sum(c.isalpha() for c in TAG.sub("", text)) >= 2


def scene_uses(root, faults):
    uses = []
    try:
        names = json.loads(read(root, "resources/scenes/SceneSet.json"))["scenes"]
    except (OSError, ValueError, KeyError) as e:
        faults.append(f"resources/scenes/SceneSet.json: cannot list the game's scenes ({e})")
        return uses
    for name in names:
        if name in SCENES_NOT_CHECKED:
            continue
        path = f"resources/scenes/{name}.json"
        try:
            scene = json.loads(read(root, path))
        except (OSError, ValueError) as e:
            faults.append(f"{path}: cannot read the scene ({e})")
            continue
        builder = f"tools/scenes/{name}.py"
        label = f"{path} ({builder})" if os.path.exists(os.path.join(root, builder)) else path

        def walk(obj, trail):
            trail = f"{trail}/{obj.get('name', '?')}" if trail else obj.get("name", "?")
            for component in obj.get("components", []):
                for prop in ("text", "placeholder", "label"):
                    value = component.get(prop)
                    if isinstance(value, str) and has_words(value):
                        key = SCENE_PLACEHOLDERS.get((name, value), value)
                        uses.append((key, f"{label}: {trail} {component.get('type')}.{prop}"))
            for child in obj.get("children", []):
                walk(child, trail)

        walk(scene.get("root", {}), "")
    return uses


# ---------------------------------------------------------------- the table

PLACEHOLDER = re.compile(r"\{(\d+)(?::[^}]*)?\}")


def read_table(root, faults):
    try:
        rows = json.loads(read(root, TABLE))
    except (OSError, ValueError) as e:
        faults.append(f"{TABLE}: cannot read the table ({e})")
        return {}
    if not isinstance(rows, list):
        faults.append(f"{TABLE}: the table is not a JSON array")
        return {}
    table = {}
    for number, row in enumerate(rows, start=1):
        where = f"{TABLE}: row {number}"
        if not isinstance(row, dict) or not isinstance(row.get("en"), str):
            faults.append(f"{where}: not an object with an English text")
            continue
        key = row["en"]
        if key in table:
            if table[key] != row:
                faults.append(f"{where}: {key!r} is in the table twice, with different translations")
            continue
        table[key] = row
        for language in LANGUAGES[1:]:
            value = row.get(language)
            if not isinstance(value, str) or not value.strip():
                continue  # reported where the key is used; an unused row may wait for its translation
            if sorted(set(PLACEHOLDER.findall(key))) != sorted(set(PLACEHOLDER.findall(value))):
                faults.append(f"{where}: {key!r} and its {language} text {value!r} differ in their {{N}} placeholders")
    return table


def check(root):
    faults = []
    uses = code_uses(root, faults) + scene_uses(root, faults)
    table = read_table(root, faults)
    where_used = {}
    for key, where in uses:
        where_used.setdefault(key, []).append(where)
    for key in sorted(where_used):
        row = table.get(key)
        if row is None:
            missing = "no row"
        else:
            lacking = [lang for lang in LANGUAGES if not isinstance(row.get(lang), str) or not row[lang].strip()]
            if not lacking:
                continue
            missing = "no " + " and no ".join({"en": "English", "tr": "Turkish"}.get(lang, lang) for lang in lacking)
        places = sorted(set(where_used[key]))
        faults.append(f"missing translation: {key!r} ({missing}) used at " + "; ".join(places))
    return faults, len(where_used)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    try:
        faults, count = check(root)
    except Fault as e:
        faults, count = [str(e)], 0
    for fault in faults:
        print(fault)
    if faults:
        print(f"FAIL: {len(faults)} localisation fault(s)")
        sys.exit(1)
    print(f"{count} localised texts, each with a row in English and Turkish")


if __name__ == "__main__":
    main()
