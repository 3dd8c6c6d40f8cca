#include "game/ProfileService.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "engine/Resources.h"
#include "frame/TavrinLocalizer.h"
#include "game/GameConsts.h"
#include "puzzle/PlayerLevel.h"
#include "protocol/JsonPath.h"
#include "platform/PreferencesStore.h"

namespace {

using Json = nlohmann::ordered_json;
using SystemTime = std::chrono::system_clock::time_point;
namespace fs = std::filesystem;

// Deeper documents than any profile needs are refused, so writing one back cannot exhaust the stack.
constexpr std::size_t MaximumDepth = 128;
constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t Int32Min = std::numeric_limits<std::int32_t>::min();

std::int32_t ClampToInt32(std::int64_t value) { return static_cast<std::int32_t>(std::clamp(value, Int32Min, Int32Max)); }

// An integer read leniently: whole numbers clamped to 32 bits, fractions truncated, anything else 0.
std::int32_t AsInt32(const Json* value) {
    if (!value) return 0;
    if (value->is_number_unsigned())
        return static_cast<std::int32_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), Int32Max));
    if (value->is_number_integer()) return ClampToInt32(value->get<std::int64_t>());
    if (value->is_number_float()) {
        double number = value->get<double>();
        if (!(number == number)) return 0;
        return static_cast<std::int32_t>(std::clamp(number, static_cast<double>(Int32Min), static_cast<double>(Int32Max)));
    }
    return 0;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

template <class E>
std::string MemberName(E value, const char* what) {
    auto name = base::EnumToString(value);
    if (name.empty()) throw base::ArgumentException(std::string("Unknown ") + what + " " + std::to_string(static_cast<int>(value)));
    return std::string(name);
}

std::string LevelPath(GameStyle style) { return "$.user.levels." + Lowered(MemberName(style, "game style")); }
std::string WinCountPath(GameRival rival) { return "$.user.winCounts." + Lowered(MemberName(rival, "rival")); }

// UTC date-times are stored as "2024-06-11T09:30:00Z".
std::string FormatDate(SystemTime time) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

// Reads "yyyy-MM-ddTHH:mm:ss" (or a blank instead of "T"), with optional fractions of a second and an
// optional "Z" or "+hh:mm" / "-hh:mm" offset; no offset means UTC. None for anything else.
std::optional<SystemTime> ParseDate(std::string_view text) {
    using namespace std::chrono;
    std::size_t pos = 0;
    auto number = [&](std::size_t digits, int& out) {
        if (pos + digits > text.size()) return false;
        out = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = text[pos + i];
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        pos += digits;
        return true;
    };
    auto literal = [&](char c) {
        if (pos >= text.size() || text[pos] != c) return false;
        ++pos;
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!number(4, y) || !literal('-') || !number(2, mo) || !literal('-') || !number(2, d)) return std::nullopt;
    if (!literal('T') && !literal(' ')) return std::nullopt;
    if (!number(2, h) || !literal(':') || !number(2, mi) || !literal(':') || !number(2, s)) return std::nullopt;
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!date.ok()) return std::nullopt;
    SystemTime time = sys_days{date} + hours{h} + minutes{mi} + seconds{s};
    if (literal('.')) {
        std::int64_t scale = 1'000'000'000, nanos = 0;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (scale > 1) {
                scale /= 10;
                nanos += (text[pos] - '0') * scale;
            }
            ++pos;
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        time += duration_cast<system_clock::duration>(nanoseconds{nanos});
    }
    if (literal('Z') || pos == text.size()) return pos == text.size() ? std::optional(time) : std::nullopt;
    const bool ahead = literal('+');
    if (!ahead && !literal('-')) return std::nullopt;
    int oh = 0, om = 0;
    if (!number(2, oh)) return std::nullopt;
    literal(':');
    if (!number(2, om) || oh > 23 || om > 59 || pos != text.size()) return std::nullopt;
    const auto offset = hours{oh} + minutes{om};
    return ahead ? time - offset : time + offset;
}

std::size_t Depth(const Json& document) {
    std::size_t deepest = 0;
    std::vector<std::pair<const Json*, std::size_t>> pending{{&document, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (depth > MaximumDepth) break;
        if (node->is_structured())
            for (const Json& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

bool SameKind(const Json& a, const Json& b) { return (a.is_number() && b.is_number()) || a.type() == b.type(); }

// Gives `document` every member of `defaults` that it lacks or holds as another kind of value,
// through nested objects; a null default accepts any value. Answers the paths it filled in.
void Complete(Json& document, const Json& defaults, const std::string& at, std::vector<std::string>& filled) {
    for (auto member = defaults.cbegin(); member != defaults.cend(); ++member) {
        const std::string path = at + "." + member.key();
        auto found = document.find(member.key());
        if (found == document.end()) {
            document[member.key()] = *member;
            filled.push_back(path);
        } else if (member->is_null()) {
            continue;
        } else if (!SameKind(*found, *member)) {
            *found = *member;
            filled.push_back(path);
        } else if (member->is_object()) {
            Complete(*found, *member, path, filled);
        }
    }
}

// The stored form: compact JSON after a UTF-8 byte-order mark. Text that is not valid UTF-8 is
// written with replacement characters rather than failing every later save.
std::string Serialise(const Json& document) {
    return "\xEF\xBB\xBF" + document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json ParseDefaultProfile() {
    auto text = engine::Resources::LoadText("DefaultProfile");
    if (!text) throw base::Exception("The default profile resource \"DefaultProfile\" is missing");
    Json profile;
    try {
        profile = Json::parse(*text);
    } catch (const Json::exception& e) {
        throw base::FormatException(std::string("The default profile resource is not valid JSON: ") + e.what());
    }
    if (!profile.is_object() || !profile.contains("version"))
        throw base::FormatException("The default profile resource must be an object with a \"version\"");
    return profile;
}

// A transaction's arguments, members in the order given.
Json Arguments(Json::initializer_list_t members) { return Json::object(members); }

// The relation code of a friend entry; empty when it has none.
std::string StatusOf(const Json& entry) {
    auto status = entry.find("status");
    return status != entry.end() && status->is_string() ? status->get<std::string>() : std::string();
}

}  // namespace

ProfileService::ProfileService(std::optional<std::filesystem::path> dataFolder)
    : _defaultProfile(ParseDefaultProfile()),
      _clock([] { return std::chrono::system_clock::now(); }),
      _random(TavrinUtils::DefaultRandomSource()) {
    if (dataFolder) _profileFilename = *dataFolder / ProfileFileName;
    _profile = LoadProfile();
}

Json ProfileService::LoadProfile() const {
    if (!_profileFilename) return _defaultProfile;
    const fs::path& path = *_profileFilename;
    std::error_code error;
    const auto status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        try {
            platform::WriteFileAtomically(path, Serialise(_defaultProfile));
        } catch (const std::exception& e) {
            spdlog::error("Could not create the profile {}: {}", path.string(), e.what());
        }
        return _defaultProfile;
    }
    if (error || status.type() != fs::file_type::regular) {
        spdlog::error("The profile {} cannot be read ({}); starting from the default profile", path.string(),
                      error ? error.message() : "not a regular file");
        return _defaultProfile;
    }
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        if (in.is_open()) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad()) {
            spdlog::error("The profile {} cannot be read; starting from the default profile", path.string());
            return _defaultProfile;
        }
    }

    Json document;
    std::string problem;
    try {
        document = Json::parse(text);
        if (!document.is_object())
            problem = "it is not a JSON object";
        else if (Depth(document) > MaximumDepth)
            problem = "it nests deeper than " + std::to_string(MaximumDepth) + " levels";
    } catch (const Json::exception& e) {
        problem = e.what();
    }
    if (!problem.empty()) {
        // Kept for inspection rather than silently overwritten by the next save.
        auto aside = path;
        aside += ".bad";
        fs::rename(path, aside, error);
        spdlog::error("The profile {} is unreadable ({}); {} and starting from the default profile", path.string(),
                      problem, error ? "it could not be moved aside: " + error.message() : "kept as " + aside.string());
        return _defaultProfile;
    }

    auto version = document.find("version");
    if (version == document.end() || !net::DeepEquals(*version, _defaultProfile["version"])) {
        spdlog::info("The profile {} has format version {} instead of {}; starting from the default profile",
                     path.string(), version == document.end() ? std::string("(none)") : version->dump(),
                     _defaultProfile["version"].dump());
        return _defaultProfile;
    }

    std::vector<std::string> filled;
    Complete(document, _defaultProfile, "$", filled);
    if (!filled.empty())
        spdlog::warn("The profile {} lacked or mistyped {} member(s), taken from the default profile: {}",
                     path.string(), filled.size(), fmt::join(filled, ", "));
    return document;
}

void ProfileService::SetClock(Clock clock) { _clock = std::move(clock); }

void ProfileService::SetRandomSource(TavrinUtils::RandomSource random) { _random = std::move(random); }

std::int32_t ProfileService::ReadInt(std::string_view path) const { return AsInt32(net::SelectToken(_profile, path)); }

std::string ProfileService::ReadString(std::string_view path) const {
    const Json* value = net::SelectToken(_profile, path);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::int32_t ProfileService::UserId() const { return ReadInt("$.user.id"); }

std::int32_t ProfileService::UserTavrinId() const { return ReadInt("$.user.tavrinId"); }

std::string ProfileService::UserDisplayName() const {
    auto name = ReadString("$.user.displayName");
    return name == "-" ? TavrinLocalizer::Localize("New User") : name;
}

std::string ProfileService::FacebookUserId() const { return ReadString("$.user.facebookUserId"); }

bool ProfileService::FacebookAccountLinkStatus() const { return !FacebookUserId().empty(); }

std::int32_t ProfileService::UserLife() const { return ReadInt("$.user.life"); }

std::int32_t ProfileService::UserGold() const { return ReadInt("$.user.gold"); }

std::int32_t ProfileService::UserPoints() const { return ReadInt("$.user.totalPoints"); }

std::string ProfileService::UserAvatar() const { return ReadString("$.user.avatar"); }

std::int32_t ProfileService::UserLevel(GameStyle style) const {
    // Above the top level a game could not be built, so a server value out of range is held to it.
    return std::clamp(ReadInt(LevelPath(style)), PlayerLevel::MinimumLevel, PlayerLevel::MaximumLevel);
}

std::int32_t ProfileService::UserWinCount(GameRival rival) const { return ReadInt(WinCountPath(rival)); }

std::chrono::system_clock::time_point ProfileService::LastLifeRequestDate() const {
    return ParseDate(ReadString("$.user.lastLifeRequestDate")).value_or(SystemTime{});
}

std::chrono::system_clock::time_point ProfileService::LastFacebookInvitationDate() const {
    return ParseDate(ReadString("$.user.lastFacebookInvitationDate")).value_or(SystemTime{});
}

bool ProfileService::ShowTestAds() const {
    const Json* value = net::SelectToken(_profile, "$.user.showTestAds");
    return value && value->is_boolean() && value->get<bool>();
}

std::int32_t ProfileService::RewardedAdFrequency() const { return ReadInt("$.consts.rewardedAdFrequency"); }

std::int32_t ProfileService::RewardedAdPrize() const { return ReadInt("$.consts.rewardedAdPrize"); }

Json ProfileService::Friends() const {
    const Json* friends = net::SelectToken(_profile, "$.friends");
    return friends && friends->is_array() ? *friends : Json::array();
}

std::optional<std::size_t> ProfileService::FindFriend(std::int32_t friendId) const {
    const Json* friends = net::SelectToken(_profile, "$.friends");
    if (!friends || !friends->is_array()) return std::nullopt;
    const Json id = friendId;
    for (std::size_t i = 0; i < friends->size(); ++i) {
        const Json& entry = (*friends)[i];
        if (!entry.is_object()) continue;
        auto found = entry.find("id");
        if (found != entry.end() && found->is_number() && net::DeepEquals(*found, id)) return i;
    }
    return std::nullopt;
}

std::optional<Json> ProfileService::GetFriend(std::int32_t friendId) const {
    auto index = FindFriend(friendId);
    if (!index) return std::nullopt;
    return _profile.at("friends").at(*index);
}

Json ProfileService::Avatars() const {
    const Json* owned = net::SelectToken(_profile, "$.avatars");
    auto isOwned = [&](const Json& name) {
        return owned && owned->is_array() && std::find(owned->begin(), owned->end(), name) != owned->end();
    };
    Json avatars = GameConsts::Avatars();
    for (Json& avatar : avatars) {
        if (!avatar.is_object()) continue;
        const Json name = avatar.value("name", Json());
        avatar["isOwned"] = name.is_string() && isOwned(name);
    }
    return avatars;
}

bool ProfileService::UpdateProfile(std::string_view path, Json value) {
    return net::ReplaceToken(_profile, path, std::move(value));
}

void ProfileService::AppendTransaction(std::string type, Json arguments) {
    if (arguments.is_null()) arguments = Json::object();
    if (!arguments.is_object()) throw base::ArgumentException("The arguments of a transaction must be a JSON object");
    Json* log = net::SelectToken(_profile, "$.transactions");
    if (!log || !log->is_array()) throw base::InvalidOperationException("The profile holds no transaction log");
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(_clock().time_since_epoch()).count();
    Json record = Json::object();
    record["signature"] = TavrinUtils::RandomString(32, true, true, true, false, _random);
    record["type"] = std::move(type);
    record["dateUtc"] = static_cast<std::int64_t>(now);
    record["arguments"] = std::move(arguments);
    log->push_back(std::move(record));
}

base::Task<> ProfileService::Save() {
    // The write is synchronous on the main thread, so saves never overlap and each one writes the
    // whole document as it stands; the temporary file is renamed only once completely written.
    if (_profileFilename) platform::WriteFileAtomically(*_profileFilename, Serialise(_profile));
    co_return;
}

// Callers build `arguments` in a statement of their own: g++ 12 rejects a braced list inside a
// co_await expression.
base::Task<> ProfileService::RecordAndSave(std::string type, Json arguments) {
    AppendTransaction(std::move(type), std::move(arguments));
    co_await Save();
}

base::Task<bool> ProfileService::SpendLife(std::int32_t life) {
    const std::int32_t current = UserLife();
    if (life < 0 || current < life) co_return false;
    const std::int32_t newLife = current - life;
    UpdateProfile("$.user.life", newLife);
    Json arguments = Arguments({{"life", life}, {"newLife", newLife}});
    co_await RecordAndSave("SpendLife", std::move(arguments));
    co_return true;
}

base::Task<> ProfileService::EarnLife(std::int32_t life, std::int32_t maximumLife) {
    if (life < 0) co_return;
    const std::int64_t current = UserLife();
    // A gain never takes lives away, and never carries the count past the maximum.
    const std::int64_t added = std::max<std::int64_t>(0, std::min<std::int64_t>(life, std::int64_t{maximumLife} - current));
    const std::int32_t newLife = ClampToInt32(current + added);
    UpdateProfile("$.user.life", newLife);
    Json arguments = Arguments({{"life", static_cast<std::int32_t>(added)}, {"newLife", newLife}});
    co_await RecordAndSave("EarnLife", std::move(arguments));
}

base::Task<bool> ProfileService::SpendGold(std::int32_t gold) {
    const std::int32_t current = UserGold();
    if (gold < 0 || current < gold) co_return false;
    const std::int32_t newGold = current - gold;
    UpdateProfile("$.user.gold", newGold);
    Json arguments = Arguments({{"gold", gold}, {"newGold", newGold}});
    co_await RecordAndSave("SpendGold", std::move(arguments));
    co_return true;
}

base::Task<> ProfileService::EarnGold(std::string gameId, int gold, int maximumGold) {
    if (gold < 0) co_return;
    const std::int64_t current = UserGold();
    // Above the maximum the total is lowered to it (a negative gain), but gold never goes below 0.
    const std::int64_t added = std::max<std::int64_t>(std::min<std::int64_t>(gold, std::int64_t{maximumGold} - current),
                                                      std::min<std::int64_t>(0, -current));
    const std::int32_t newGold = ClampToInt32(current + added);
    UpdateProfile("$.user.gold", newGold);
    Json arguments =
        Arguments({{"gameId", std::move(gameId)}, {"gold", static_cast<std::int32_t>(added)}, {"newGold", newGold}});
    co_await RecordAndSave("EarnGold", std::move(arguments));
}

base::Task<> ProfileService::IncreaseLevel(GameStyle style) {
    const std::string path = LevelPath(style);
    const std::int32_t newLevel = ClampToInt32(std::int64_t{ReadInt(path)} + 1);
    UpdateProfile(path, newLevel);
    Json arguments = Arguments({{"style", MemberName(style, "game style")}, {"newLevel", newLevel}});
    co_await RecordAndSave("IncreaseLevel", std::move(arguments));
}

base::Task<> ProfileService::DecreaseLevel(GameStyle style) {
    const std::string path = LevelPath(style);
    const std::int32_t newLevel = ClampToInt32(std::int64_t{ReadInt(path)} - 1);
    UpdateProfile(path, newLevel);
    Json arguments = Arguments({{"style", MemberName(style, "game style")}, {"newLevel", newLevel}});
    co_await RecordAndSave("DecreaseLevel", std::move(arguments));
}

base::Task<> ProfileService::IncreaseWinCount(GameRival rival) {
    const std::string path = WinCountPath(rival);
    const std::int32_t newWinCount = ClampToInt32(std::int64_t{ReadInt(path)} + 1);
    UpdateProfile(path, newWinCount);
    Json arguments = Arguments({{"rival", MemberName(rival, "rival")}, {"newWinCount", newWinCount}});
    co_await RecordAndSave("IncreaseWinCount", std::move(arguments));
}

base::Task<bool> ProfileService::BuyAvatar(std::string avatar) {
    const Json* owned = net::SelectToken(_profile, "$.avatars");
    const Json name = avatar;
    if (owned && owned->is_array() && std::find(owned->begin(), owned->end(), name) != owned->end()) co_return true;

    const Json& catalogue = GameConsts::Avatars();
    auto entry = std::find_if(catalogue.begin(), catalogue.end(),
                              [&](const Json& item) { return item.is_object() && item.value("name", Json()) == name; });
    if (entry == catalogue.end()) throw base::ArgumentException("There is no avatar named \"" + avatar + "\"");

    // The first avatar bought after the one every player starts with is free.
    const std::size_t ownedCount = owned && owned->is_array() ? owned->size() : 0;
    const Json listedCost = entry->value("cost", Json());
    const std::int32_t cost = ownedCount == 1 ? 0 : AsInt32(&listedCost);
    const std::int32_t gold = UserGold();
    if (gold < cost) co_return false;
    const std::int32_t newGold = gold - cost;
    UpdateProfile("$.user.gold", newGold);
    UpdateProfile("$.user.avatar", avatar);
    Json avatars = owned && owned->is_array() ? *owned : Json::array();
    avatars.push_back(avatar);
    UpdateProfile("$.avatars", std::move(avatars));
    Json arguments = Arguments({{"avatar", std::move(avatar)}, {"cost", cost}, {"newGold", newGold}});
    co_await RecordAndSave("BuyAvatar", std::move(arguments));
    co_return true;
}

base::Task<> ProfileService::UpdateAvatar(std::string avatar) {
    Json arguments = Arguments({{"avatar", std::move(avatar)}});
    co_await RecordAndSave("UpdateAvatar", std::move(arguments));
}

base::Task<bool> ProfileService::UpdateDisplayName(std::string displayName) {
    if (displayName.empty() || displayName.size() > MaximumDisplayNameLength) co_return false;
    for (char c : displayName) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!allowed) co_return false;
    }
    UpdateProfile("$.user.displayName", displayName);
    Json arguments = Arguments({{"displayName", std::move(displayName)}});
    co_await RecordAndSave("UpdateDisplayName", std::move(arguments));
    co_return true;
}

base::Task<> ProfileService::UpdateLanguage(std::string language) {
    if (!UpdateProfile("$.settings.language", language)) co_return;
    Json arguments = Arguments({{"language", std::move(language)}});
    co_await RecordAndSave("UpdateLanguage", std::move(arguments));
}

base::Task<> ProfileService::UpdateDeviceToken(std::string token) {
    if (!UpdateProfile("$.settings.deviceToken", token)) co_return;
    Json arguments = Arguments({{"token", std::move(token)}});
    co_await RecordAndSave("UpdateDeviceToken", std::move(arguments));
}

base::Task<> ProfileService::StartGame(std::string gameId, std::string gameType) {
    Json arguments = Arguments({{"gameId", std::move(gameId)}, {"gameType", std::move(gameType)}});
    co_await RecordAndSave("StartGame", std::move(arguments));
}

base::Task<> ProfileService::FinishGame(std::string gameId, bool won) {
    Json arguments = Arguments({{"gameId", std::move(gameId)}, {"won", won}});
    co_await RecordAndSave("FinishGame", std::move(arguments));
}

base::Task<bool> ProfileService::ChangeFriendStatus(std::int32_t friendId, std::string from, std::string to,
                                                    std::string type) {
    auto index = FindFriend(friendId);
    if (!index || StatusOf(_profile["friends"][*index]) != from) co_return false;
    UpdateProfile("$.friends[" + std::to_string(*index) + "].status", std::move(to));
    Json arguments = Arguments({{"friendId", friendId}});
    co_await RecordAndSave(std::move(type), std::move(arguments));
    co_return true;
}

base::Task<bool> ProfileService::SendFriendRequest(Json player) {
    const Json* id = player.is_object() && player.contains("id") ? &player["id"] : nullptr;
    if (!id || !id->is_number_integer() || AsInt32(id) != *id)
        throw base::ArgumentException("A friend request needs a player object with an integer \"id\"");
    const std::int32_t friendId = AsInt32(id);
    // Awaited into a variable: g++ 12 mishandles a suspending co_await inside a condition.
    const bool accepted = co_await AcceptFriendRequest(friendId);
    if (accepted) co_return true;
    if (FindFriend(friendId)) co_return false;

    player["status"] = "R";
    if (!player.contains("lifeRequested")) player["lifeRequested"] = false;
    Json friends = Friends();
    friends.push_back(std::move(player));
    UpdateProfile("$.friends", std::move(friends));
    Json arguments = Arguments({{"friendId", friendId}});
    co_await RecordAndSave("SendFriendRequest", std::move(arguments));
    co_return true;
}

base::Task<bool> ProfileService::AcceptFriendRequest(std::int32_t friendId) {
    return ChangeFriendStatus(friendId, "T", "F", "AcceptFriendRequest");
}

base::Task<bool> ProfileService::BlockFriend(std::int32_t friendId) {
    return ChangeFriendStatus(friendId, "T", "B1", "BlockFriend");
}

base::Task<bool> ProfileService::UnblockFriend(std::int32_t friendId) {
    return ChangeFriendStatus(friendId, "B1", "T", "UnblockFriend");
}

base::Task<bool> ProfileService::RemoveFriend(std::int32_t friendId) {
    auto index = FindFriend(friendId);
    if (!index) co_return false;
    Json friends = Friends();
    friends.erase(*index);
    UpdateProfile("$.friends", std::move(friends));
    Json arguments = Arguments({{"friendId", friendId}});
    co_await RecordAndSave("RemoveFriend", std::move(arguments));
    co_return true;
}

base::Task<bool> ProfileService::DonateLife(std::int32_t friendId) {
    auto index = FindFriend(friendId);
    const std::int32_t life = UserLife();
    if (!index || StatusOf(_profile["friends"][*index]) != "F" || life <= 0) co_return false;
    Json& entry = _profile["friends"][*index];
    // Entries from the server normally carry the flag; one that lacks it gets it.
    if (entry.contains("lifeRequested"))
        UpdateProfile("$.friends[" + std::to_string(*index) + "].lifeRequested", false);
    else
        entry["lifeRequested"] = false;
    const std::int32_t newLife = life - 1;
    UpdateProfile("$.user.life", newLife);
    Json arguments = Arguments({{"friendId", friendId}, {"newLife", newLife}});
    co_await RecordAndSave("DonateLife", std::move(arguments));
    co_return true;
}

base::Task<Json> ProfileService::RequestLife() {
    using namespace std::chrono;
    const auto now = _clock();
    const auto minimum = hours(GameConsts::LifeRequestMinHours);
    // A stored date in the future (a clock set back) counts as just now.
    const auto elapsed = std::max<system_clock::duration>(now - LastLifeRequestDate(), system_clock::duration::zero());
    if (elapsed < minimum) {
        const auto left = minimum - elapsed;
        const auto wholeHours = duration_cast<hours>(left);
        co_return Json::object({{"result", "failed"},
                                {"remainingHours", wholeHours.count()},
                                {"remainingMinutes", duration_cast<minutes>(left - wholeHours).count()}});
    }
    UpdateProfile("$.user.lifeRequested", true);
    UpdateProfile("$.user.lastLifeRequestDate", FormatDate(now));
    co_await RecordAndSave("RequestLife", Json::object());
    co_return Json::object({{"result", "success"}});
}

base::Task<Json> ProfileService::FacebookInvitation() {
    using namespace std::chrono;
    const auto now = _clock();
    const auto minimum = days(GameConsts::FacebookInvitationRewardMinDays);
    const auto elapsed = std::max<system_clock::duration>(now - LastFacebookInvitationDate(), system_clock::duration::zero());
    if (elapsed < minimum)
        co_return Json::object({{"result", "failed"}, {"remainingDays", duration_cast<days>(minimum - elapsed).count()}});
    UpdateProfile("$.user.lastFacebookInvitationDate", FormatDate(now));
    AppendTransaction("FacebookInvitation", Json::object());
    co_await EarnLife(GameConsts::FacebookInvitationReward);
    co_return Json::object({{"result", "success"}});
}
