/*
 * Runs the lifecycle shared by all scene components and the default reactions to back, close and
 * quit. Awake records the output size and hides templates, Start runs the hooks in order, and
 * Update stays idle until the asynchronous part of the start has set the started flag. Exceptions
 * caught around the hooks go through ReportFailure instead of reaching the engine. Navigation is
 * handed to the scene manager, which is reached through the application, so that must be set
 * first.
 */
#include "frame/TavrinScene.h"

#include "base/Scheduler.h"
#include "engine/Stage.h"
#include "frame/TavrinApplication.h"
#include "frame/TavrinSceneManager.h"

bool TavrinScene::LoadInactive = false;

namespace {

// The object of `object`'s tree that sits directly under the stage's root.
engine::DisplayObject& TopLevelObject(engine::DisplayObject& object) {
    // Stops at the object whose parent has no parent itself; an object already at that level, or
    // the root, is returned unchanged.
    engine::DisplayObject* top = &object;
    while (top->Parent() && top->Parent()->Parent()) top = top->Parent();
    return *top;
}

}  // namespace

const TavrinSceneArguments& TavrinScene::Arguments() const {
    if (!_arguments) throw base::InvalidOperationException("The scene '" + _sceneName + "' was opened without arguments");
    return *_arguments;
}

TavrinApplication& TavrinScene::Application() const {
    if (!_application) throw base::InvalidOperationException("The scene '" + _sceneName + "' has no application yet");
    return *_application;
}

void TavrinScene::Localize() { OnLocalize(); }

void TavrinScene::ApplySafeArea() {
    if (!SafeAreaTransform) return;
    engine::Stage* stage = Owner().GetStage();
    if (!stage) return;
    const float width = static_cast<float>(stage->OutputWidth());
    const float height = static_cast<float>(stage->OutputHeight());
    const platform::SafeArea safe = _application ? _application->SceneManager().SafeArea()
                                                 : platform::SafeArea{0, 0, width, height};
    // The area is in output pixels; offsets are canvas units, which differ once the canvas is scaled.
    const float scale = stage->Scale() > 0 ? stage->Scale() : 1.0f;
    // Both offsets are insets from the full screen, so an area covering it gives zeros. With
    // output 1000x2000, scale 2 and a safe area at (0, 100) sized 1000x1800, the minimum is (0,
    // 50) and the maximum (0, -50).
    SafeAreaTransform->SetOffsetMin(glm::vec2(safe.X, safe.Y) / scale);
    SafeAreaTransform->SetOffsetMax(glm::vec2(safe.X + safe.Width - width, safe.Y + safe.Height - height) / scale);
}

void TavrinScene::Awake() {
    if (engine::Stage* stage = Owner().GetStage()) {
        _lastScreenWidth = stage->OutputWidth();
        _lastScreenHeight = stage->OutputHeight();
    }
    _started = false;
    // Scenes created outside template loading stop here, so OnAwake does not run for them.
    if (!LoadInactive) return;
    // A template being loaded is never shown or started as it stands.
    TopLevelObject(Owner()).SetActive(false);
    try {
        OnAwake();
    } catch (...) {
        ReportFailure(std::current_exception());
    }
}

void TavrinScene::Start() {
    _started = false;
    try {
        ApplySafeArea();
        OnStart();
        OnLocalize();
    } catch (...) {
        ReportFailure(std::current_exception());
        // Leaves the started flag false, so Update never calls OnUpdate on a scene whose start
        // failed.
        return;
    }
    if (TavrinApplication::TryInstance()) {
        TavrinAsync::Run(*this, [this]() { return RunStartAsync(); });
    } else {
        // A scene shown outside an application (tools, tests): failures go to the scheduler.
        RunStartAsync().Detach();
    }
}

base::Task<> TavrinScene::RunStartAsync() {
    co_await OnStartAsync();
    // Not reached when OnStartAsync throws, which keeps the per-frame hooks off.
    _started = true;
}

void TavrinScene::Update(double) {
    if (!_started) return;
    try {
        OnUpdate();
        engine::Stage* stage = Owner().GetStage();
        if (stage && (stage->OutputWidth() != _lastScreenWidth || stage->OutputHeight() != _lastScreenHeight)) {
            // Stored before the hooks run, so one that throws is not called again every frame for
            // the same size change.
            _lastScreenWidth = stage->OutputWidth();
            _lastScreenHeight = stage->OutputHeight();
            ApplySafeArea();
            OnScreenSizeChanged();
        }
    } catch (...) {
        ReportFailure(std::current_exception());
    }
}

void TavrinScene::CopyStateTo(engine::SceneBehaviour& copy) const {
    if (auto* scene = dynamic_cast<TavrinScene*>(&copy)) {
        // Arguments are not carried over: a copy gets its own, or none (a popup opened without any).
        scene->_sceneName = _sceneName;
        scene->_application = _application;
    }
}

void TavrinScene::ReportFailure(std::exception_ptr failure) const {
    if (TavrinApplication* application = _application ? _application : TavrinApplication::TryInstance())
        application->UnhandledException(failure);
    else
        base::Scheduler::ReportUnhandled(failure);
}

void TavrinFrameScene::OnBackClick() {
    TavrinSceneManager& manager = Application().SceneManager();
    // Captures the manager rather than this scene, because going back can destroy the scene while
    // the task is still running.
    TavrinAsync::Run([&manager]() { return manager.Back(); });
}

void Tavrin3DFrameScene::ApplySkybox() {
    if (HasApplication()) Application().SceneManager().ApplySkybox(_skybox);
}

void TavrinPopupScene::Close(int result) {
    TavrinSceneManager& manager = Application().SceneManager();
    // ClosePopup ends whichever popup is open, so without this check a late call would give this
    // result to another popup's opener.
    if (manager.ActivePopup() == this) manager.ClosePopup(result);
}

std::optional<TavrinFatalErrorScene::BrokenFile> TavrinFatalErrorScene::BrokenFileOf(std::exception_ptr failure) {
    if (!failure) return std::nullopt;
    try {
        // Rethrowing is the way to examine the type held by an exception_ptr; both data entries
        // must be present to count as a broken file.
        std::rethrow_exception(failure);
    } catch (const base::Exception& e) {
        const auto asset = e.Data().find("Asset");
        const auto reason = e.Data().find("Reason");
        if (asset != e.Data().end() && reason != e.Data().end()) return BrokenFile{asset->second, reason->second};
    } catch (...) {
    }
    return std::nullopt;
}

void TavrinFatalErrorScene::OnQuitClick() {
    TavrinApplication& application = Application();
    TavrinAsync::Run(*this, [&application]() { return application.Quit(); });
}
