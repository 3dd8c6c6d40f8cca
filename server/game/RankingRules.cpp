/*
 * Turns the points held in storage into weekly rank rows. NotePoints adds dated points and drops
 * those that have aged out, while Top and Random look back over the same WindowMs from the
 * caller's nowMs and build their rows through Row. Random samples short runs of ids, removes
 * duplicates and shuffles the result. No state is kept between calls: storage, time and randomness
 * all come from the caller.
 */
#include "server/game/RankingRules.h"

#include <set>
#include <utility>
#include <vector>

#include "server/game/FriendRules.h"

namespace server {

namespace {

using Json = nlohmann::ordered_json;

// Windows read per random list and the ids each one covers.
constexpr int RandomWindows = 10;
constexpr std::size_t WindowRows = 10;

// The remainder puts the result in 0 to bound - 1. A bound of 0 gives 0 instead of a division by
// zero.
std::uint64_t RandomBelow(const RandomSource& random, std::uint64_t bound) {
    std::uint64_t bits = 0;
    random(reinterpret_cast<unsigned char*>(&bits), sizeof bits);
    return bound == 0 ? 0 : bits % bound;
}

}  // namespace

void RankingRules::NotePoints(Storage& storage, std::int64_t accountId, std::int64_t points, std::int64_t nowMs) {
    // A game that paid nothing leaves no entry, and this early return also skips the clean-up
    // below.
    if (points <= 0) return;
    storage.AddPoints(accountId, nowMs, points);
    storage.RemovePointsEarnedUpTo(nowMs - WindowMs);
}

Json RankingRules::Row(const RankedAccount& ranked) {
    Json row = FriendRules::PublicPlayer(ranked.Account);
    row["weeklyPoints"] = ranked.WeeklyPoints;
    return row;
}

Json RankingRules::Top(Storage& storage, const std::optional<std::string>& region, std::int64_t minimumPoints,
                       std::int64_t nowMs) {
    Json rows = Json::array();
    for (const RankedAccount& ranked : storage.TopByPointsSince(nowMs - WindowMs, minimumPoints, region, MaximumRows))
        rows.push_back(Row(ranked));
    return rows;
}

Json RankingRules::Random(Storage& storage, const std::optional<std::string>& region, std::int64_t callerId,
                          const RandomSource& random, std::int64_t nowMs) {
    Json rows = Json::array();
    const auto range = storage.AccountIdRange(region);
    if (!range) return rows;
    const auto [first, last] = *range;
    // Both ends of the range count, so ids 5 to 14 give a span of 10 and a start can fall on
    // either end.
    const std::uint64_t span = static_cast<std::uint64_t>(last - first) + 1;
    const std::int64_t since = nowMs - WindowMs;
    std::vector<RankedAccount> chosen;
    std::set<std::int64_t> taken;
    // `count` accounts from a random id on, wrapping round to the smallest id.
    auto readFromRandomId = [&](std::size_t count) {
        const std::int64_t start = first + static_cast<std::int64_t>(RandomBelow(random, span));
        // The first read ends at last + 1 and the wrapped one at start, so together they go round
        // the ids once without reading a stretch twice.
        std::vector<RankedAccount> read = storage.AccountsInIdRange(start, last + 1, region, callerId, since, count);
        if (read.size() < count) {
            std::vector<RankedAccount> wrapped =
                storage.AccountsInIdRange(first, start, region, callerId, since, count - read.size());
            for (RankedAccount& account : wrapped) read.push_back(std::move(account));
        }
        // Windows may overlap, so `taken` lets an id in once. This is also why the last, longer
        // run asks for extra rows: with 30 chosen it asks for 80, and 50 remain even if those 30
        // all come back.
        for (RankedAccount& account : read)
            if (chosen.size() < MaximumRows && taken.insert(account.Account.Id).second) chosen.push_back(std::move(account));
    };
    for (int window = 0; window < RandomWindows && chosen.size() < MaximumRows; ++window) readFromRandomId(WindowRows);
    // Windows that overlapped, or few players: one longer run fills the list.
    if (chosen.size() < MaximumRows) readFromRandomId(MaximumRows + chosen.size());
    // Shuffles from the back, swapping each place with one at or before it. Without this the rows
    // would show the runs of neighbouring ids they were read in.
    for (std::size_t i = chosen.size(); i > 1; --i) std::swap(chosen[i - 1], chosen[RandomBelow(random, i)]);
    for (const RankedAccount& ranked : chosen) rows.push_back(Row(ranked));
    return rows;
}

}  // namespace server
