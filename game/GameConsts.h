#pragma once
// Every tunable number of the word game, the dictionary table, the catalogues and the brand colours.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/GameEnums.h"
#include "puzzle/PuzzleConsts.h"
#include "puzzle/WordSet.h"

// One colour of the plates: its picture and the letter colour that reads on it ("#RRGGBB").
struct PlateColor {
    std::string Sprite;
    std::string LetterColor;
};

// Static holder of the game's constants; no instances. The board and level numbers and what a game
// earns come from PuzzleConsts under the same names (GameConsts::Perimeters,
// GameConsts::PacedGameWinPoint and so on).
class GameConsts : public PuzzleConsts {
public:
    GameConsts() = delete;

    // Matches.
    static constexpr int MatchWordCount = 10;
    static constexpr int MatchDuration = 210;
    static constexpr int WordBotMinimumSecondsPerWord = 8;
    static constexpr int WordBotMaximumSecondsPerWord = 22;
    static constexpr float WordBotMissRate = 0.1f;

    // Advertising.
    static constexpr int InterstitialAdMinimumViewTime = 6;

    // Brand colours.
    static constexpr GameColor LettrixGreen{43 / 255.0f, 182 / 255.0f, 115 / 255.0f};
    static constexpr GameColor LettrixBlue{37 / 255.0f, 170 / 255.0f, 225 / 255.0f};

    // The win point of a (style, rival) pair; none for a pair that is not a game.
    static std::optional<int> WinPoint(GameStyle style, GameRival rival);

    // Reads the catalogues of the "GameConsts" resource again and keeps them (they are otherwise read
    // on first use). Throws engine::ResourceException naming the file and the problem, with the
    // parser's line and column for bad JSON; the catalogues read before stay then.
    static void LoadCatalogues();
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

    // The plate colours in the order the board hands them out: the colour-blind-safe set (told apart by
    // lightness and a mark of its own, not by hue alone) or the standard one. Empty when the catalogue
    // has none, so the play screen keeps its own.
    static const std::vector<PlateColor>& PlatePalette(bool colorBlind);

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
