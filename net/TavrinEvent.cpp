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
    // A copy kept alive by this frame: a handler may dispose its own listener.
    Handler handler = _handler;
    co_await handler(event);
}
