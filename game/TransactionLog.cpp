/*
 * Keeps a queue of transactions in the "transactions" array of the profile document, so the queue
 * is stored along with the profile. Append adds at the end, Pending hands out a copy to send, and
 * DropAcknowledged removes from the front, which keeps the order. AdoptServerProfile swaps in
 * another document but carries the LocalMembers over. Nothing here saves; that is left to the
 * caller.
 */
#include "game/TransactionLog.h"

#include <algorithm>
#include <utility>

#include "base/Exceptions.h"
#include "game/ProfileStore.h"

TransactionLog::TransactionLog(ProfileStore& store)
    : _store(store),
      _clock([] { return std::chrono::system_clock::now(); }),
      _random(TavrinUtils::DefaultRandomSource()) {}

// The pointer leads into the store's document, so use it before the document is changed or
// replaced.
const TransactionLog::Json* TransactionLog::Records() const {
    const Json& document = _store.Document();
    auto found = document.find("transactions");
    return found != document.end() && found->is_array() ? &*found : nullptr;
}

TransactionLog::Json& TransactionLog::MutableRecords() {
    Json& document = _store.Document();
    auto found = document.find("transactions");
    if (found == document.end() || !found->is_array())
        throw base::InvalidOperationException("The profile holds no transaction log");
    return *found;
}

void TransactionLog::Append(std::string type, Json arguments) {
    if (arguments.is_null()) arguments = Json::object();
    // Checked before the log is touched, so refused arguments leave no partial record.
    if (!arguments.is_object()) throw base::ArgumentException("The arguments of a transaction must be a JSON object");
    Json& records = MutableRecords();
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(_clock().time_since_epoch()).count();
    Json record = Json::object();
    record["signature"] = TavrinUtils::RandomString(32, true, true, true, false, _random);
    record["type"] = std::move(type);
    record["dateUtc"] = static_cast<std::int64_t>(now);
    record["arguments"] = std::move(arguments);
    records.push_back(std::move(record));
}

std::size_t TransactionLog::Size() const {
    const Json* records = Records();
    return records ? records->size() : 0;
}

TransactionLog::Json TransactionLog::Pending() const {
    const Json* records = Records();
    return records ? *records : Json::array();
}

std::size_t TransactionLog::DropAcknowledged(std::size_t count) {
    // Returning early for a missing log keeps MutableRecords from throwing here.
    if (count == 0 || Size() == 0) return 0;
    Json& records = MutableRecords();
    // A count of 5 against 3 records drops 3.
    const std::size_t dropped = std::min(count, records.size());
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(dropped));
    return dropped;
}

void TransactionLog::AdoptServerProfile(Json serverProfile) {
    if (!serverProfile.is_object()) throw base::FormatException("The server's profile is not a JSON object");
    const Json& current = _store.Document();
    for (std::string_view name : LocalMembers) {
        const std::string key(name);
        auto local = current.find(key);
        // Local values are copied, not moved, so the current document stays whole if Replace
        // throws. A member missing locally is erased from the server's copy, so the server's value
        // is not taken.
        if (local != current.end())
            serverProfile[key] = *local;
        else
            serverProfile.erase(key);
    }
    _store.Replace(std::move(serverProfile));
}
