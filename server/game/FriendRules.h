#pragma once
// Relations between players: the friend transactions checked against both players' stored sides and
// applied to both, the profile's friend entries, the public view of a player, and blocking.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/store/Storage.h"

namespace server {

struct FriendRules {
    // The most relations one player holds; a request that would pass it is refused.
    static constexpr std::size_t MaximumRelations = 500;

    // What a friend record did beyond the sender's account.
    struct Outcome {
        bool Applied = false;
        bool ClientOutOfStep = false;
        std::vector<std::int64_t> OthersChanged;  // accounts whose profile changed with it
    };

    // Whether `type` is one of the relation records ("SendFriendRequest", "DonateLife", ...).
    static bool IsFriendRecord(const std::string& type);
    // Applies relation record `type` of `account` through `storage` (inside the caller's atomic
    // scope); `account` is changed in memory only (a donated life), the other player's is saved.
    static Outcome Apply(Storage& storage, StoredAccount& account, const std::string& type,
                         const nlohmann::ordered_json& arguments);
    // After an applied "RequestLife" of `requesterId`: every friend's side shows the request.
    // Answers the friends told.
    static std::vector<std::int64_t> MarkLifeRequested(Storage& storage, std::int64_t requesterId);

    // The profile's "friends": one entry per relation of `accountId`, with the other player's public
    // members only.
    static nlohmann::ordered_json FriendEntries(Storage& storage, std::int64_t accountId);
    // The members of `account` any player may see: id, tavrinId, displayName, avatar, totalPoints,
    // donatedLife.
    static nlohmann::ordered_json PublicPlayer(const StoredAccount& account);
    // Whether `a` is blocked by `b` (b holds "B1" towards a).
    static bool IsBlockedBy(Storage& storage, std::int64_t a, std::int64_t b);
};

}  // namespace server
