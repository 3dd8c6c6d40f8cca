#pragma once
// Server events and their listeners. The service keeps a set of listeners; the event channel (or a
// test) hands each event to them in order.

#include <functional>
#include <memory>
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

    // Registers with `service`; `handler` (may be empty) is awaited for every event.
    explicit TavrinEventListener(TavrinService& service, Handler handler = {});
    // The same, for a handler that works on `owner`: no event reaches it once the owner has gone.
    template <base::HasLiveness Owner>
    TavrinEventListener(TavrinService& service, const Owner& owner, Handler handler)
        : TavrinEventListener(service, std::move(handler)) {
        _owner = owner.Liveness();
        _hasOwner = true;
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
    TavrinService* _service;
    Handler _handler;
    std::weak_ptr<char> _owner;
    bool _hasOwner = false;
    base::Lifetime _life;
};
