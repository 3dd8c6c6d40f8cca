#include "net/TavrinService.h"

#include <algorithm>

TavrinEventListener::TavrinEventListener(TavrinService& service, Handler handler)
    : _service(&service), _handler(std::move(handler)) {
    _service->RegisterEventListener(*this);
}

TavrinEventListener::~TavrinEventListener() { Dispose(); }

void TavrinEventListener::Dispose() {
    if (!_service) return;
    _service->UnregisterEventListener(*this);
    _service = nullptr;
}

base::Task<> TavrinEventListener::EventReceived(const TavrinEvent& event) {
    if (_handler) co_await _handler(event);
}

TavrinService::~TavrinService() {
    // Listeners may outlive the service (a waiting task is torn down later): they are let go here.
    for (TavrinEventListener* listener : _listeners) listener->_service = nullptr;
}

base::Task<nlohmann::ordered_json> TavrinService::Call(std::string method, nlohmann::ordered_json /*arguments*/,
                                                       TavrinCallOptions /*options*/,
                                                       base::CancellationToken cancellationToken) {
    cancellationToken.ThrowIfCancellationRequested();
    throw TavrinServiceUnavailableException(method);
    co_return nlohmann::ordered_json();
}

base::Task<> TavrinService::SyncServerTime(base::CancellationToken cancellationToken) {
    co_await Call("syncTime", nlohmann::ordered_json::object(), {}, cancellationToken);
}

void TavrinService::RegisterEventListener(TavrinEventListener& listener) {
    if (std::find(_listeners.begin(), _listeners.end(), &listener) == _listeners.end()) _listeners.push_back(&listener);
}

void TavrinService::UnregisterEventListener(TavrinEventListener& listener) {
    _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), &listener), _listeners.end());
}

base::Task<> TavrinService::DeliverEvent(TavrinEvent event) {
    // A handler may dispose listeners, so walk a copy and check membership before each call.
    const auto listeners = _listeners;
    for (TavrinEventListener* listener : listeners) {
        if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end()) continue;
        co_await listener->EventReceived(event);
    }
}
