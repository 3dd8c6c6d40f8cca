/*
 * Keeps the open streams in two indexes, by session and by account, and sends each event as one
 * shared line to the streams of its account. Opening, closing and ending change both indexes
 * together, so an account is online exactly while it has an entry. Streams are held as plain
 * pointers: whoever owns one must report it closed before it is destroyed, unless the hub has
 * already dropped it.
 */
#include "server/http/EventHub.h"

#include <algorithm>

#include "server/game/Secrets.h"

namespace server::http {

void EventHub::Open(std::int64_t accountId, const std::string& sessionId, EventStream& stream) {
    if (auto older = _bySession.find(sessionId); older != _bySession.end()) {
        EventStream* replaced = older->second.Stream;
        // Forgotten before it is ended, so the replaced stream's own later Closed finds a
        // different pointer and leaves the newer stream alone. When it was the account's only
        // stream, the observer hears false here and true below.
        Forget(sessionId);
        replaced->End();
    }
    _bySession.emplace(sessionId, Open_{accountId, &stream});
    auto& streams = _byAccount[accountId];
    streams.emplace_back(sessionId, &stream);
    _openCount = _bySession.size();
    if (streams.size() == 1 && _presence) _presence(accountId, true);
}

void EventHub::Closed(const std::string& sessionId, EventStream& stream) {
    const auto found = _bySession.find(sessionId);
    if (found != _bySession.end() && found->second.Stream == &stream) Forget(sessionId);
}

void EventHub::Forget(const std::string& sessionId) {
    const auto found = _bySession.find(sessionId);
    // Both values are copied out because the erase below invalidates `found`. Callers make sure
    // that the session is present.
    const std::int64_t accountId = found->second.AccountId;
    EventStream* stream = found->second.Stream;
    _bySession.erase(found);
    auto account = _byAccount.find(accountId);
    if (account != _byAccount.end()) {
        std::erase_if(account->second, [stream](const auto& entry) { return entry.second == stream; });
        if (account->second.empty()) {
            _byAccount.erase(account);
            if (_presence) _presence(accountId, false);
        }
    }
    _openCount = _bySession.size();
}

void EventHub::EndAll() {
    // The pointers are copied and both maps emptied before the first End, so a stream that reports
    // back through Closed finds nothing left to forget.
    std::vector<EventStream*> streams;
    streams.reserve(_bySession.size());
    for (const auto& [session, open] : _bySession) streams.push_back(open.Stream);
    if (_presence)
        for (const auto& [account, open] : _byAccount) _presence(account, false);
    _bySession.clear();
    _byAccount.clear();
    _openCount = 0;
    for (EventStream* stream : streams) stream->End();
}

template <class Skip>
void EventHub::Deliver(std::int64_t accountId, const nlohmann::ordered_json& event, Skip&& skip) {
    const auto account = _byAccount.find(accountId);
    if (account == _byAccount.end()) return;
    // One compact line shared by every receiver; text that is not UTF-8 is replaced, never thrown.
    auto line = std::make_shared<std::string>(event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    line->push_back('\n');
    // Send never calls back into the hub, so the list stays as it is while it is walked.
    for (const auto& [session, stream] : account->second)
        if (!skip(session)) stream->Send(line);
}

void EventHub::Publish(std::int64_t accountId, const nlohmann::ordered_json& event,
                       std::string_view exceptSessionId) {
    Deliver(accountId, event,
            [&](const std::string& session) { return !exceptSessionId.empty() && session == exceptSessionId; });
}

void EventHub::PublishExceptHash(std::int64_t accountId, const nlohmann::ordered_json& event,
                                 std::string_view exceptSessionHash) {
    Deliver(accountId, event, [&](const std::string& session) {
        // The account's session ids are hashed anew for each event; an empty hash avoids that work
        // and excludes nobody.
        return !exceptSessionHash.empty() && Sha256Hex(session) == exceptSessionHash;
    });
}

std::vector<std::int64_t> EventHub::OnlineAccounts() const {
    std::vector<std::int64_t> accounts;
    accounts.reserve(_byAccount.size());
    for (const auto& [account, streams] : _byAccount) accounts.push_back(account);
    return accounts;
}


bool EventHub::IsOnline(std::int64_t accountId) const { return _byAccount.contains(accountId); }

}  // namespace server::http
