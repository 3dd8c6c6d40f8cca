#pragma once
// The game's rules as the server checks them: the numbers a game can earn, the style and rival
// names, the avatar catalogue and the default profile (both embedded at build time), and the
// profile document built from the server's copy of an account.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/store/Storage.h"

namespace server {

namespace embedded {
extern const char* const DefaultProfile;  // resources/DefaultProfile.json as built
extern const char* const GameConsts;      // resources/GameConsts.json as built
}  // namespace embedded

// The game's rules as the server checks them; the win points, the life's gold cost and the
// invitation reward are PuzzleConsts', the same numbers the game uses.
struct GameRules {
    static constexpr int MaximumDisplayNameLength = 12;

    // The most gold one game of `gameType` ("PracticeGame", "WordBotMatchGame", ...) can earn; none
    // for a type that is no game of this version.
    static std::optional<int> MaximumGold(std::string_view gameType);
    // The profile's key ("paced") of a style name as written in the style list ("Paced"); none for
    // another text.
    static std::optional<std::string> StyleKey(std::string_view style);
    // The profile's key ("wordbot") of a rival name as written in the rival list ("WordBot").
    static std::optional<std::string> RivalKey(std::string_view rival);
    // Whether `name` is a display name a player may choose: 1 to 12 of A-Z, a-z, 0-9 and "_".
    static bool IsValidDisplayName(std::string_view name);

    // The parsed default profile.
    static const nlohmann::ordered_json& DefaultProfile();
    // The catalogue's cost of avatar `name`; none when the catalogue has no such avatar.
    static std::optional<std::int64_t> AvatarCost(std::string_view name);

    // A new account's values: the default profile's starting values (its ids left to the caller).
    static StoredAccount NewAccount(std::int64_t nowMs);
    // The account's profile document in the local profile's format; `consts` from the default profile.
    static nlohmann::ordered_json ProfileDocument(const StoredAccount& account);

    // "2000-01-01T00:00:00Z" for a time in milliseconds since 1970; the reverse reads such a text (none
    // for another one).
    static std::string FormatDate(std::int64_t ms, bool withMilliseconds = false);
    static std::optional<std::int64_t> ParseDate(std::string_view text);
};

}  // namespace server
