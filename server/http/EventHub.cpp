#include "server/http/EventHub.h"

#include <algorithm>

namespace server::http {

void EventHub::Open(std::int64_t accountId, const std::string& sessionId, EventStream& stream) {
    if (auto older = _bySession.find(sessionId); older != _bySession.end()) {
        EventStream* replaced = older->second.Stream;
        Forget(sessionId);
        replaced->End();
    }
    _bySession.emplace(sessionId, Open_{accountId, &stream});
    _byAccount[accountId].emplace_back(sessionId, &stream);
    _openCount = _bySession.size();
}

void EventHub::Closed(const std::string& sessionId, EventStream& stream) {
    const auto found = _bySession.find(sessionId);
    if (found != _bySession.end() && found->second.Stream == &stream) Forget(sessionId);
}

void EventHub::Forget(const std::string& sessionId) {
    const auto found = _bySession.find(sessionId);
    const std::int64_t accountId = found->second.AccountId;
    EventStream* stream = found->second.Stream;
    _bySession.erase(found);
    auto account = _byAccount.find(accountId);
    if (account != _byAccount.end()) {
        std::erase_if(account->second, [stream](const auto& entry) { return entry.second == stream; });
        if (account->second.empty()) _byAccount.erase(account);
    }
    _openCount = _bySession.size();
}

void EventHub::EndAll() {
    std::vector<EventStream*> streams;
    streams.reserve(_bySession.size());
    for (const auto& [session, open] : _bySession) streams.push_back(open.Stream);
    _bySession.clear();
    _byAccount.clear();
    _openCount = 0;
    for (EventStream* stream : streams) stream->End();
}

void EventHub::Publish(std::int64_t accountId, const nlohmann::ordered_json& event,
                       std::string_view exceptSessionId) {
    const auto account = _byAccount.find(accountId);
    if (account == _byAccount.end()) return;
    // One compact line shared by every receiver; text that is not UTF-8 is replaced, never thrown.
    auto line = std::make_shared<std::string>(event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    line->push_back('\n');
    // Send never calls back into the hub, so the list stays as it is while it is walked.
    for (const auto& [session, stream] : account->second)
        if (exceptSessionId.empty() || session != exceptSessionId) stream->Send(line);
}

bool EventHub::IsOnline(std::int64_t accountId) const { return _byAccount.contains(accountId); }

}  // namespace server::http
