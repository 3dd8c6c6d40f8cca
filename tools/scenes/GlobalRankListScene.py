"""The rank list of the global ranking by last week's points: see _ranklist.py."""

from scenes._ranklist import build_list


def build():
    return build_list("GlobalRankListScene", "GLOBAL RANKING\n+800 POINTS LAST WEEK", "Text - WeeklyPoints")
