#pragma once
// The numbers the board and the player level are built from, and what a game can earn and cost. The
// game's GameConsts exposes them under the same names, next to what needs resources.

// An opaque colour with channels in [0, 1].
struct GameColor {
    float R, G, B, A = 1.0f;
};

// Static holder of the puzzle's constants; no instances.
class PuzzleConsts {
public:
    PuzzleConsts() = delete;

    // Board and word placement.
    static constexpr int Perimeters = 36;
    static constexpr int MinimumStacks = 10;
    static constexpr int MaximumStacks = 15;
    static constexpr int MinimumStackWords = 8;
    static constexpr int WordPerStack = 5;
    static constexpr int MinimumLength = 4;
    static constexpr int CrossCount = 0;
    static constexpr int TryCount = 1000;

    // Player level and the derived difficulty.
    static constexpr int HideLevels = 11;
    static constexpr int SpeedLevels = 6;
    static constexpr int MinimumWordCountTarget = 4;
    static constexpr int MaximumWordCountTarget = 50;
    static constexpr float HideMax = 0.5f;
    static constexpr float HideRed = 0.02f;
    static constexpr int MinimumHelp = 2;
    static constexpr float HelpRatio = 0.2f;
    static constexpr int TimeMax = 40;
    static constexpr int TimeMin = 30;
    static constexpr float TimeRedWordCount = 0.25f;
    static constexpr float TimeRedSpeedLevel = 0.5f;

    // What a game earns and costs. Kept here, not in GameConsts, because the game server checks what a
    // game can earn against these very numbers, and it sees the puzzle but not the game.
    // Gold earned by a won game, per (style, rival).
    static constexpr int PracticeGameWinPoint = 10;
    static constexpr int CasualGameWinPoint = 40;
    static constexpr int PacedGameWinPoint = 50;
    static constexpr int VeteranGameWinPoint = 60;
    static constexpr int ProGameWinPoint = 80;
    static constexpr int PracticeMatchWinPoint = 10;
    static constexpr int FriendlyMatchWinPoint = 20;
    static constexpr int OpenMatchWinPoint = 20;
    // Lives bought with gold, requested from friends, and the reward of a Facebook invitation.
    static constexpr int LiveGoldCost = 300;
    static constexpr int LifeRequestMinHours = 4;
    static constexpr int FacebookInvitationRewardMinDays = 30;
    static constexpr int FacebookInvitationReward = 10;
};
