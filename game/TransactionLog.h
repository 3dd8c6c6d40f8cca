#pragma once
// The pending transactions of the profile ("$.transactions"): records appended by the game's
// operations, removed from the front as the server acknowledges them.

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "frame/TavrinUtils.h"

class ProfileStore;

// The log inside the store's document. Everything runs on the main thread.
class TransactionLog {
public:
    using Json = nlohmann::ordered_json;
    // The current UTC time; replaceable so that tests get fixed times.
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Top-level members a profile from the server never replaces.
    static constexpr std::array<std::string_view, 8> LocalMembers{
        "version",      "transactions",       "globalRanking", "localRanking", "globalRandomRanking",
        "localRandomRanking", "settings", "ads"};

    // Works on the document of `store`, which must outlive the log.
    explicit TransactionLog(ProfileStore& store);

    // Replaces the clock that dates records.
    void SetClock(Clock clock) { _clock = std::move(clock); }
    // Replaces the random source of record signatures.
    void SetRandomSource(TavrinUtils::RandomSource random) { _random = std::move(random); }
    // The clock's current time.
    std::chrono::system_clock::time_point Now() const { return _clock(); }

    // Appends a record {"signature", "type", "dateUtc", "arguments"}; `arguments` must be an object
    // (null counts as {}). Throws base::ArgumentException for other arguments and
    // base::InvalidOperationException when the document holds no log. Does not save.
    void Append(std::string type, Json arguments = Json::object());
    // Number of pending records.
    std::size_t Size() const;
    // A copy of the pending records, oldest first.
    Json Pending() const;
    // Removes the `count` oldest records (all of them when fewer are pending); records appended
    // after a copy was sent stay. Answers how many went. Does not save.
    std::size_t DropAcknowledged(std::size_t count);
    // Makes `serverProfile` the document, keeping the current values of LocalMembers (and so the
    // pending records). Throws base::FormatException, changing nothing, when it is not an object
    // (or nests too deep). Does not save.
    void AdoptServerProfile(Json serverProfile);

private:
    const Json* Records() const;
    Json& MutableRecords();

    ProfileStore& _store;
    Clock _clock;
    TavrinUtils::RandomSource _random;
};
