#pragma once
// Every tunable number of the word game, the dictionary table, the catalogues and the brand colours.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/GameEnums.h"
#include "game/WordSet.h"

// An opaque colour with channels in [0, 1].
struct GameColor {
    float R, G, B, A = 1.0f;
};

// Static holder of the game's constants; no instances.
class GameConsts {
public:
    GameConsts() = delete;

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

    // Matches.
    static constexpr int MatchWordCount = 10;
    static constexpr int MatchDuration = 210;
    static constexpr int WordBotMinimumSecondsPerWord = 8;
    static constexpr int WordBotMaximumSecondsPerWord = 22;
    static constexpr float WordBotMissRate = 0.1f;

    // Gold earned by a won game, per (style, rival).
    static constexpr int PracticeGameWinPoint = 10;
    static constexpr int CasualGameWinPoint = 40;
    static constexpr int PacedGameWinPoint = 50;
    static constexpr int VeteranGameWinPoint = 60;
    static constexpr int ProGameWinPoint = 80;
    static constexpr int PracticeMatchWinPoint = 10;
    static constexpr int FriendlyMatchWinPoint = 20;
    static constexpr int OpenMatchWinPoint = 20;

    // Shop, friends and advertising.
    static constexpr int LiveGoldCost = 300;
    static constexpr int LifeRequestMinHours = 4;
    static constexpr int FacebookInvitationRewardMinDays = 30;
    static constexpr int FacebookInvitationReward = 10;
    static constexpr int InterstitialAdMinimumViewTime = 6;

    // Brand colours.
    static constexpr GameColor LettrixGreen{43 / 255.0f, 182 / 255.0f, 115 / 255.0f};
    static constexpr GameColor LettrixBlue{37 / 255.0f, 170 / 255.0f, 225 / 255.0f};

    // The win point of a (style, rival) pair; none for a pair that is not a game.
    static std::optional<int> WinPoint(GameStyle style, GameRival rival);

    // The avatar catalogue: objects with at least "name", "modelName" and "cost".
    static const nlohmann::ordered_json& Avatars();
    // Picture name of an avatar entry: "Avatar/" and its "modelName" (empty when it has none).
    static std::string GetAvatarSprite(const nlohmann::ordered_json& avatar);
    // Picture name of the first avatar whose "modelName" is `modelName`; none when no avatar has it.
    static std::optional<std::string> GetAvatarSprite(std::string_view modelName);
    // As above, for a model name held in a string.
    static std::optional<std::string> GetAvatarSprite(const std::string& modelName) {
        return GetAvatarSprite(std::string_view(modelName));
    }
    // As above, for a literal model name.
    static std::optional<std::string> GetAvatarSprite(const char* modelName) { return GetAvatarSprite(std::string_view(modelName)); }
    // The backdrop catalogue: picture names.
    static const nlohmann::ordered_json& Backdrops();
    // Number of backdrops.
    static int BackdropCount() { return static_cast<int>(Backdrops().size()); }
    // Picture name of backdrop `index` ("Backdrops/<name>"); throws base::ArgumentException out of range.
    static std::string GetBackdropSprite(int index);

    // A fresh nine-row dictionary table, names localised in the current language.
    static nlohmann::ordered_json GetDictionaries();
    // The row with this id; none when no row has it.
    static std::optional<nlohmann::ordered_json> GetDictionary(int id);
    // The word-list text of dictionary `id`; fails when the id names no row or the list is missing.
    static std::string GetDictionaryTextAsset(int id);

    // Groups the non-blank lines of a word list by length in characters, first occurrence kept.
    // Lines end with LF, CR or CRLF; a line is taken exactly as written. Fails on invalid UTF-8.
    static WordPool LoadWordList(std::string_view text);
};
