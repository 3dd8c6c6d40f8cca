#include "net/TavrinEvent.h"

#include "net/TavrinService.h"

TavrinEventListener::TavrinEventListener(TavrinService& service, Handler handler)
    : _service(&service), _handler(std::move(handler)) {
    _service->RegisterEventListener(*this);
}

TavrinEventListener::~TavrinEventListener() { Dispose(); }

void TavrinEventListener::Dispose() {
    _life.End();
    if (!_service) return;
    _service->UnregisterEventListener(*this);
    _service = nullptr;
}

base::Task<> TavrinEventListener::EventReceived(const TavrinEvent& event) {
    if (!_handler || !_life.IsAlive() || (_hasOwner && _owner.expired())) co_return;
    // Held by name: the handler is a copy kept alive by this frame, and its task gets its owners.
    Handler handler = _handler;
    auto task = handler(event);
    task.OwnedBy(_life.Liveness());
    if (_hasOwner) task.OwnedBy(_owner);
    co_await task;
}
