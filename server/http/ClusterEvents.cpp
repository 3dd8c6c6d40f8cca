#include "server/http/ClusterEvents.h"

#include <spdlog/spdlog.h>

#include "server/game/Secrets.h"

namespace server::http {

namespace {

// Notices: {"k": kind, "p": the sending process, ...}
//   "event": "a" account, "x" the hash of the session to skip ("" for none), "e" the event
//   "on" / "off": "a" accounts whose first stream opened / last stream closed there
//   "hello": a process (re)connected: the others tell it who is online with them
//   "beat": the process is still there
using Json = ClusterEvents::Json;

Json Notice(const char* kind, const std::string& process) {
    return Json::object({{"k", kind}, {"p", process}});
}

std::string Text(const Json& notice) {
    return notice.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

ClusterEvents::ClusterEvents(EventHub& hub, const std::string& databaseUrl, Poster post,
                             std::chrono::milliseconds beatInterval, std::string channel)
    : _hub(hub), _post(std::move(post)), _beatInterval(beatInterval),
      _process(RandomHex(SecureRandomSource(), 8)) {
    _hub.SetPresenceObserver([this](std::int64_t account, bool online) {
        SendPresence(online ? "on" : "off", {account});
    });
    std::weak_ptr<char> alive = _life.Liveness();
    PostgresNotices::Handlers handlers;
    handlers.Notice = [this, alive](const std::string& text) {
        _post([this, alive, text] {
            if (alive.lock()) Received(text);
        });
    };
    handlers.Connected = [this, alive] {
        _post([this, alive] {
            if (!alive.lock()) return;
            _notices->Send(Text(Notice("hello", _process)));
            AnnounceOnline();
        });
    };
    _notices = std::make_unique<PostgresNotices>(databaseUrl, std::move(channel), std::move(handlers),
                                                 Text(Notice("beat", _process)), _beatInterval);
}

ClusterEvents::~ClusterEvents() {
    _notices.reset();
    _hub.SetPresenceObserver({});
}

void ClusterEvents::Publish(std::int64_t accountId, const Json& event, std::string_view exceptSessionId) {
    _hub.Publish(accountId, event, exceptSessionId);
    Json notice = Notice("event", _process);
    notice["a"] = accountId;
    // The session id is a secret: the others get only its hash, as the sessions table keeps it.
    notice["x"] = exceptSessionId.empty() ? std::string() : Sha256Hex(exceptSessionId);
    notice["e"] = event;
    if (!_notices->Send(Text(notice)))
        spdlog::warn("An event for account {} is too large for the other server processes; sent here only", accountId);
}

bool ClusterEvents::IsOnline(std::int64_t accountId) const {
    if (_hub.IsOnline(accountId)) return true;
    for (const auto& [process, remote] : _remote)
        if (IsFresh(remote) && remote.Online.contains(accountId)) return true;
    return false;
}

bool ClusterEvents::IsFresh(const Remote& remote) const {
    return std::chrono::steady_clock::now() - remote.LastHeard < _beatInterval * MissedBeats;
}

void ClusterEvents::SendPresence(const char* kind, const std::vector<std::int64_t>& accounts) {
    for (std::size_t first = 0; first < accounts.size(); first += AccountsPerNotice) {
        Json notice = Notice(kind, _process);
        Json& listed = notice["a"] = Json::array();
        for (std::size_t i = first; i < std::min(accounts.size(), first + AccountsPerNotice); ++i)
            listed.push_back(accounts[i]);
        _notices->Send(Text(notice));
    }
}

void ClusterEvents::AnnounceOnline() { SendPresence("on", _hub.OnlineAccounts()); }

void ClusterEvents::Received(const std::string& text) {
    const Json notice = Json::parse(text, nullptr, false);
    if (!notice.is_object()) return;
    const auto kind = notice.find("k");
    const auto process = notice.find("p");
    if (kind == notice.end() || !kind->is_string() || process == notice.end() || !process->is_string()) return;
    const std::string& from = process->get_ref<const std::string&>();
    if (from == _process) return;
    const std::string& what = kind->get_ref<const std::string&>();

    // A process that was silent too long starts again from nothing: its old list may be stale.
    auto [entry, added] = _remote.try_emplace(from);
    Remote& remote = entry->second;
    if (!added && !IsFresh(remote)) remote.Online.clear();
    remote.LastHeard = std::chrono::steady_clock::now();

    if (what == "event") {
        const auto account = notice.find("a");
        const auto except = notice.find("x");
        const auto event = notice.find("e");
        if (account == notice.end() || !account->is_number_integer() || event == notice.end() || !event->is_object())
            return;
        const std::string skip = except != notice.end() && except->is_string() ? except->get<std::string>() : "";
        _hub.PublishExceptHash(account->get<std::int64_t>(), *event, skip);
    } else if (what == "on" || what == "off") {
        const auto accounts = notice.find("a");
        if (accounts == notice.end() || !accounts->is_array()) return;
        for (const Json& account : *accounts) {
            if (!account.is_number_integer()) continue;
            if (what == "on")
                remote.Online.insert(account.get<std::int64_t>());
            else
                remote.Online.erase(account.get<std::int64_t>());
        }
    } else if (what == "hello") {
        remote.Online.clear();
        AnnounceOnline();
    }
    // "beat": being heard is all it says.

    // Processes gone for long (each start is a new one) are forgotten.
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(_remote, [&](const auto& entry) { return now - entry.second.LastHeard > _beatInterval * 20; });
}

}  // namespace server::http
