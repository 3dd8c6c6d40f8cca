#pragma once
// The game's methods on a real store (a SQLite file in a temporary folder, or the test's PostgreSQL
// schema: TestDatabase.h), with a clock the test sets, an
// event sink that records what it is handed and an outside-provider verifier the test scripts.

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/game/LettrixMethods.h"
#include "server/TestDatabase.h"
#include "support/TempFolder.h"

namespace gametest {

using Json = nlohmann::ordered_json;

struct PublishedEvent {
    std::int64_t AccountId;
    Json Event;
    std::string ExceptSessionId;
};

class RecordingEvents : public server::EventSink {
public:
    void Publish(std::int64_t accountId, const Json& event, std::string_view exceptSessionId) override {
        Published.push_back({accountId, event, std::string(exceptSessionId)});
    }
    bool IsOnline(std::int64_t accountId) const override { return Online.contains(accountId); }
    std::vector<PublishedEvent> Published;
    std::set<std::int64_t> Online;  // the accounts IsOnline reports
};

// Accepts the identities whose "idToken" (Google, e-mail: "verificationCode") or "tokenString"
// (Facebook) it was given, as the subject it was given.
class ScriptedVerifier : public server::IdentityVerifier {
public:
    std::optional<server::VerifiedIdentity> Verify(const Json& identity) override {
        for (const char* member : {"idToken", "tokenString", "verificationCode"}) {
            auto found = identity.find(member);
            if (found == identity.end() || !found->is_string()) continue;
            auto known = Accepted.find(found->get<std::string>());
            if (known != Accepted.end()) return known->second;
        }
        return std::nullopt;
    }
    std::map<std::string, server::VerifiedIdentity> Accepted;
};

// One logged-in device.
struct Session {
    std::int64_t AccountId = 0;
    std::string AccessToken;
    server::Caller Caller;
};

class GameMethodsTest : public TempFolderTest {
protected:
    GameMethodsTest() : TempFolderTest("server-game") {
        config.DataFolder = folder;
        config.FastPasswordHashing = true;
        dependencies.Now = [this] { return now; };
        dependencies.Verifiers["google"] = google;
        dependencies.Verifiers["facebook"] = facebook;
        Open();
    }

    // (Re)opens the methods on the test's database.
    void Open() {
        methods.reset();
        methods = std::make_unique<server::LettrixMethods>(OpenTestStorage(folder / "lettrix.db"), config, &events,
                                                           dependencies);
    }

    // The first value `sql` answers on the test's database ($1, $2 ... for `values`); "" for none.
    std::string DatabaseText(const std::string& sql, const std::vector<std::string>& values = {}) {
        return DatabaseValue(folder / "lettrix.db", sql, values).value_or("");
    }

    server::MethodOutcome Call(std::string_view method, const Json& arguments, const server::Caller& caller = {}) {
        return methods->Call(method, arguments, caller);
    }

    static Json DeviceIdentity(const std::string& deviceId) {
        return Json::object({{"provider", "deviceId"}, {"deviceUniqueId", deviceId}});
    }
    static Json SimpleIdentity(const std::string& username, const std::string& password) {
        return Json::object({{"provider", "simple"}, {"username", username}, {"password", password}});
    }

    server::MethodOutcome Login(const Json& identity, bool createAccount, const std::string& address = "127.0.0.1") {
        server::Caller caller;
        caller.Address = address;
        return Call("login", Json::object({{"createAccount", createAccount}, {"identity", identity}, {"deviceInfo", Json::object()}}),
                    caller);
    }

    // Logs in with `identity` (creating the account) and answers the session, failing the test otherwise.
    Session LoginAs(const Json& identity, const std::string& address = "127.0.0.1") {
        server::MethodOutcome outcome = Login(identity, true, address);
        EXPECT_EQ(outcome.Payload.value("result", ""), "success") << outcome.Payload.dump();
        EXPECT_TRUE(outcome.NewSessionId.has_value());
        Session session;
        session.AccountId = outcome.Payload.value("userId", std::int64_t{0});
        session.AccessToken = outcome.Payload.value("accessToken", "");
        session.Caller.Address = address;
        session.Caller.SessionId = outcome.NewSessionId.value_or("");
        session.Caller.AccountId = methods->ResolveSession(session.Caller.SessionId);
        return session;
    }
    Session NewPlayer(const std::string& deviceId = "device-1") { return LoginAs(DeviceIdentity(deviceId)); }

    // A transaction record as the client writes it, with a fresh signature.
    Json Record(const std::string& type, Json arguments) {
        ++_signatures;
        std::string signature = "sig" + std::to_string(_signatures);
        signature.resize(32, 'x');
        return Json::object({{"signature", signature},
                             {"type", type},
                             {"dateUtc", std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()},
                             {"arguments", std::move(arguments)}});
    }

    Json Transact(const Session& session, Json records) {
        return Call("transaction", Json::object({{"transactions", std::move(records)}}), session.Caller).Payload;
    }
    Json Profile(const Session& session) { return Call("profile", Json::object(), session.Caller).Payload; }

    server::ServerConfig config;
    server::GameDependencies dependencies;
    std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + std::chrono::hours(12);
    RecordingEvents events;
    std::shared_ptr<ScriptedVerifier> google = std::make_shared<ScriptedVerifier>();
    std::shared_ptr<ScriptedVerifier> facebook = std::make_shared<ScriptedVerifier>();
    std::unique_ptr<server::LettrixMethods> methods;

private:
    int _signatures = 0;
};

}  // namespace gametest
