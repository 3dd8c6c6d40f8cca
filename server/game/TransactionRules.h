#pragma once
// One transaction record checked against the server's copy of the account and applied to it.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/store/Storage.h"

namespace server {

// What became of one record.
struct TransactionOutcome {
    bool Applied = false;       // false: refused, nothing changed
    bool ClientOutOfStep = false;  // applied, but the sender's copy now differs from the server's
    std::vector<std::int64_t> OthersChanged;  // other players whose profile the record changed
};

// The limits of one record's values.
struct TransactionLimits {
    static constexpr std::size_t MaximumGameIdLength = 64;
    static constexpr std::size_t MaximumGameTypeLength = 64;
    static constexpr std::size_t MaximumLanguageLength = 35;
    static constexpr std::size_t MaximumDeviceTokenLength = 4096;
    static constexpr std::size_t MaximumAvatarNameLength = 64;
    static constexpr std::int64_t MaximumLivesPerRecord = 1000;
    static constexpr std::int64_t MaximumGoldPerRecord = 1'000'000'000;
    static constexpr std::int64_t ClockSkewMs = 5 * 60 * 1000;  // how far ahead of the server a record may be dated
};

// Applies record `type` with `arguments`, created at `dateUtcMs` by the sender's clock, to `account`
// at server time `nowMs`. Games are read and written through `storage` (inside the caller's atomic
// scope), and so are the other player's side of a relation and his account; the sender's account
// is changed in memory only when the record is applied.
TransactionOutcome ApplyTransaction(Storage& storage, StoredAccount& account, const std::string& type,
                                    const nlohmann::ordered_json& arguments, std::int64_t dateUtcMs, std::int64_t nowMs);

}  // namespace server
