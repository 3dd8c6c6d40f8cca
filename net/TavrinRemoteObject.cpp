#include "net/TavrinRemoteObject.h"

#include "net/TavrinService.h"

// Placeholder until the listen and update loops land: an inert object that holds a working copy.
struct TavrinRemoteObject::State {
    Json working = Json::object();
    bool disposed = false;
    base::Lifetime life;
};

TavrinRemoteObject::TavrinRemoteObject(TavrinService&, base::CancellationToken) : _state(std::make_unique<State>()) {}
TavrinRemoteObject::~TavrinRemoteObject() = default;
TavrinRemoteObject::Json& TavrinRemoteObject::Value() { return _state->working; }
bool TavrinRemoteObject::HasValue() const { return false; }
base::Task<> TavrinRemoteObject::Connect(std::string, base::CancellationToken) {
    throw TavrinRemoteObjectException("Invalid response.");
    co_return;
}
base::Task<> TavrinRemoteObject::Reconnect(base::CancellationToken) { co_return; }
void TavrinRemoteObject::DispatchMessage(std::string_view) {}
void TavrinRemoteObject::Reset() {}
void TavrinRemoteObject::Dispose() { _state->disposed = true; }
bool TavrinRemoteObject::IsDisposed() const { return _state->disposed; }
const TavrinRemoteObject::Json* TavrinRemoteObject::ServerObject() const { return nullptr; }
int TavrinRemoteObject::ServerObjectVersion() const { return -1; }
int TavrinRemoteObject::ClientObjectVersion() const { return -1; }
std::weak_ptr<char> TavrinRemoteObject::Liveness() const { return _state->life.Liveness(); }

base::Task<std::shared_ptr<TavrinRemoteObject>> TavrinService::RemoteObject(std::string objectPath,
                                                                          base::CancellationToken cancellationToken,
                                                                          base::CancellationToken exitToken) {
    auto object = std::make_shared<TavrinRemoteObject>(*this, exitToken);
    co_await object->Connect(std::move(objectPath), cancellationToken);
    co_return object;
}
