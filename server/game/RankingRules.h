#pragma once
// The rank lists: points of won games kept for a rolling week, the lists by those points and the
// players drawn at random, each row with public members only.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/game/Secrets.h"
#include "server/store/Storage.h"

namespace server {

struct RankingRules {
    // Rows in one list.
    static constexpr std::size_t MaximumRows = 50;
    // Points count towards "weeklyPoints" this long after the server kept them.
    static constexpr std::int64_t WindowMs = 7LL * 24 * 60 * 60 * 1000;

    // Keeps `points` of a won game of `accountId` earned at server time `nowMs`, and forgets points
    // that have left the window.
    static void NotePoints(Storage& storage, std::int64_t accountId, std::int64_t points, std::int64_t nowMs);
    // The players (of `region`, when given) with at least `minimumPoints` weekly points, most first,
    // ties by total points then id; at most MaximumRows.
    static nlohmann::ordered_json Top(Storage& storage, const std::optional<std::string>& region,
                                      std::int64_t minimumPoints, std::int64_t nowMs);
    // At most MaximumRows players (of `region`, when given) drawn at random, never `callerId`, none
    // twice. Reads a few windows of consecutive ids, so its cost does not grow with the players.
    static nlohmann::ordered_json Random(Storage& storage, const std::optional<std::string>& region,
                                         std::int64_t callerId, const RandomSource& random, std::int64_t nowMs);
    // One row: the player's public members and "weeklyPoints".
    static nlohmann::ordered_json Row(const RankedAccount& ranked);
};

}  // namespace server
