#pragma once
// One open popup: its instance, its scene component and the source of its integer result.

#include <memory>
#include <optional>

#include "base/Task.h"
#include "engine/DisplayObject.h"

class TavrinSceneManager;
class TavrinPopupScene;

// The result of one popup: set once, later values are ignored.
class TavrinPopupCompletionSource {
public:
    // Sets the result unless one is set already; true when this call set it.
    bool TrySetResult(int result) {
        if (_result) return false;
        _result = result;
        return true;
    }
    // The result, once set.
    std::optional<int> Result() const { return _result; }

private:
    std::optional<int> _result;
};

// Describes the open popup; disposing it closes the popup with -1 when it is still the open one.
class TavrinPopupContext {
public:
    // A context for `scene` on the instance `sceneRoot`, opened by `manager`.
    TavrinPopupContext(TavrinSceneManager& manager, engine::DisplayObject& sceneRoot, TavrinPopupScene& scene);
    // Disposes the context.
    ~TavrinPopupContext();
    TavrinPopupContext(const TavrinPopupContext&) = delete;
    TavrinPopupContext& operator=(const TavrinPopupContext&) = delete;

    // Closes the popup with -1 when it is still open; only the first call acts.
    void Dispose();

    // The popup instance's root, or null once it was destroyed.
    engine::DisplayObject* SceneRoot() const { return _sceneRoot.Get(); }
    // The popup's scene component, or null once it was destroyed.
    TavrinPopupScene* Scene() const { return _sceneLife.expired() ? nullptr : _scene; }
    // The source of the result.
    TavrinPopupCompletionSource& CompletionSource() const { return *_completionSource; }
    // Ends with the result once it is set (resumes on the next frame); may be awaited once.
    base::Task<int>& Task() { return _task; }

private:
    static base::Task<int> WaitForResult(std::shared_ptr<TavrinPopupCompletionSource> source);

    TavrinSceneManager& _manager;
    std::weak_ptr<char> _managerLife;
    engine::ObjectHandle _sceneRoot;
    TavrinPopupScene* _scene;
    std::weak_ptr<char> _sceneLife;
    std::shared_ptr<TavrinPopupCompletionSource> _completionSource;
    base::Task<int> _task;
    bool _delayed = false;
    bool _disposed = false;
};
