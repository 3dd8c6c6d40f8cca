/*
 * Keeps each relation between two players as two stored sides, one per player, and applies the
 * friend records to both. Apply reads the sender's side, lets its status decide whether the record
 * is allowed and then changes both sides; a record that does not fit the status is refused without
 * a write. Statuses come in pairs: R with T for an open request, F with F for friends, B1 with B2
 * for a block. MarkLifeRequested and FriendEntries walk one player's sides, while IsBlockedBy
 * reads a single one. No atomic scope is opened here, so the caller must hold one for both sides
 * to change together.
 */
#include "server/game/FriendRules.h"

#include <limits>
#include <tuple>
#include <optional>

namespace server {

namespace {

using Json = nlohmann::ordered_json;

// Zero and negative ids are refused like a missing one, so callers get either a positive id or
// none.
std::optional<std::int64_t> FriendId(const Json& arguments) {
    auto found = arguments.find("friendId");
    if (found == arguments.end() || !found->is_number_integer()) return std::nullopt;
    // An unsigned value above the signed maximum would turn negative in the conversion below, so
    // it is refused first.
    if (found->is_number_unsigned() &&
        found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    const std::int64_t id = found->get<std::int64_t>();
    if (id <= 0) return std::nullopt;
    return id;
}

// Writes both sides of a relation with the statuses given, keeping each side's other members.
void SetBoth(Storage& storage, std::int64_t a, std::int64_t b, const char* statusOfA, const char* statusOfB) {
    for (auto [self, other, status] : {std::tuple{a, b, statusOfA}, std::tuple{b, a, statusOfB}}) {
        // A side not stored yet starts blank, which is how a first request creates both sides.
        StoredRelation side = storage.LoadRelation(self, other).value_or(StoredRelation{self, other, "", false, 0});
        side.Status = status;
        storage.SaveRelation(side);
    }
}

FriendRules::Outcome Refused() { return {}; }

}  // namespace

bool FriendRules::IsFriendRecord(const std::string& type) {
    return type == "SendFriendRequest" || type == "AcceptFriendRequest" || type == "BlockFriend" ||
           type == "UnblockFriend" || type == "RemoveFriend" || type == "DonateLife";
}

FriendRules::Outcome FriendRules::Apply(Storage& storage, StoredAccount& account, const std::string& type,
                                        const Json& arguments) {
    const std::optional<std::int64_t> friendId = FriendId(arguments);
    // A record aimed at oneself stops here; the branches below rely on self and other being
    // different accounts.
    if (!friendId || *friendId == account.Id) return Refused();
    const std::int64_t self = account.Id;
    const std::int64_t other = *friendId;
    const std::optional<StoredRelation> mine = storage.LoadRelation(self, other);
    // Without a stored side the status is empty and equals none of the statuses compared below.
    const std::string status = mine ? mine->Status : std::string();

    if (type == "SendFriendRequest") {
        // Both asked before either heard of the other's request: that is an accepted one.
        if (status == "T") {
            SetBoth(storage, self, other, "F", "F");
            // The second true marks the client as out of step: it sent a request, but the server
            // stored a friendship.
            return {true, true, {other}};
        }
        // T was handled above, so an existing side here means already asked, friends or blocked.
        if (mine || !storage.LoadAccount(other)) return Refused();
        if (storage.CountRelations(self) >= static_cast<int>(MaximumRelations) ||
            storage.CountRelations(other) >= static_cast<int>(MaximumRelations))
            return Refused();
        // The sender gets R and the receiver T; T is what accepting and blocking look for later.
        SetBoth(storage, self, other, "R", "T");
        return {true, false, {other}};
    }
    if (type == "AcceptFriendRequest") {
        if (status != "T") return Refused();
        SetBoth(storage, self, other, "F", "F");
        return {true, false, {other}};
    }
    if (type == "BlockFriend") {
        if (status != "T") return Refused();
        SetBoth(storage, self, other, "B1", "B2");
        return {true, false, {other}};
    }
    if (type == "UnblockFriend") {
        if (status != "B1") return Refused();
        // A block starts from T and R, so lifting it brings back the same waiting request.
        SetBoth(storage, self, other, "T", "R");
        return {true, false, {other}};
    }
    if (type == "RemoveFriend") {
        // The blocked side cannot lift the block by forgetting it.
        if (!mine || status == "B2") return Refused();
        storage.RemoveRelation(self, other);
        storage.RemoveRelation(other, self);
        return {true, false, {other}};
    }
    if (type == "DonateLife") {
        if (status != "F" || account.Life <= 0) return Refused();
        std::optional<StoredAccount> receiver = storage.LoadAccount(other);
        std::optional<StoredRelation> theirs = storage.LoadRelation(other, self);
        if (!receiver || !theirs) return Refused();
        account.Life -= 1;
        account.DonatedLives += 1;
        receiver->Life += 1;
        storage.SaveAccount(*receiver);
        StoredRelation given = *mine;
        // The flag on the giver's side stands for the receiver's request, set by
        // MarkLifeRequested; the gift answers it.
        given.LifeRequested = false;
        storage.SaveRelation(given);
        theirs->DonatedLifeToUser += 1;
        storage.SaveRelation(*theirs);
        auto reported = arguments.find("newLife");
        const bool sameLife = reported != arguments.end() && reported->is_number_integer() &&
                              !reported->is_number_unsigned() && reported->get<std::int64_t>() == account.Life;
        return {true, !sameLife, {other}};
    }
    return Refused();
}

std::vector<std::int64_t> FriendRules::MarkLifeRequested(Storage& storage, std::int64_t requesterId) {
    std::vector<std::int64_t> told;
    for (const StoredRelation& side : storage.ListRelations(requesterId, MaximumRelations)) {
        if (side.Status != "F") continue;
        std::optional<StoredRelation> theirs = storage.LoadRelation(side.OtherId, requesterId);
        // A friend whose side already shows the request is left out, so a repeated request neither
        // writes nor reports that friend again.
        if (!theirs || theirs->LifeRequested) continue;
        theirs->LifeRequested = true;
        storage.SaveRelation(*theirs);
        told.push_back(side.OtherId);
    }
    return told;
}

Json FriendRules::PublicPlayer(const StoredAccount& account) {
    return Json::object({{"id", account.Id},
                         {"tavrinId", account.TavrinId},
                         {"displayName", account.DisplayName},
                         {"avatar", account.Avatar},
                         {"totalPoints", account.TotalPoints},
                         {"donatedLife", account.DonatedLives}});
}

Json FriendRules::FriendEntries(Storage& storage, std::int64_t accountId) {
    Json entries = Json::array();
    for (const StoredRelation& side : storage.ListRelations(accountId, MaximumRelations)) {
        std::optional<StoredAccount> other = storage.LoadAccount(side.OtherId);
        // A relation whose other account cannot be loaded is left out of the list.
        if (!other) continue;
        Json entry = PublicPlayer(*other);
        entry["status"] = side.Status;
        entry["lifeRequested"] = side.LifeRequested;
        entry["donatedLifeToUser"] = side.DonatedLifeToUser;
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool FriendRules::IsBlockedBy(Storage& storage, std::int64_t a, std::int64_t b) {
    // The block is read from b's side, because the blocker holds B1 and the blocked player B2.
    // Covering both directions takes a second call with the arguments swapped.
    const std::optional<StoredRelation> side = storage.LoadRelation(b, a);
    return side && side->Status == "B1";
}

}  // namespace server
