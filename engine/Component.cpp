/*
 * Steps a component through its lifecycle, with one-way flags for awake, started and destroyed,
 * and a running flag that pairs each OnEnable with one OnDisable.
 */
#include "engine/Component.h"

#include "engine/DisplayObject.h"

namespace engine {

bool Component::IsActiveAndEnabled() const { return _enabled && _owner && _owner->ActiveInHierarchy(); }

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) return;
    _enabled = enabled;
    DisplayObject::NoteTreeChange();
    if (!_owner || !_owner->ActiveInHierarchy()) return;
    if (enabled)
        RunActivate();
    else
        RunDeactivate();
}

void Component::RunActivate() {
    if (_destroyed) return;
    if (!_awake) {
        _awake = true;
        Awake();
        // Awake may have switched the object off again.
        if (!_owner->ActiveInHierarchy()) return;
    }
    // Both flags are read after Awake, which may have disabled the component or already started it
    // through SetEnabled.
    if (_enabled && !_running) {
        _running = true;
        OnEnable();
    }
}

void Component::RunDeactivate() {
    if (!_running) return;
    _running = false;
    OnDisable();
}

void Component::RunStart() {
    if (_started || !_running) return;
    _started = true;
    Start();
}

void Component::RunDestroy() {
    if (_destroyed) return;
    RunDeactivate();
    // Set before OnDestroy, so a nested call returns at once.
    _destroyed = true;
    if (_awake) OnDestroy();
}

}  // namespace engine
