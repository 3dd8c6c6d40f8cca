#pragma once
// A kind of identity the player can prove to the game server: the record a login or link sends.

#include <exception>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/Task.h"

// Builds the identity record of one kind of login. The record is obtained once per provider object
// (see GetCachedIdentity), so an interactive sign-in is shown at most once per run.
class TavrinLoginProvider {
public:
    using Json = nlohmann::ordered_json;

    TavrinLoginProvider() = default;
    virtual ~TavrinLoginProvider() = default;
    TavrinLoginProvider(const TavrinLoginProvider&) = delete;
    TavrinLoginProvider& operator=(const TavrinLoginProvider&) = delete;

    // The provider's name, as logins ask for it ("DeviceId").
    virtual std::string Name() const = 0;
    // Whether the provider works when the game runs in the development editor.
    virtual bool ExecuteInEditor() const { return true; }

    // The identity record: the first request builds it, later ones answer the same record or rethrow
    // the same failure (one still being built is waited for). Providers that read a stored value
    // at every request say so with CachesIdentity.
    base::Task<Json> GetCachedIdentity();

    // Expires with the provider: its identity work still waiting ends as cancelled.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }

protected:
    // Builds the identity record; fails with the provider's precondition message.
    virtual base::Task<Json> GetIdentity() = 0;
    // Whether GetCachedIdentity keeps the first outcome (true) or builds the record every time.
    virtual bool CachesIdentity() const { return true; }

private:
    // The outcome of the first request; shared so that a waiting request outlives nothing it reads.
    struct Outcome {
        bool Started = false;
        bool Done = false;
        Json Identity;
        std::exception_ptr Failure;
    };

    std::shared_ptr<Outcome> _identity = std::make_shared<Outcome>();
    base::Lifetime _life;
};
