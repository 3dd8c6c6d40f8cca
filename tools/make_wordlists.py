#!/usr/bin/env python3
"""Regenerate resources/Dictionary/<Name>.txt from Debian's word-list packages.

Needs: wamerican wbritish wdutch wfrench wngerman witalian wnorwegian
wspanish hunspell-tr.  Standard library only; output is byte-identical on
every run for the same package versions.

Choices, per list:
- Every list: words of 4..8 letters (code points, after upper-casing), only
  letters of the language's alphabet, at least one vowel (drops leftover
  abbreviations such as "HTML"-style entries), no duplicates.  Entries with
  apostrophes, dots, digits or hyphens never pass the alphabet test.
- Language lists drop entries whose source form starts with a capital
  (proper nouns, abbreviations).  German capitalises nouns, so there only
  entries with a second upper-case letter (ABC, GmbH, CeBIT) are dropped.
- German: words containing ß are left out.  ß -> SS would change the length
  and ẞ is a letter few players would look for in a grid.
- Dutch: A-Z only.  IJ stays the two letters I and J; words with diacritics
  (café, ideeën) are left out rather than adding letters to the grid.
- Norwegian: bokmål (ISO-8859-1 source).  Words with é and other letters
  outside A-Z + ÆØÅ are left out.
- Turkish: hunspell-tr's stems expanded with its suffix rules here, because
  unmunch cannot read the numeric affix flags of tr_TR.aff.  Upper case by
  Turkish rules (i -> İ, ı -> I).  Words with â, î, û are left out.
- Names: capitalised, otherwise lower-case, A-Z only entries of the English
  lists (given names, surnames and a few places).
- Size cap: at most CAP words per length.  Words are ranked in tiers (in
  more sources / a dictionary stem first); whole tiers are taken while they
  fit and the tier that overflows is thinned by an evenly spaced sample of
  its sorted words, so the choice is deterministic.
- Each file is sorted by the language's alphabet order, one word per line,
  UTF-8 without BOM, LF line ends.
"""

import os
import re
import sys
import unicodedata

DICT = "/usr/share/dict"
HUNSPELL = "/usr/share/hunspell"
OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                       "resources", "Dictionary")

MIN_LEN, MAX_LEN = 4, 8
CAP = 12000

AZ = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def after(base, extra):
    """Alphabet order: each extra letter placed right after the given one."""
    order = list(base)
    for anchor, letters in extra:
        i = order.index(anchor) + 1
        order[i:i] = list(letters)
    return "".join(order)


# Letters of each alphabet in sort order.
ALPHABETS = {
    "English": AZ,
    "Names": AZ,
    "Dutch": AZ,
    "French": after(AZ, [("A", "ÀÂÆ"), ("C", "Ç"), ("E", "ÉÈÊË"),
                         ("I", "ÎÏ"), ("O", "ÔŒ"), ("U", "ÙÛÜ"), ("Y", "Ÿ")]),
    "German": after(AZ, [("A", "Ä"), ("O", "Ö"), ("U", "Ü")]),
    "Italian": after(AZ, [("A", "À"), ("E", "ÈÉ"), ("I", "Ì"), ("O", "Ò"),
                          ("U", "Ù")]),
    "Norwegian": AZ + "ÆØÅ",
    "Spanish": after(AZ, [("A", "Á"), ("E", "É"), ("I", "Í"), ("N", "Ñ"),
                          ("O", "Ó"), ("U", "ÚÜ")]),
    "Turkish": "ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ",
}

VOWELS = set("AEIOUYÀÂÆÉÈÊËÎÏÔŒÙÛÜŸÄÖÁÍÓÚÌÒØÅİ")


def read_lines(path, encoding):
    with open(path, encoding=encoding, newline=None) as f:
        for line in f:
            word = unicodedata.normalize("NFC", line.strip())
            if word:
                yield word


def read_dict(name, encoding="utf-8"):
    path = os.path.join(DICT, name)
    if not os.path.exists(path):
        sys.exit("missing %s: install Debian's word-list packages "
                 "(see this script's header)" % path)
    return list(read_lines(path, encoding))


def upper_default(word):
    return word.upper()


def upper_turkish(word):
    return word.replace("i", "İ").replace("ı", "I").upper()


def starts_upper(word):
    return word[:1].isupper()


def lower_only(word):
    return not starts_upper(word)


def german_ok(word):
    # Nouns keep their capital; a second capital marks an abbreviation.
    return "ß" not in word and not any(c.isupper() for c in word[1:])


def name_ok(word):
    return re.fullmatch(r"[A-Z][a-z]+", word) is not None


class Collector:
    """Valid upper-cased words of one list, each with its best tier."""

    def __init__(self, alphabet, upper=upper_default):
        self.letters = set(alphabet)
        self.upper = upper
        self.tier = {}

    def add(self, source_word, tier):
        word = self.upper(source_word)
        # upper() must keep one letter per letter (it would turn ß into SS).
        if len(word) != len(source_word):
            return
        if not MIN_LEN <= len(word) <= MAX_LEN:
            return
        if not set(word) <= self.letters or not VOWELS & set(word):
            return
        if word not in self.tier or tier < self.tier[word]:
            self.tier[word] = tier

    def add_all(self, words, keep, tier):
        for w in words:
            if keep(w):
                self.add(w, tier)


def sort_key_for(alphabet):
    rank = {c: i for i, c in enumerate(alphabet)}
    return lambda word: [rank[c] for c in word]


def even_sample(items, k):
    n = len(items)
    return [items[i * n // k] for i in range(k)]


def select(collector, alphabet):
    key = sort_key_for(alphabet)
    chosen = []
    for length in range(MIN_LEN, MAX_LEN + 1):
        by_tier = {}
        for word, tier in collector.tier.items():
            if len(word) == length:
                by_tier.setdefault(tier, []).append(word)
        room = CAP
        for tier in sorted(by_tier):
            words = sorted(by_tier[tier], key=key)
            if len(words) > room:
                words = even_sample(words, room)
            chosen.extend(words)
            room -= len(words)
            if room == 0:
                break
    return sorted(chosen, key=key)


def english():
    c = Collector(ALPHABETS["English"])
    am, br = set(read_dict("american-english")), set(read_dict("british-english"))
    c.add_all(am & br, lower_only, 0)
    c.add_all(am ^ br, lower_only, 1)
    return c


def names():
    c = Collector(ALPHABETS["Names"])
    am, br = set(read_dict("american-english")), set(read_dict("british-english"))
    c.add_all(am & br, name_ok, 0)
    c.add_all(am ^ br, name_ok, 1)
    return c


def single(name, source, keep=lower_only, encoding="utf-8"):
    c = Collector(ALPHABETS[name])
    c.add_all(read_dict(source, encoding), keep, 0)
    return c


def norwegian():
    c = Collector(ALPHABETS["Norwegian"])
    bokmaal = set(read_dict("bokmaal", "latin-1"))
    nynorsk = set(read_dict("nynorsk", "latin-1"))
    # Words shared by both written standards tend to be the everyday ones.
    c.add_all(bokmaal & nynorsk, lower_only, 0)
    c.add_all(bokmaal - nynorsk, lower_only, 1)
    return c


def turkish():
    aff = os.path.join(HUNSPELL, "tr_TR.aff")
    dic = os.path.join(HUNSPELL, "tr_TR.dic")
    for path in (aff, dic):
        if not os.path.exists(path):
            sys.exit("missing %s: apt-get install hunspell-tr" % path)
    suffixes = {}
    with open(aff, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 4 and parts[0] == "SFX":
                flag = parts[1]
                if flag not in suffixes:  # header: SFX flag cross count
                    suffixes[flag] = []
                    continue
                strip, add = parts[2], parts[3]
                cond = parts[4] if len(parts) > 4 else "."
                add = "" if add == "0" else add.split("/")[0]
                strip = "" if strip == "0" else strip
                suffixes[flag].append(
                    (strip, add, re.compile("(?:%s)$" % cond)))
            elif parts[:1] == ["PFX"]:
                sys.exit("tr_TR.aff has prefixes; expansion needs updating")
    c = Collector(ALPHABETS["Turkish"], upper_turkish)
    lines = read_lines(dic, "utf-8")
    next(lines)  # entry count
    for entry in lines:
        stem, _, flags = entry.partition("/")
        if starts_upper(stem):
            continue
        c.add(stem, 0)
        for flag in flags.split(",") if flags else ():
            for strip, add, cond in suffixes.get(flag, ()):
                if cond.search(stem) and stem.endswith(strip):
                    c.add(stem[:len(stem) - len(strip)] + add, 1)
    return c


LISTS = {
    "English": english,
    "Dutch": lambda: single("Dutch", "dutch"),
    "French": lambda: single("French", "french"),
    "German": lambda: single("German", "ngerman", german_ok),
    "Italian": lambda: single("Italian", "italian"),
    "Names": names,
    "Norwegian": norwegian,
    "Spanish": lambda: single("Spanish", "spanish"),
    "Turkish": turkish,
}


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    print("%-10s" % "list" + "".join("%7d" % n for n in
                                     range(MIN_LEN, MAX_LEN + 1)) + "   total")
    for name, build in LISTS.items():
        words = select(build(), ALPHABETS[name])
        path = os.path.join(OUT_DIR, name + ".txt")
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write("".join(w + "\n" for w in words))
        counts = [sum(1 for w in words if len(w) == n)
                  for n in range(MIN_LEN, MAX_LEN + 1)]
        print("%-10s" % name + "".join("%7d" % n for n in counts)
              + "%8d" % len(words))


if __name__ == "__main__":
    main()
