"""The rank list of players drawn at random from everyone: see _ranklist.py."""

from scenes._ranklist import build_list


def build():
    return build_list("RandomGlobalsListScene", "RANDOM GLOBALS", "Text - Donate")
