#pragma once
// The scene components: one object of a TavrinScene subclass sits on each screen's root and holds
// the screen's behaviour. The engine drives them through the component lifecycle; the scene
// manager binds them to the application and their arguments before they are shown.
//
// Lifecycle as a scene sees it:
//   creation (Awake)      remember the screen size; while LoadInactive, hide the scene and OnAwake()
//   first frame (Start)   apply the safe area, OnStart(), OnLocalize(), then OnStartAsync() in the
//                         background; the scene counts as started once that has finished
//   every frame (Update)  once started: OnUpdate(), then the screen-size check
// A subclass that overrides Update(double) or Start() replaces that step for its class.

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/Task.h"
#include "engine/DisplayObject.h"
#include "engine/RectTransform.h"
#include "engine/SceneBehaviour.h"
#include "engine/SceneRegistry.h"
#include "frame/TavrinApplication.h"
#include "frame/TavrinSceneArguments.h"

class TavrinScene : public engine::SceneBehaviour {
public:
    // True only while the scene manager loads the scene templates.
    static bool LoadInactive;

    // The scene's name (its asset name), set by the scene manager.
    const std::string& SceneName() const { return _sceneName; }
    // Sets the scene's name.
    void SetSceneName(std::string name) { _sceneName = std::move(name); }

    // Whether arguments were given (a popup opened without any has none).
    bool HasArguments() const { return static_cast<bool>(_arguments); }
    // The arguments the scene was shown with; throws base::InvalidOperationException when none were given.
    const TavrinSceneArguments& Arguments() const;
    // The arguments object itself (shared with the navigation history), or null.
    const std::shared_ptr<TavrinSceneArguments>& SharedArguments() const { return _arguments; }
    // Gives the scene its arguments (null: none).
    void SetArguments(std::shared_ptr<TavrinSceneArguments> arguments) { _arguments = std::move(arguments); }

    // The application the scene belongs to; throws base::InvalidOperationException before it is set.
    TavrinApplication& Application() const;
    // Whether the application has been given.
    bool HasApplication() const { return _application != nullptr; }
    // Gives the scene its application.
    void SetApplication(TavrinApplication& application) { _application = &application; }
    // The application's service client as the type its factory created.
    template <class T>
    T& Service() const {
        return Application().template Service<T>();
    }

    // The rectangle fitted to the screen's safe area; bound from the asset field "SafeAreaTransform".
    engine::RectTransform* SafeAreaTransform = nullptr;

    // Whether the start steps (OnStartAsync included) have finished.
    bool IsStarted() const { return _started; }
    // Puts the localised texts on the labels again.
    void Localize();
    // Fits SafeAreaTransform (when set) to the safe area of the screen.
    void ApplySafeArea();

    // The first T under the scene's object whose object is named `name`.
    template <class T>
    T* GetComponentInChildren(std::string_view name, bool includeInactive = false) const {
        return Owner().template GetComponentInChildren<T>(name, includeInactive);
    }

protected:
    TavrinScene() = default;
    TavrinScene(const TavrinScene&) = default;

    // The scene became visible for the first time.
    virtual void OnStart() {}
    // Puts localised texts on the labels.
    virtual void OnLocalize() {}
    // Once per frame while the scene runs.
    virtual void OnUpdate() {}
    // Asynchronous part of the start; the scene counts as started when it has finished.
    virtual base::Task<> OnStartAsync() { return base::CompletedTask(); }
    // Once, when the scene's template is loaded.
    virtual void OnAwake() {}
    // The screen's pixel size changed.
    virtual void OnScreenSizeChanged() {}

    // Creation step.
    void Awake() override;
    // First-frame step; a subclass may replace it.
    void Start() override;
    // Per-frame step; a subclass may replace it (it then gets neither OnUpdate nor size checks).
    void Update(double deltaTime) override;
    // Copies name and application onto a copy; subclasses that override must call this.
    void CopyStateTo(engine::SceneBehaviour& copy) const override;

    // Hands a failure of a hook to the application's UnhandledException (the scheduler's when none).
    void ReportFailure(std::exception_ptr failure) const;

private:
    base::Task<> RunStartAsync();

    std::string _sceneName;
    std::shared_ptr<TavrinSceneArguments> _arguments;
    TavrinApplication* _application = nullptr;
    int _lastScreenWidth = 0;
    int _lastScreenHeight = 0;
    bool _started = false;
};

// A full-screen scene; one is shown at a time, earlier ones are remembered in a history.
class TavrinFrameScene : public TavrinScene {
public:
    // The back button or key: by default goes back in a background task without input blocking.
    virtual void OnBackClick();
    // Whether the scene is hidden and kept, instead of destroyed, when another is shown.
    virtual bool KeepInMemory() const { return false; }

protected:
    TavrinFrameScene() = default;
    TavrinFrameScene(const TavrinFrameScene&) = default;
};

// A frame scene with a 3D view whose sky is set whenever it is shown.
class Tavrin3DFrameScene : public TavrinFrameScene {
public:
    // Makes the scene's sky the one drawn (through the scene manager's sky hook).
    void ApplySkybox();
    // The sky's name, bound from the asset field "Skybox"; empty for none.
    const std::string& Skybox() const { return _skybox; }

    // Adds the field "Skybox" to a registered class.
    template <class T>
    static void RegisterFields(engine::SceneClassBuilder<T>& builder) {
        builder.template Field<std::string>("Skybox", &Tavrin3DFrameScene::_skybox);
    }

protected:
    Tavrin3DFrameScene() = default;
    Tavrin3DFrameScene(const Tavrin3DFrameScene&) = default;

    std::string _skybox;
};

// The scene shown while the others load.
class TavrinSplashScene : public TavrinFrameScene {
public:
    // Loading has reached `value` (0 to 1).
    virtual void LoadingProgress(float /*value*/) {}
    // The loading step now under way, as a text.
    virtual void LoadingText(const std::string& /*text*/) {}
    // Ends when the splash may go; the welcome scene is shown then.
    virtual base::Task<> LoadingComplete() { return base::CompletedTask(); }

protected:
    TavrinSplashScene() = default;
    TavrinSplashScene(const TavrinSplashScene&) = default;
};

// The scene shown, over everything, for a failure nobody handled.
class TavrinFatalErrorScene : public TavrinFrameScene {
public:
    // A game file that cannot be read, and why.
    struct BrokenFile {
        std::string Asset;
        std::string Reason;
    };

    // The failure; set before the scene is shown.
    std::exception_ptr Exception;

    // The file `failure` could not read (a base::Exception with the data "Asset" and "Reason", as
    // engine::ResourceException carries), or none for a failure of another kind.
    static std::optional<BrokenFile> BrokenFileOf(std::exception_ptr failure);
    // The back key ends the program: there is nothing to go back to.
    void OnBackClick() override { OnQuitClick(); }
    // Ends the program.
    void OnQuitClick();

protected:
    TavrinFatalErrorScene() = default;
    TavrinFatalErrorScene(const TavrinFatalErrorScene&) = default;
};

// A dialog over the frame scene that gives its opener an integer result.
class TavrinPopupScene : public TavrinScene {
public:
    // Ends this popup with `result`; does nothing when this popup is no longer the open one.
    void Close(int result);
    // The back key while this popup is open: by default closes it with -1 (no answer given).
    virtual void OnBackClick() { Close(-1); }

protected:
    TavrinPopupScene() = default;
    TavrinPopupScene(const TavrinPopupScene&) = default;
};

// Registers scene class T as `name` with the fields every scene has (and those of its base kinds).
template <class T>
engine::SceneClassBuilder<T> TavrinRegisterScene(engine::SceneRegistry& registry, const std::string& name) {
    static_assert(std::is_base_of_v<TavrinScene, T>);
    auto builder = registry.RegisterScene<T>(name);
    builder.template Field<engine::RectTransform*>("SafeAreaTransform", &TavrinScene::SafeAreaTransform);
    if constexpr (std::is_base_of_v<Tavrin3DFrameScene, T>) Tavrin3DFrameScene::RegisterFields(builder);
    if constexpr (std::is_base_of_v<TavrinFrameScene, T>)
        builder.Handler("OnBackClick", static_cast<void (T::*)()>(&TavrinFrameScene::OnBackClick));
    if constexpr (std::is_base_of_v<TavrinFatalErrorScene, T>)
        builder.Handler("OnQuitClick", static_cast<void (T::*)()>(&TavrinFatalErrorScene::OnQuitClick));
    return builder;
}
