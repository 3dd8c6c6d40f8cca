#pragma once
// Server events and their listeners. The service keeps a set of listeners; the event channel (or a
// test) hands each event to them in order.

#include <functional>
#include <memory>
#include <type_traits>
#include <string>

#include <nlohmann/json.hpp>

#include "base/Task.h"

class TavrinService;

// One server event.
struct TavrinEvent {
    int UserId = 0;                   // the account the channel was opened for
    std::string Channel;              // e.g. "Game"
    std::string Name;                 // e.g. "Invite"
    std::string DateUtc;              // as the server wrote it
    nlohmann::ordered_json Payload;   // shape chosen by channel and name
};

// Receives every event of the service it is registered with, from creation until Dispose.
// A handler's task is owned by the listener (and by the listener's owner, when given): once the
// listener is disposed or that owner has gone, a handler still waiting ends as cancelled.
class TavrinEventListener {
public:
    using Handler = std::function<base::Task<>(const TavrinEvent&)>;

    // Registers with `service`; `handler` (may be empty) is awaited for every event. Given as a
    // lambda, a coroutine lambda's coroutine is owned by the listener; a handler that hands back
    // another object's task leaves that task alone (see base::CallOwned).
    explicit TavrinEventListener(TavrinService& service, Handler handler = {});
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, Handler>)
    TavrinEventListener(TavrinService& service, F handler) : TavrinEventListener(service) {
        _handler = Owned(std::move(handler), {});
    }
    // The same, for a handler that works on `owner`: no event reaches it once the owner has gone,
    // and its coroutine ends with the owner too.
    template <base::HasLiveness Owner, class F>
    TavrinEventListener(TavrinService& service, const Owner& owner, F handler) : TavrinEventListener(service) {
        _owner = owner.Liveness();
        _hasOwner = true;
        _handler = Owned(std::move(handler), _owner);
    }
    virtual ~TavrinEventListener();
    TavrinEventListener(const TavrinEventListener&) = delete;
    TavrinEventListener& operator=(const TavrinEventListener&) = delete;

    // Unregisters from the service and ends handlers still running; later calls do nothing.
    virtual void Dispose();
    // Awaits the handler, when there is one and the listener's owner is still there.
    virtual base::Task<> EventReceived(const TavrinEvent& event);
    // Expires when the listener is disposed or destroyed.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }

private:
    friend class TavrinService;

    // Wraps a handler so that its coroutine is owned by this listener (and by `owner`, when set).
    template <class F>
    Handler Owned(F handler, std::weak_ptr<char> owner) {
        return [life = Liveness(), owner = std::move(owner), handler = std::move(handler)](const TavrinEvent& event) mutable {
            auto task = base::CallOwned(life, handler, event);
            if (!owner.expired() && task.IsCoroutineOf(std::addressof(handler))) task.OwnedBy(owner);
            return task;
        };
    }

    base::Lifetime _life;
    TavrinService* _service;
    Handler _handler;
    std::weak_ptr<char> _owner;
    bool _hasOwner = false;
};
