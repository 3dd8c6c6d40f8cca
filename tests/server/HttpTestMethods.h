#pragma once
// A small method table for the HTTP layer's tests and the echo server program: logins that hand
// out sessions, a method that needs one, an echo, and the three ways a method can fail.
//   login {"name"}        → {"accountId"}; a new session per call; no session needed
//   echo  any             → the arguments as received; no session needed
//   whoami                → {"accountId"} of the caller's session
//   publish {"accountId", "event", "exceptMine"}  → publishes on the event sink; true
//   refuse / crash / expire → MethodError / std::runtime_error / UnauthorizedError

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "server/game/EventSink.h"
#include "server/game/MethodTable.h"

class HttpTestMethods : public server::MethodTable {
public:
    explicit HttpTestMethods(server::EventSink& events) : _events(events) {}

    std::optional<std::int64_t> ResolveSession(std::string_view sessionId) override {
        const auto found = _sessions.find(std::string(sessionId));
        if (found == _sessions.end()) return std::nullopt;
        return found->second;
    }
    bool Knows(std::string_view method) const override { return Methods().contains(std::string(method)); }
    bool NeedsSession(std::string_view method) const override {
        return method == "whoami" || method == "publish" || method == "expire";
    }

    server::MethodOutcome Call(std::string_view method, const server::Json& arguments,
                               const server::Caller& caller) override {
        if (method == "login") {
            const std::string name = arguments.value("name", "");
            if (name.empty()) throw server::MethodError("A name is needed", "NoName");
            const std::int64_t account = AccountOf(name);
            const std::string session = "s-" + name + "-" + std::to_string(++_logins);
            _sessions[session] = account;
            server::Json payload = {{"accountId", account}};
            return {payload, session};
        }
        if (method == "echo") return {arguments, std::nullopt};
        if (method == "whoami") {
            server::Json payload = {{"accountId", *caller.AccountId}, {"address", caller.Address},
                                    {"deviceType", caller.DeviceType}, {"clientVersion", caller.ClientVersion}};
            return {payload, std::nullopt};
        }
        if (method == "publish") {
            const std::string except = arguments.value("exceptMine", false) ? caller.SessionId : std::string();
            _events.Publish(arguments.at("accountId").get<std::int64_t>(), arguments.at("event"), except);
            return {true, std::nullopt};
        }
        if (method == "refuse") throw server::MethodError("Not today", "NotToday");
        if (method == "crash") throw std::runtime_error("a detail the client must not see");
        if (method == "expire") throw server::UnauthorizedError();
        throw std::logic_error("unreachable");
    }

    // The account id of a login name (the first name is 1).
    std::int64_t AccountOf(const std::string& name) {
        const auto [found, added] = _accounts.emplace(name, static_cast<std::int64_t>(_accounts.size() + 1));
        return found->second;
    }

private:
    static const std::set<std::string>& Methods() {
        static const std::set<std::string> names{"login", "echo", "whoami", "publish", "refuse", "crash", "expire"};
        return names;
    }

    server::EventSink& _events;
    std::map<std::string, std::int64_t> _accounts;
    std::map<std::string, std::int64_t> _sessions;
    int _logins = 0;
};
