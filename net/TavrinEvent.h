#pragma once
// Server events and their listeners. The service keeps a set of listeners; the event channel (or a
// test) hands each event to them in order.

#include <functional>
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
class TavrinEventListener {
public:
    using Handler = std::function<base::Task<>(const TavrinEvent&)>;

    // Registers with `service`; `handler` (may be empty) is awaited for every event.
    explicit TavrinEventListener(TavrinService& service, Handler handler = {});
    virtual ~TavrinEventListener();
    TavrinEventListener(const TavrinEventListener&) = delete;
    TavrinEventListener& operator=(const TavrinEventListener&) = delete;

    // Unregisters from the service; later calls do nothing.
    virtual void Dispose();
    // Awaits the handler, when there is one.
    virtual base::Task<> EventReceived(const TavrinEvent& event);

private:
    friend class TavrinService;
    TavrinService* _service;
    Handler _handler;
};
