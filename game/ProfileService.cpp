/*
 * Reads the player's profile from a JSON document and carries out the game operations that change
 * it, recording them as transactions in a log built over the same store. Readers look members up
 * by path and fall back to a default when one is missing or has the wrong type. An operation
 * checks its conditions first, then opens a Batch that copies the whole document, edits the
 * document in memory, and ends in RecordAndSave, which appends the transaction and commits. A
 * batch that ends without a successful commit puts the copy back. Batches nest and only the
 * outermost one writes the file, so one operation can be built from others.
 */
#include "game/ProfileService.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/Exceptions.h"
#include "base/TextBounds.h"
#include "frame/TavrinLocalizer.h"
#include "game/GameConsts.h"
#include "protocol/UtcDates.h"
#include "protocol/JsonPath.h"
#include "puzzle/PlayerLevel.h"

namespace {

using Json = nlohmann::ordered_json;
using SystemTime = std::chrono::system_clock::time_point;

// The limits are held in 64 bits so that sums and differences can be compared with them before
// narrowing.
constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t Int32Min = std::numeric_limits<std::int32_t>::min();

std::int32_t ClampToInt32(std::int64_t value) { return static_cast<std::int32_t>(std::clamp(value, Int32Min, Int32Max)); }

// An integer read leniently: whole numbers clamped to 32 bits, fractions truncated, anything else 0.
std::int32_t AsInt32(const Json* value) {
    // Callers may hand on the result of a path lookup directly: a null pointer reads as 0.
    if (!value) return 0;
    // Has to come before the is_number_integer test, which also accepts unsigned numbers: one
    // above the 64-bit signed range would be read as negative there.
    if (value->is_number_unsigned())
        return static_cast<std::int32_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), Int32Max));
    if (value->is_number_integer()) return ClampToInt32(value->get<std::int64_t>());
    if (value->is_number_float()) {
        double number = value->get<double>();
        // Only NaN differs from itself. It would pass through the clamp unchanged, and converting
        // it to an integer is undefined.
        if (!(number == number)) return 0;
        // Clamped before the cast, because converting an out-of-range double is undefined too. The
        // cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int32_t>(std::clamp(number, static_cast<double>(Int32Min), static_cast<double>(Int32Max)));
    }
    return 0;
}

// Changes ASCII letters only, so the paths built from it do not depend on the device's locale.
std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

template <class E>
std::string MemberName(E value, const char* what) {
    // A value without a name, such as an integer cast to the enum, is refused here; otherwise it
    // would yield a path ending in a bare dot.
    auto name = base::EnumToString(value);
    if (name.empty()) throw base::ArgumentException(std::string("Unknown ") + what + " " + std::to_string(static_cast<int>(value)));
    return std::string(name);
}

// The lower-case name is used for the path alone; transactions carry the name as MemberName gives
// it.
std::string LevelPath(GameStyle style) { return "$.user.levels." + Lowered(MemberName(style, "game style")); }
std::string WinCountPath(GameRival rival) { return "$.user.winCounts." + Lowered(MemberName(rival, "rival")); }

// A transaction's arguments, members in the order given.
Json Arguments(Json::initializer_list_t members) { return Json::object(members); }

// The relation code of a friend entry; empty when it has none.
std::string StatusOf(const Json& entry) {
    auto status = entry.find("status");
    return status != entry.end() && status->is_string() ? status->get<std::string>() : std::string();
}

}  // namespace

// The log is constructed from `_store`, so the store has to be declared before it in the class:
// members are initialised in declaration order, whatever this list says.
ProfileService::ProfileService(std::optional<std::filesystem::path> dataFolder)
    : _store(std::move(dataFolder)), _log(_store) {}

// The log owns the clock, and RequestLife and FacebookInvitation read the time back from it, so
// replacing it here moves their waiting periods as well.
void ProfileService::SetClock(Clock clock) { _log.SetClock(std::move(clock)); }

void ProfileService::SetRandomSource(TavrinUtils::RandomSource random) { _log.SetRandomSource(std::move(random)); }

std::int32_t ProfileService::ReadInt(std::string_view path) const { return AsInt32(protocol::SelectToken(Profile(), path)); }

std::string ProfileService::ReadString(std::string_view path) const {
    const Json* value = protocol::SelectToken(Profile(), path);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::int32_t ProfileService::UserId() const { return ReadInt("$.user.id"); }

std::int32_t ProfileService::UserTavrinId() const { return ReadInt("$.user.tavrinId"); }

std::string ProfileService::UserDisplayName() const {
    // A stored or server-given name longer than a valid one would cost every frame that draws it.
    auto name = ReadString("$.user.displayName");
    // The stored name "-" stands for a player without a chosen name. A missing name reads as empty
    // and is not replaced by the localised text.
    return name == "-" ? TavrinLocalizer::Localize("New User") : base::BoundText(name, MaximumDisplayNameLength);
}

std::string ProfileService::FacebookUserId() const { return ReadString("$.user.facebookUserId"); }

// Derived from the stored id, so there is no separate flag to keep in step with it.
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
    // A missing or unreadable date becomes the clock's epoch, long enough ago for RequestLife to
    // treat the waiting period as over.
    return protocol::UtcDates::Parse(ReadString("$.user.lastLifeRequestDate")).value_or(SystemTime{});
}

std::chrono::system_clock::time_point ProfileService::LastFacebookInvitationDate() const {
    return protocol::UtcDates::Parse(ReadString("$.user.lastFacebookInvitationDate")).value_or(SystemTime{});
}

bool ProfileService::ShowTestAds() const {
    const Json* value = protocol::SelectToken(Profile(), "$.user.showTestAds");
    return value && value->is_boolean() && value->get<bool>();
}

std::int32_t ProfileService::RewardedAdFrequency() const { return ReadInt("$.consts.rewardedAdFrequency"); }

std::int32_t ProfileService::RewardedAdPrize() const { return ReadInt("$.consts.rewardedAdPrize"); }

Json ProfileService::Friends() const {
    const Json* friends = protocol::SelectToken(Profile(), "$.friends");
    // Answers a copy: callers may edit it freely, but nothing reaches the document until it is
    // written back through UpdateProfile.
    return friends && friends->is_array() ? *friends : Json::array();
}

// The index is good only while the friends array stays as it is; look it up again after any change
// to the array or any wait. With duplicate ids the first entry wins.
std::optional<std::size_t> ProfileService::FindFriend(std::int32_t friendId) const {
    const Json* friends = protocol::SelectToken(Profile(), "$.friends");
    if (!friends || !friends->is_array()) return std::nullopt;
    const Json id = friendId;
    for (std::size_t i = 0; i < friends->size(); ++i) {
        const Json& entry = (*friends)[i];
        if (!entry.is_object()) continue;
        auto found = entry.find("id");
        // The number test keeps an id stored as text, such as "42", from being considered at all.
        if (found != entry.end() && found->is_number() && protocol::DeepEquals(*found, id)) return i;
    }
    return std::nullopt;
}

std::optional<Json> ProfileService::GetFriend(std::int32_t friendId) const {
    auto index = FindFriend(friendId);
    if (!index) return std::nullopt;
    // An index proves that "$.friends" is an array with that entry, so neither at() can throw
    // here.
    return Profile().at("friends").at(*index);
}

Json ProfileService::Avatars() const {
    const Json* owned = protocol::SelectToken(Profile(), "$.avatars");
    auto isOwned = [&](const Json& name) {
        return owned && owned->is_array() && std::find(owned->begin(), owned->end(), name) != owned->end();
    };
    // Works on a copy of the catalogue, because the ownership flags belong to this player and not
    // to the shared list.
    Json avatars = GameConsts::Avatars();
    for (Json& avatar : avatars) {
        if (!avatar.is_object()) continue;
        // An entry without a name gets null here and is marked as not owned.
        const Json name = avatar.value("name", Json());
        avatar["isOwned"] = name.is_string() && isOwned(name);
    }
    return avatars;
}

bool ProfileService::UpdateProfile(std::string_view path, Json value) { return _store.Update(path, std::move(value)); }

void ProfileService::AppendTransaction(std::string type, Json arguments) { _log.Append(std::move(type), std::move(arguments)); }

base::Task<> ProfileService::Save() {
    try {
        co_await _store.Save();
    } catch (const ProfileSaveException&) {
        // Passed on as it is, so that the message is not wrapped in a second "could not be saved".
        // Other standard exceptions become this type below, which leaves the screens one type to
        // recognise. Undoing the change is the batch's task, not this method's.
        throw;
    } catch (const std::exception& e) {
        throw ProfileSaveException(e.what());
    }
}

// The store writes synchronously, so nothing else changes the document between the snapshot and
// the save; putting the whole document back is then exactly undoing the batch.
ProfileService::Batch::Batch(ProfileService& service)
    : _service(service), _before(service._store.Document()), _outermost(service._openBatches == 0) {
    // Counted after `_outermost` has been worked out: the first batch sees 0 and becomes the
    // outermost, while one opened inside it sees 1 and leaves the saving to the first.
    ++_service._openBatches;
}

ProfileService::Batch::~Batch() {
    --_service._openBatches;
    // Covers each way out without a finished Commit: an early return, an exception, or a coroutine
    // destroyed while it waits.
    if (!_done) Restore();
}

void ProfileService::Batch::Restore() {
    // Marked first, so that the destructor does not restore again from the copy moved away below.
    _done = true;
    // Replaces the whole document, so pointers and references into it must not be used afterwards.
    _service._store.Document() = std::move(_before);
}

base::Task<> ProfileService::Batch::Commit() {
    if (_done) co_return;
    // An inner batch writes nothing and merely gives up its own copy. Should the outer save fail
    // later, the older copy held by the outer batch undoes the inner changes as well.
    if (_outermost) {
        try {
            co_await _service.Save();
        } catch (...) {
            // Restored before rethrowing, so the caller that receives the failure already sees the
            // old profile.
            Restore();
            throw;
        }
    }
    _done = true;
    // Frees the copy now; it is a full second document and the batch may live on for a while.
    _before = Json();
}

// Callers build `arguments` first: see base/README.md, "Braced lists inside a co_await".
base::Task<> ProfileService::RecordAndSave(Batch& change, std::string type, Json arguments) {
    // Appended before the commit, so the edit and its transaction go into the same write and are
    // undone together. `change` is held by reference across the wait, so the caller must keep its
    // batch alive until this task ends.
    AppendTransaction(std::move(type), std::move(arguments));
    co_await change.Commit();
}

base::Task<bool> ProfileService::SpendLife(std::int32_t life) {
    const std::int32_t current = UserLife();
    // Refused before a batch is opened, so nothing is copied, logged or saved. With 3 lives,
    // spending 2 stores 1 and spending 4 answers false.
    if (life < 0 || current < life) co_return false;
    const std::int32_t newLife = current - life;
    Batch change(*this);
    UpdateProfile("$.user.life", newLife);
    Json arguments = Arguments({{"life", life}, {"newLife", newLife}});
    co_await RecordAndSave(change, "SpendLife", std::move(arguments));
    co_return true;
}

base::Task<> ProfileService::EarnLife(std::int32_t life, std::int32_t maximumLife) {
    if (life < 0) co_return;
    // Held in 64 bits so that the distance to the maximum cannot overflow. With 4 lives, a gain of
    // 3 and a maximum of 5, min(3, 1) adds 1. With 7 lives, min(3, -2) is raised to 0 and the
    // count stays at 7.
    const std::int64_t current = UserLife();
    // A gain never takes lives away, and never carries the count past the maximum.
    const std::int64_t added = std::max<std::int64_t>(0, std::min<std::int64_t>(life, std::int64_t{maximumLife} - current));
    const std::int32_t newLife = ClampToInt32(current + added);
    Batch change(*this);
    UpdateProfile("$.user.life", newLife);
    // Records the lives really added, not those asked for; a gain cut down to 0 is still logged.
    Json arguments = Arguments({{"life", static_cast<std::int32_t>(added)}, {"newLife", newLife}});
    co_await RecordAndSave(change, "EarnLife", std::move(arguments));
}

base::Task<bool> ProfileService::SpendGold(std::int32_t gold) {
    const std::int32_t current = UserGold();
    // The negative test matters as much as the balance: a negative amount would pass the
    // comparison and add gold.
    if (gold < 0 || current < gold) co_return false;
    const std::int32_t newGold = current - gold;
    Batch change(*this);
    UpdateProfile("$.user.gold", newGold);
    Json arguments = Arguments({{"gold", gold}, {"newGold", newGold}});
    co_await RecordAndSave(change, "SpendGold", std::move(arguments));
    co_return true;
}

base::Task<> ProfileService::EarnGold(std::string gameId, int gold, int maximumGold) {
    if (gold < 0) co_return;
    // With 90 gold, a gain of 20 and a maximum of 100, 10 is added. With 120 gold, min(20, -20)
    // takes 20 away and leaves 100. The second bound, min(0, -current), stops the loss at the gold
    // the player has.
    const std::int64_t current = UserGold();
    // Above the maximum the total is lowered to it (a negative gain), but gold never goes below 0.
    const std::int64_t added = std::max<std::int64_t>(std::min<std::int64_t>(gold, std::int64_t{maximumGold} - current),
                                                      std::min<std::int64_t>(0, -current));
    const std::int32_t newGold = ClampToInt32(current + added);
    Batch change(*this);
    UpdateProfile("$.user.gold", newGold);
    Json arguments =
        Arguments({{"gameId", std::move(gameId)}, {"gold", static_cast<std::int32_t>(added)}, {"newGold", newGold}});
    co_await RecordAndSave(change, "EarnGold", std::move(arguments));
}

base::Task<> ProfileService::IncreaseLevel(GameStyle style) {
    // Built before the batch opens, so an unknown style throws before the document is copied or
    // touched.
    const std::string path = LevelPath(style);
    // Starts from the stored number and not from UserLevel's clamped one, so the stored level can
    // leave the range games are built for; UserLevel holds it back on reading. The sum is made in
    // 64 bits, so the largest value stays put instead of wrapping.
    const std::int32_t newLevel = ClampToInt32(std::int64_t{ReadInt(path)} + 1);
    Batch change(*this);
    UpdateProfile(path, newLevel);
    Json arguments = Arguments({{"style", MemberName(style, "game style")}, {"newLevel", newLevel}});
    co_await RecordAndSave(change, "IncreaseLevel", std::move(arguments));
}

base::Task<> ProfileService::DecreaseLevel(GameStyle style) {
    const std::string path = LevelPath(style);
    const std::int32_t newLevel = ClampToInt32(std::int64_t{ReadInt(path)} - 1);
    Batch change(*this);
    UpdateProfile(path, newLevel);
    Json arguments = Arguments({{"style", MemberName(style, "game style")}, {"newLevel", newLevel}});
    co_await RecordAndSave(change, "DecreaseLevel", std::move(arguments));
}

base::Task<> ProfileService::IncreaseWinCount(GameRival rival) {
    const std::string path = WinCountPath(rival);
    // A count not stored yet reads as 0, so the first win writes 1.
    const std::int32_t newWinCount = ClampToInt32(std::int64_t{ReadInt(path)} + 1);
    Batch change(*this);
    UpdateProfile(path, newWinCount);
    Json arguments = Arguments({{"rival", MemberName(rival, "rival")}, {"newWinCount", newWinCount}});
    co_await RecordAndSave(change, "IncreaseWinCount", std::move(arguments));
}

base::Task<bool> ProfileService::BuyAvatar(std::string avatar) {
    const Json* owned = protocol::SelectToken(Profile(), "$.avatars");
    const Json name = avatar;
    // An avatar already owned counts as bought: no charge, no transaction, and the avatar in use
    // stays as it was.
    if (owned && owned->is_array() && std::find(owned->begin(), owned->end(), name) != owned->end()) co_return true;

    const Json& catalogue = GameConsts::Avatars();
    auto entry = std::find_if(catalogue.begin(), catalogue.end(),
                              [&](const Json& item) { return item.is_object() && item.value("name", Json()) == name; });
    // Thrown and not answered as false, which here means too little gold.
    if (entry == catalogue.end()) throw base::ArgumentException("There is no avatar named \"" + avatar + "\"");

    // The first avatar bought after the one every player starts with is free.
    const std::size_t ownedCount = owned && owned->is_array() ? owned->size() : 0;
    const Json listedCost = entry->value("cost", Json());
    // With exactly one avatar owned the listed cost is ignored, so a 500-gold avatar costs 0; from
    // the second owned one on it costs 500. A missing cost also reads as 0.
    const std::int32_t cost = ownedCount == 1 ? 0 : AsInt32(&listedCost);
    const std::int32_t gold = UserGold();
    if (gold < cost) co_return false;
    const std::int32_t newGold = gold - cost;
    Batch change(*this);
    UpdateProfile("$.user.gold", newGold);
    UpdateProfile("$.user.avatar", avatar);
    // `owned` still points into the document, so this copy has to be taken before the avatars
    // array is replaced below.
    Json avatars = owned && owned->is_array() ? *owned : Json::array();
    avatars.push_back(avatar);
    UpdateProfile("$.avatars", std::move(avatars));
    Json arguments = Arguments({{"avatar", std::move(avatar)}, {"cost", cost}, {"newGold", newGold}});
    co_await RecordAndSave(change, "BuyAvatar", std::move(arguments));
    co_return true;
}

base::Task<> ProfileService::UpdateAvatar(std::string avatar) {
    Batch change(*this);
    Json arguments = Arguments({{"avatar", std::move(avatar)}});
    co_await RecordAndSave(change, "UpdateAvatar", std::move(arguments));
}

base::Task<bool> ProfileService::UpdateDisplayName(std::string displayName) {
    // The length is counted in bytes, which equals characters for the names accepted below, as
    // those are plain ASCII.
    if (displayName.empty() || displayName.size() > MaximumDisplayNameLength) co_return false;
    for (char c : displayName) {
        // The hyphen is not among the allowed characters, so a player cannot pick "-", which
        // UserDisplayName shows as the localised "New User".
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!allowed) co_return false;
    }
    Batch change(*this);
    UpdateProfile("$.user.displayName", displayName);
    Json arguments = Arguments({{"displayName", std::move(displayName)}});
    co_await RecordAndSave(change, "UpdateDisplayName", std::move(arguments));
    co_return true;
}

base::Task<> ProfileService::UpdateLanguage(std::string language) {
    Batch change(*this);
    // When the store answers false, the method ends without a transaction or a save, and the batch
    // puts the document back on the way out.
    if (!UpdateProfile("$.settings.language", language)) co_return;
    Json arguments = Arguments({{"language", std::move(language)}});
    co_await RecordAndSave(change, "UpdateLanguage", std::move(arguments));
}

base::Task<> ProfileService::UpdateDeviceToken(std::string token) {
    Batch change(*this);
    if (!UpdateProfile("$.settings.deviceToken", token)) co_return;
    Json arguments = Arguments({{"token", std::move(token)}});
    co_await RecordAndSave(change, "UpdateDeviceToken", std::move(arguments));
}

base::Task<> ProfileService::StartGame(std::string gameId, std::string gameType) {
    // No profile member is edited, but the batch is still needed: if the save fails, it takes the
    // appended transaction out again.
    Batch change(*this);
    Json arguments = Arguments({{"gameId", std::move(gameId)}, {"gameType", std::move(gameType)}});
    co_await RecordAndSave(change, "StartGame", std::move(arguments));
}

base::Task<> ProfileService::FinishGame(std::string gameId, bool won) {
    Batch change(*this);
    // Records the outcome only; levels, win counts and gold change through operations of their
    // own.
    Json arguments = Arguments({{"gameId", std::move(gameId)}, {"won", won}});
    co_await RecordAndSave(change, "FinishGame", std::move(arguments));
}

base::Task<bool> ProfileService::ChangeFriendStatus(std::int32_t friendId, std::string from, std::string to,
                                                    std::string type) {
    auto index = FindFriend(friendId);
    // The current status must be exactly `from`; anything else answers false with nothing logged.
    // An entry without a status reads as empty and so matches none of the codes passed in below.
    if (!index || StatusOf(Profile()["friends"][*index]) != from) co_return false;
    Batch change(*this);
    // The path addresses the entry by position, for example "$.friends[2].status". That holds
    // because nothing is awaited between the lookup and this edit.
    UpdateProfile("$.friends[" + std::to_string(*index) + "].status", std::move(to));
    Json arguments = Arguments({{"friendId", friendId}});
    co_await RecordAndSave(change, std::move(type), std::move(arguments));
    co_return true;
}

base::Task<bool> ProfileService::SendFriendRequest(Json player) {
    const Json* id = player.is_object() && player.contains("id") ? &player["id"] : nullptr;
    // Comparing the clamped value with the original rejects ids outside 32 bits: 3000000000 is
    // clamped to 2147483647, which differs, so it throws instead of addressing another player.
    if (!id || !id->is_number_integer() || AsInt32(id) != *id)
        throw base::ArgumentException("A friend request needs a player object with an integer \"id\"");
    // Taken out by value, since adding members to `player` further down can move its storage and
    // leave `id` dangling.
    const std::int32_t friendId = AsInt32(id);
    // Awaited into a variable: see base/README.md, "co_await inside a condition".
    const bool accepted = co_await AcceptFriendRequest(friendId);
    // An entry of status "T" for this player has just become "F", logged as AcceptFriendRequest;
    // no second request is added.
    if (accepted) co_return true;
    // Any other existing entry, whatever its status, blocks a new request, so this method never
    // adds a second entry for one id.
    if (FindFriend(friendId)) co_return false;

    // Overwrites whatever status the passed object came with, such as one copied from a search
    // result.
    player["status"] = "R";
    if (!player.contains("lifeRequested")) player["lifeRequested"] = false;
    Json friends = Friends();
    friends.push_back(std::move(player));
    Batch change(*this);
    UpdateProfile("$.friends", std::move(friends));
    Json arguments = Arguments({{"friendId", friendId}});
    co_await RecordAndSave(change, "SendFriendRequest", std::move(arguments));
    co_return true;
}

base::Task<bool> ProfileService::AcceptFriendRequest(std::int32_t friendId) {
    return ChangeFriendStatus(friendId, "T", "F", "AcceptFriendRequest");
}

base::Task<bool> ProfileService::BlockFriend(std::int32_t friendId) {
    // Works from status "T" alone, so an entry of status "F" is not blocked by this and the answer
    // is false.
    return ChangeFriendStatus(friendId, "T", "B1", "BlockFriend");
}

base::Task<bool> ProfileService::UnblockFriend(std::int32_t friendId) {
    // Leads back to "T" and not to "F": the request has to be accepted separately afterwards.
    return ChangeFriendStatus(friendId, "B1", "T", "UnblockFriend");
}

base::Task<bool> ProfileService::RemoveFriend(std::int32_t friendId) {
    auto index = FindFriend(friendId);
    if (!index) co_return false;
    Json friends = Friends();
    // The index found in the document also fits the copy, because nothing has changed the array in
    // between. The status is not looked at, so entries of any kind can be removed.
    friends.erase(*index);
    Batch change(*this);
    UpdateProfile("$.friends", std::move(friends));
    Json arguments = Arguments({{"friendId", friendId}});
    co_await RecordAndSave(change, "RemoveFriend", std::move(arguments));
    co_return true;
}

base::Task<bool> ProfileService::DonateLife(std::int32_t friendId) {
    auto index = FindFriend(friendId);
    const std::int32_t life = UserLife();
    // Tested in this order because the status can be read only through a valid index.
    if (!index || StatusOf(Profile()["friends"][*index]) != "F" || life <= 0) co_return false;
    Batch change(*this);
    // A reference into the live document, taken after the batch has made its copy, so direct edits
    // through it are undone like the others.
    Json& entry = _store.Document()["friends"][*index];
    // Entries from the server normally carry the flag; one that lacks it gets it.
    if (entry.contains("lifeRequested"))
        UpdateProfile("$.friends[" + std::to_string(*index) + "].lifeRequested", false);
    else
        entry["lifeRequested"] = false;
    const std::int32_t newLife = life - 1;
    UpdateProfile("$.user.life", newLife);
    Json arguments = Arguments({{"friendId", friendId}, {"newLife", newLife}});
    co_await RecordAndSave(change, "DonateLife", std::move(arguments));
    co_return true;
}

base::Task<Json> ProfileService::RequestLife() {
    using namespace std::chrono;
    // Read once, so the time that passes the waiting test is also the time stored as the new
    // request date.
    const auto now = _log.Now();
    const auto minimum = hours(GameConsts::LifeRequestMinHours);
    // A stored date in the future (a clock set back) counts as just now.
    const auto elapsed = std::max<system_clock::duration>(now - LastLifeRequestDate(), system_clock::duration::zero());
    if (elapsed < minimum) {
        const auto left = minimum - elapsed;
        // Whole hours are taken out first and the rest is cut to minutes: 1 h 25 min 40 s left
        // gives 1 and 25. In the last minute both are 0 although the answer is still "failed".
        const auto wholeHours = duration_cast<hours>(left);
        co_return Json::object({{"result", "failed"},
                                {"remainingHours", wholeHours.count()},
                                {"remainingMinutes", duration_cast<minutes>(left - wholeHours).count()}});
    }
    Batch change(*this);
    UpdateProfile("$.user.lifeRequested", true);
    UpdateProfile("$.user.lastLifeRequestDate", protocol::UtcDates::Format(now));
    co_await RecordAndSave(change, "RequestLife", Json::object());
    co_return Json::object({{"result", "success"}});
}

base::Task<Json> ProfileService::FacebookInvitation() {
    using namespace std::chrono;
    const auto now = _log.Now();
    const auto minimum = days(GameConsts::FacebookInvitationRewardMinDays);
    const auto elapsed = std::max<system_clock::duration>(now - LastFacebookInvitationDate(), system_clock::duration::zero());
    // Cut down to whole days, so with less than a day left the answer is "failed" with 0 remaining
    // days.
    if (elapsed < minimum)
        co_return Json::object({{"result", "failed"}, {"remainingDays", duration_cast<days>(minimum - elapsed).count()}});
    Batch change(*this);
    UpdateProfile("$.user.lastFacebookInvitationDate", protocol::UtcDates::Format(now));
    // Appended without committing, so that it stands in the log ahead of the EarnLife transaction
    // that follows.
    AppendTransaction("FacebookInvitation", Json::object());
    // EarnLife opens a batch inside this one, so its own commit writes nothing. The date, the
    // lives and both transactions reach the file in the single save below, or are undone together.
    co_await EarnLife(GameConsts::FacebookInvitationReward);
    co_await change.Commit();
    co_return Json::object({{"result", "success"}});
}
