"""The rank list of players drawn at random from the player's region: see _ranklist.py."""

from scenes._ranklist import build_list


def build():
    return build_list("RandomLocalsListScene", "RANDOM LOCALS", "Text - Donate")
