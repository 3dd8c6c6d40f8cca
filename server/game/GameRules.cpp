/*
 * Supplies the fixed tables and conversions with which the server judges calls and builds account
 * data. The two embedded JSON texts are parsed on first use and kept in function-local statics,
 * and a text that is not an object throws. StyleKey, RivalKey and NewAccount share the same name
 * lists and the same lowering, so a key looked up later matches one stored at creation. NewAccount
 * turns the default profile into a stored account, ProfileDocument writes an account back in
 * profile form, and FormatDate and ParseDate carry its times between milliseconds and text.
 */
#include "server/game/GameRules.h"

#include <array>
#include <chrono>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "protocol/UtcDates.h"
#include "puzzle/PuzzleConsts.h"

namespace server {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 6> StyleNames{"Practice", "Casual", "Paced", "Veteran", "Pro", "Match"};
constexpr std::array<std::string_view, 4> RivalNames{"Solo", "WordBot", "Friends", "Anyone"};

// Only ASCII letters change, so the result does not depend on the locale: "WordBot" becomes
// "wordbot".
std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

Json ParseEmbedded(const char* text, const char* what) {
    // With exceptions switched off, a syntax error comes back as a discarded value, so it and a
    // non-object end in the same logic_error.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw std::logic_error(fmt::format("The embedded {} is not a JSON object", what));
    return parsed;
}

// Constants without an "avatars" array give an empty catalogue, in which AvatarCost finds nothing.
const Json& Catalogue() {
    static const Json avatars = [] {
        Json consts = ParseEmbedded(embedded::GameConsts, "game constants");
        auto found = consts.find("avatars");
        return found != consts.end() && found->is_array() ? *found : Json::array();
    }();
    return avatars;
}

// A missing member and one of another type, 1.5 included, both give the fallback.
std::int64_t IntegerAt(const Json& object, std::string_view key, std::int64_t fallback) {
    auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<std::int64_t>() : fallback;
}

}  // namespace

std::optional<int> GameRules::MaximumGold(std::string_view gameType) {
    if (gameType == "PracticeGame") return PuzzleConsts::PracticeGameWinPoint;
    if (gameType == "CasualGame") return PuzzleConsts::CasualGameWinPoint;
    if (gameType == "PacedGame") return PuzzleConsts::PacedGameWinPoint;
    if (gameType == "VeteranGame") return PuzzleConsts::VeteranGameWinPoint;
    if (gameType == "ProGame") return PuzzleConsts::ProGameWinPoint;
    if (gameType == "WordBotMatchGame") return PuzzleConsts::PracticeMatchWinPoint;
    // A user match is a friendly or an open one; the larger win point bounds both.
    if (gameType == "UserMatchGame")
        return std::max(PuzzleConsts::FriendlyMatchWinPoint, PuzzleConsts::OpenMatchWinPoint);
    // No value, rather than zero, lets a caller tell an unknown type from a known one with a low
    // bound.
    return std::nullopt;
}

// The comparison is case-sensitive: "Paced" gives "paced", but "paced" gives none.
std::optional<std::string> GameRules::StyleKey(std::string_view style) {
    for (std::string_view name : StyleNames)
        if (name == style) return Lowered(name);
    return std::nullopt;
}

std::optional<std::string> GameRules::RivalKey(std::string_view rival) {
    for (std::string_view name : RivalNames)
        if (name == rival) return Lowered(name);
    return std::nullopt;
}

// Checks byte by byte against ASCII, so a multi-byte UTF-8 character fails and the byte limit
// equals a character limit: twelve letters pass, thirteen do not.
bool GameRules::IsValidDisplayName(std::string_view name) {
    if (name.empty() || name.size() > MaximumDisplayNameLength) return false;
    for (char c : name) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!allowed) return false;
    }
    return true;
}

// The reference stays valid until the program ends. If parsing throws, the static stays
// uninitialised and the next call tries again.
const Json& GameRules::DefaultProfile() {
    static const Json profile = ParseEmbedded(embedded::DefaultProfile, "default profile");
    return profile;
}

// The first catalogue entry with the name decides. A missing or negative cost counts as 0, so
// buying an avatar cannot add gold.
std::optional<std::int64_t> GameRules::AvatarCost(std::string_view name) {
    for (const Json& avatar : Catalogue()) {
        if (!avatar.is_object()) continue;
        auto found = avatar.find("name");
        if (found != avatar.end() && found->is_string() && found->get<std::string>() == name)
            return std::max<std::int64_t>(0, IntegerAt(avatar, "cost", 0));
    }
    return std::nullopt;
}

StoredAccount GameRules::NewAccount(std::int64_t nowMs) {
    const Json& profile = DefaultProfile();
    const Json user = profile.value("user", Json::object());
    StoredAccount account;
    // Built from a character: g++ 12 warns falsely (-Wrestrict) on a literal assigned here at -O2.
    account.DisplayName.assign(1, '-');
    if (auto avatar = user.find("avatar"); avatar != user.end() && avatar->is_string())
        account.Avatar = avatar->get_ref<const std::string&>();
    account.Life = IntegerAt(user, "life", 0);
    account.Gold = IntegerAt(user, "gold", 0);
    account.TotalPoints = IntegerAt(user, "totalPoints", 0);
    // Each listed style and rival gets a zero first, so its key exists even where the default
    // profile leaves it out; the profile's integers are then laid over these.
    for (std::string_view style : StyleNames) account.Levels[Lowered(style)] = 0;
    for (std::string_view rival : RivalNames) account.WinCounts[Lowered(rival)] = 0;
    if (auto levels = user.find("levels"); levels != user.end() && levels->is_object())
        for (auto& [key, value] : levels->items())
            if (value.is_number_integer()) account.Levels[key] = value;
    if (auto counts = user.find("winCounts"); counts != user.end() && counts->is_object())
        for (auto& [key, value] : counts->items())
            if (value.is_number_integer()) account.WinCounts[key] = value;
    if (auto avatars = profile.find("avatars"); avatars != profile.end() && avatars->is_array())
        for (const Json& name : *avatars)
            if (name.is_string()) account.Avatars.push_back(name);
    account.LifeRequested = false;
    // A missing or unreadable date becomes 0, the start of 1970.
    account.LastLifeRequestMs = ParseDate(user.value("lastLifeRequestDate", std::string())).value_or(0);
    account.LastFacebookInvitationMs = ParseDate(user.value("lastFacebookInvitationDate", std::string())).value_or(0);
    account.ShowTestAds = user.value("showTestAds", false);
    account.CreatedMs = nowMs;
    return account;
}

Json GameRules::ProfileDocument(const StoredAccount& account) {
    const Json& defaults = DefaultProfile();
    Json user = Json::object();
    user["id"] = account.Id;
    user["tavrinId"] = account.TavrinId;
    user["displayName"] = account.DisplayName;
    user["facebookUserId"] = account.FacebookUserId;
    user["avatar"] = account.Avatar;
    user["life"] = account.Life;
    user["gold"] = account.Gold;
    user["totalPoints"] = account.TotalPoints;
    user["levels"] = account.Levels;
    user["winCounts"] = account.WinCounts;
    user["lifeRequested"] = account.LifeRequested;
    user["lastLifeRequestDate"] = FormatDate(account.LastLifeRequestMs);
    user["lastFacebookInvitationDate"] = FormatDate(account.LastFacebookInvitationMs);
    user["showTestAds"] = account.ShowTestAds;

    Json document = Json::object();
    document["version"] = defaults.value("version", Json(1));
    document["user"] = std::move(user);
    // The device token is the device's own: it is kept, never handed back.
    document["settings"] = Json::object({{"language", account.Language}, {"deviceToken", ""}});
    // Relations are not part of StoredAccount, so this stays empty here; LettrixMethods::Profile
    // replaces it with the real entries.
    document["friends"] = Json::array();
    document["avatars"] = account.Avatars;
    document["consts"] = defaults.value("consts", Json::object());
    document["transactions"] = Json::array();
    document["globalRanking"] = Json::array();
    document["localRanking"] = Json::array();
    document["globalRandomRanking"] = Json::array();
    document["localRandomRanking"] = Json::array();
    document["ads"] = nullptr;
    return document;
}

std::string GameRules::FormatDate(std::int64_t ms, bool withMilliseconds) {
    const std::chrono::sys_time<std::chrono::milliseconds> time{std::chrono::milliseconds(ms)};
    return protocol::UtcDates::Format(time, withMilliseconds);
}

std::optional<std::int64_t> GameRules::ParseDate(std::string_view text) {
    using namespace std::chrono;
    // Only the form FormatDate writes without milliseconds: "YYYY-MM-DDTHH:MM:SSZ".
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    // Reads a fixed-width field digit by digit, so signs and blanks fail where a library parser
    // might accept them. In "2000-01-31T12:30:05Z", number(8, 2) gives 31. Four digits at most
    // keep the value far from overflow.
    auto number = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2), mi = number(14, 2),
               s = number(17, 2);
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // The calendar check catches days the field widths allow: 2000-02-29 passes, 2001-02-29 and
    // month 13 do not.
    if (!date.ok()) return std::nullopt;
    // For "1970-01-02T00:00:01Z" this is one day and one second, 86,401 seconds, returned as
    // 86,401,000.
    const auto time = sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s};
    return duration_cast<milliseconds>(time.time_since_epoch()).count();
}

}  // namespace server
