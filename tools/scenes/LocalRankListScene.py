"""The rank list of the ranking of the player's region: see _ranklist.py."""

from scenes._ranklist import build_list


def build():
    return build_list("LocalRankListScene", "LOCAL RANKING\n+800 POINTS LAST WEEK", "Text - WeeklyPoints")
