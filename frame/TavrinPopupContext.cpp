#include "frame/TavrinPopupContext.h"

#include "frame/TavrinScene.h"
#include "frame/TavrinSceneManager.h"

TavrinPopupContext::TavrinPopupContext(TavrinSceneManager& manager, engine::DisplayObject& sceneRoot,
                                       TavrinPopupScene& scene)
    : _manager(manager),
      _managerLife(manager.Life()),
      _sceneRoot(&sceneRoot),
      _scene(&scene),
      _sceneLife(scene.Liveness()),
      _completionSource(std::make_shared<TavrinPopupCompletionSource>()) {
    _task = WaitForResult(_completionSource);
}

TavrinPopupContext::~TavrinPopupContext() { Dispose(); }

void TavrinPopupContext::Dispose() {
    if (_disposed) return;
    _disposed = true;
    // Only this context's own popup is closed: another one may have been opened since it ended.
    if (!_managerLife.expired() && _manager._currentPopup == this) _manager.ClosePopup(-1);
    _completionSource->TrySetResult(-1);
}

base::Task<int> TavrinPopupContext::WaitForResult(std::shared_ptr<TavrinPopupCompletionSource> source) {
    // A scheduler wait, so that a scheduler shutting down unwinds an opener still waiting; the frame's
    // `source` keeps the result alive. Named first: see base/README.md, "Lambdas and aggregates inside a co_await".
    TavrinPopupCompletionSource* result = source.get();
    auto wait = base::Until([result] { return result->Result().has_value(); });
    co_await wait;
    co_return *source->Result();
}
