#pragma once
// Scene navigation: loads every scene once as an inactive template, shows frame scenes under a
// history stack with a fade between them, opens one popup at a time with an integer result, and
// keeps the counted input blocker, the log console's visibility and the back-key switch.
//
// The manager shows scenes and nothing else: the stage, the safe area, the fade and the sky are
// handed to it (Attach / TavrinSceneHost); it owns no renderer, audio or network.

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/Exceptions.h"
#include "base/Task.h"
#include "engine/DisplayObject.h"
#include "engine/SceneRegistry.h"
#include "frame/TavrinManager.h"
#include "frame/TavrinPopupContext.h"
#include "frame/TavrinSceneArguments.h"
#include "platform/DeviceInfo.h"

namespace engine {
class Stage;
}
class TavrinScene;
class TavrinFrameScene;
class TavrinPopupScene;
class TavrinFatalErrorScene;

// Thrown by a scene-safe call whose scene was replaced while it ran; dropped without report.
class TavrinSceneIsChangedException : public base::Exception {
public:
    TavrinSceneIsChangedException() : base::Exception("Scene is changed") {}
};

// The fade between frame scenes. Every hook is optional: without them scenes change at once.
struct TavrinSceneFader {
    // Puts the fade overlay component on the manager's "FadeInOut" object.
    std::function<void(engine::DisplayObject& fadeObject)> Attach;
    // Fades to black over `seconds`; the scene changes when the task ends.
    std::function<base::Task<>(engine::DisplayObject& fadeObject, float seconds)> FadeOut;
    // Fades from black over `seconds`.
    std::function<base::Task<>(engine::DisplayObject& fadeObject, float seconds)> FadeIn;
};

// What the manager needs from the program besides the stage.
struct TavrinSceneHost {
    // Folder of the scene set and the scene assets; empty means <resources>/scenes.
    std::filesystem::path SceneFolder;
    // Name of the scene-set file in that folder (without ".json"): {"scenes": [names in build order]}.
    std::string SceneSet = "SceneSet";
    // The registry the assets' classes are looked up in; null means the program's.
    const engine::SceneRegistry* Registry = nullptr;
    // The screen's safe area in pixels from the lower-left corner; none means the whole output.
    std::function<platform::SafeArea()> SafeArea;
    // The fade between frame scenes.
    TavrinSceneFader Fader;
    // Makes the named sky the one drawn (3D frame scenes); none ignores skies.
    std::function<void(const std::string& skybox)> ApplySkybox;
    // Frame scenes on which the back key does nothing.
    std::vector<std::string> ScenesIgnoringBackKey;
};

class TavrinSceneManager : public TavrinManager {
public:
    // One remembered frame scene: its name and the very arguments object it was shown with.
    struct NavigationEntry {
        std::string Name;
        std::shared_ptr<TavrinSceneArguments> Arguments;
    };

    // A manager not yet attached to a stage; LoadScenes waits until Attach is called.
    explicit TavrinSceneManager(TavrinApplication& application);
    // A manager showing scenes on `stage`, which must outlive it or be gone before it is used again.
    TavrinSceneManager(TavrinApplication& application, engine::Stage& stage, TavrinSceneHost host = {});
    ~TavrinSceneManager() override;

    // Shows scenes on `stage` from now on (and takes the back key of its input); call once.
    void Attach(engine::Stage& stage, TavrinSceneHost host = {});
    // The stage scenes are shown on, or null before Attach.
    engine::Stage* GetStage() const { return _stage; }

    // Loads the fatal-error scene, then every scene of the scene set behind the splash scene, then
    // Reset(); once. The fatal-error scene comes from its asset, or, when that is absent or
    // unreadable, from the scene class of the same name on a plain object. A failure to load ends
    // the loading on the fatal-error scene (through UnhandledException) and hides the splash.
    virtual base::Task<> LoadScenes();
    // Clears the history and the popup and shows the welcome scene.
    base::Task<> Reset();
    // Shows frame scene `sceneName` (see the history rules in the .cpp); the current scene does nothing.
    base::Task<> Go(std::string sceneName, TavrinSceneArguments args = {}, bool history = true);
    // Remembers the current scene and shows `sceneName`.
    base::Task<> GoForward(std::string sceneName, TavrinSceneArguments args = {});
    // Shows the last remembered scene again with its first arguments; nothing when none is remembered.
    base::Task<> Back();
    // Opens popup `sceneName` and ends with its result (-1 when it was closed from outside).
    base::Task<int> Popup(std::string sceneName, std::optional<TavrinSceneArguments> args = std::nullopt);
    // Opens "ProcessingPopup" with the argument Message; the caller closes it by disposing the context.
    base::Task<std::unique_ptr<TavrinPopupContext>> ProcessingPopup(std::string message);
    // Ends the open popup with `result` (a result already set is kept) and removes it.
    void ClosePopup(int result);
    // Closes the open popup with -1 and shows the fatal-error scene over everything with `failure`
    // (the first failure stays while it is shown). Before that scene is loaded, the first failure is
    // kept and shown as soon as it is; loading then ends there and the splash goes.
    virtual void GoToFatalErrorScene(std::exception_ptr failure);
    // Whether the fatal-error scene is shown (until the next Reset).
    bool IsFatalErrorSceneShown() const { return _fatalErrorShown; }
    // The shown fatal-error scene's component, or null while none is shown.
    TavrinFatalErrorScene* FatalErrorScene() const;

    // Asks every active scene to translate its texts again.
    virtual void Localize();
    // Number of Localize passes so far.
    int LocalizePasses() const { return _localizePasses; }

    // Counts the input blocker up.
    void DisableInput();
    // Counts the input blocker down (no lower bound).
    void EnableInput();
    // Whether the blocker count is 0.
    bool IsInputEnabled() const { return _inputBlockerReference == 0; }
    // The blocker's count.
    int InputBlockCount() const { return _inputBlockerReference; }

    // Counts the log console down (shows it when the count is not 0); re-reads the console object.
    void EnableInGameDebugger();
    // Counts the log console up.
    void DisableInGameDebugger();
    // Whether the console count is 0.
    bool IsDebugConsoleEnabled() const { return _inGameDebugConsoleReference == 0; }

    // Lets the back key act.
    void EnablePhysicalBack() { _isPhysicalBackEnabled = true; }
    // Stops the back key from acting.
    void DisablePhysicalBack() { _isPhysicalBackEnabled = false; }
    // Whether the back key may act.
    bool IsPhysicalBackEnabled() const { return _isPhysicalBackEnabled; }
    // The back key, when input and the switch allow it: the open popup's OnBackClick, else the shown
    // frame scene's; a popup still opening takes it too, so it never reaches the screen underneath.
    void HandlePhysicalBack();
    // Whether Reset has shown the welcome scene.
    bool IsWelcomeSceneShown() const { return _isWelcomeSceneShown; }

    // Whether `sceneName` is in the loaded scene set (so Go and Popup can show it).
    bool HasScene(const std::string& sceneName) const { return FindTemplate(sceneName) != nullptr; }
    // Name of the shown frame-scene instance, or none.
    std::optional<std::string> ActiveSceneName() const;
    // Scene component of the shown frame scene, or null.
    TavrinFrameScene* ActiveScene() const;
    // Scene component of the hidden instance of `sceneName` kept in memory, or null.
    TavrinFrameScene* KeptScene(const std::string& sceneName) const;
    // Destroys the kept instance of `sceneName` (its scene ends as a scene that is not kept would), so
    // the next Go shows a fresh one; nothing when none is kept.
    void DiscardKeptScene(const std::string& sceneName);
    // Scene component of the open popup, or null.
    TavrinPopupScene* ActivePopup() const;
    // The open popup's context, or null.
    TavrinPopupContext* CurrentPopup() const { return _currentPopup; }
    // Frame scenes shown since the last Reset.
    int ActiveSceneCookie() const { return _activeSceneCookie; }
    // The remembered entries, oldest first.
    const std::vector<NavigationEntry>& History() const { return _history; }
    // The entry of the frame scene shown now (empty name before the first).
    const NavigationEntry& CurrentEntry() const { return _currentEntry; }

    // Throws TavrinSceneIsChangedException when a frame scene was shown since `cookie` was read.
    void ThrowIfSceneChanged(int cookie) const {
        if (cookie != _activeSceneCookie) throw TavrinSceneIsChangedException();
    }
    // Awaits `work` and throws TavrinSceneIsChangedException when the frame scene changed meanwhile.
    template <class T>
    base::Task<T> SceneSafe(base::Task<T> work) {
        const int cookie = _activeSceneCookie;
        if constexpr (std::is_void_v<T>) {
            co_await work;
            ThrowIfSceneChanged(cookie);
        } else {
            T result = co_await work;
            ThrowIfSceneChanged(cookie);
            co_return result;
        }
    }

    // The safe area the scenes fit to, in pixels.
    platform::SafeArea SafeArea() const;
    // Asks the host to draw the named sky.
    void ApplySkybox(const std::string& skybox) const;

protected:
    // Called after every frame scene has been shown, with its instance's root.
    virtual void OnSceneActivated(engine::DisplayObject& /*sceneRoot*/) {}

private:
    friend class TavrinPopupContext;

    base::Task<NavigationEntry> ActivateFrameScene(std::string sceneName, std::shared_ptr<TavrinSceneArguments> args);
    base::Task<std::unique_ptr<TavrinPopupContext>> PopupInternal(std::string sceneName,
                                                                   std::optional<TavrinSceneArguments> args);
    void DestroyCurrentFrameScene();
    void DestroyCurrentPopupScene();
    base::Task<> LoadScene(const std::string& name, std::vector<engine::DisplayObject*>& loaded);
    // Waits for the next frame once this frame's share of loading time is spent, so that the splash
    // keeps being drawn while the scenes load without a frame spent on each of them.
    base::Task<> YieldWhenLoadSliceSpent();
    base::Task<> LoadFatalErrorScene(std::vector<engine::DisplayObject*>& loaded);
    engine::DisplayObject& PlaceTemplate(const std::string& name, std::unique_ptr<engine::DisplayObject> tree,
                                         std::vector<engine::DisplayObject*>& loaded);
    std::filesystem::path SceneFolder() const;
    std::vector<std::string> SceneSetNames() const;
    engine::Stage& RequireStage() const;
    engine::DisplayObject* FindTemplate(const std::string& sceneName) const;
    engine::DisplayObject* FindKept(const std::string& sceneName) const;
    std::size_t InstanceIndex() const;
    void ApplyInputBlocker();
    void ApplyDebugConsole();
    std::weak_ptr<char> Life() const { return _life; }

    engine::DisplayObject* _scenesObject = nullptr;
    // When this frame's loading began (YieldWhenLoadSliceSpent).
    std::chrono::steady_clock::time_point _loadSliceStart{};
    engine::DisplayObject* _inMemoryScenesObject = nullptr;
    engine::DisplayObject* _splashObject = nullptr;
    engine::DisplayObject* _fatalErrorObject = nullptr;
    engine::DisplayObject* _fadeInOutObject = nullptr;
    std::vector<NavigationEntry> _history;
    NavigationEntry _currentEntry;
    TavrinPopupContext* _currentPopup = nullptr;
    engine::ObjectHandle _lastActiveSceneObject;
    // Both live in the root scene's tree, which may go before a task that gives input back.
    engine::ObjectHandle _inputBlockerObject;
    engine::ObjectHandle _inGameDebugConsoleObject;
    int _inGameDebugConsoleReference = 0;
    bool _isWelcomeSceneShown = false;
    bool _fatalErrorShown = false;
    std::exception_ptr _pendingFailure;
    bool _isPhysicalBackEnabled = true;
    int _inputBlockerReference = 0;
    int _activeSceneCookie = 0;

    engine::Stage* _stage = nullptr;
    std::weak_ptr<char> _stageLife;
    TavrinSceneHost _host;
    bool _routerBlocked = false;
    bool _popupOpening = false;
    int _localizePasses = 0;
    std::shared_ptr<char> _life = std::make_shared<char>();
};
