#include "frame/TavrinSceneManager.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "base/Scheduler.h"
#include "engine/Resources.h"
#include "engine/SceneTemplate.h"
#include "engine/Stage.h"
#include "platform/ReadFile.h"
#include "frame/TavrinApplication.h"
#include "frame/TavrinScene.h"

namespace {

bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// A scene name is one plain file name: no folders, no way out of the scene folder.
bool IsValidSceneName(const std::string& name) {
    return engine::Resources::IsValidName(name) && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

std::string NotValid(const std::string& name) { return "'" + name + "' is not a valid TavrinScene"; }
std::string NotFound(const std::string& name) { return "'" + name + "' scene is not found"; }

std::unique_ptr<engine::DisplayObject> PlainObject(const std::string& name) {
    auto object = std::make_unique<engine::DisplayObject>(name);
    object->Rect().SetLocalPosition({0, 0, 0});
    object->Rect().SetLocalEulerAngles({0, 0, 0});
    object->Rect().SetLocalScale({1, 1, 1});
    // Holders fill their parent, so a scene laid out against the screen still is (the splash is
    // shown inside its holder).
    object->Rect().SetAnchors({0, 0}, {1, 1});
    object->Rect().SetSizeDelta({0, 0});
    return object;
}

// Deactivates `object` at once (so nothing of it runs any more) and frees it at the end of the frame.
void DeactivateAndDestroy(engine::DisplayObject& object) {
    object.SetActive(false);
    object.Destroy();
}

// After a wait: the manager may have gone meanwhile (a scheduler unwinding at exit outlives it).
void ThrowIfGone(const std::weak_ptr<char>& life) {
    if (life.expired()) throw base::OperationCanceledException();
}

// Keeps TavrinScene::LoadInactive set while loading, also when loading fails.
struct LoadInactiveScope {
    LoadInactiveScope() { TavrinScene::LoadInactive = true; }
    ~LoadInactiveScope() { TavrinScene::LoadInactive = false; }
    LoadInactiveScope(const LoadInactiveScope&) = delete;
    LoadInactiveScope& operator=(const LoadInactiveScope&) = delete;
};

}  // namespace

TavrinSceneManager::TavrinSceneManager(TavrinApplication& application) : TavrinManager(application) {}

TavrinSceneManager::TavrinSceneManager(TavrinApplication& application, engine::Stage& stage, TavrinSceneHost host)
    : TavrinManager(application) {
    Attach(stage, std::move(host));
}

TavrinSceneManager::~TavrinSceneManager() {
    // The stage may be gone already (it is often destroyed before the application).
    if (_stage && !_stageLife.expired()) {
        _stage->Input().SetBackHandler({});
        if (_routerBlocked) _stage->Input().UnblockInput();
    }
}

void TavrinSceneManager::Attach(engine::Stage& stage, TavrinSceneHost host) {
    if (_stage) throw base::InvalidOperationException("The scene manager is already attached to a stage");
    _stage = &stage;
    _stageLife = stage.Root().Liveness();
    _host = std::move(host);
    stage.Input().SetBackHandler([this] { HandlePhysicalBack(); });
    ApplyInputBlocker();
}

engine::Stage& TavrinSceneManager::RequireStage() const {
    if (!_stage || _stageLife.expired()) throw base::InvalidOperationException("The scene manager has no stage");
    return *_stage;
}

platform::SafeArea TavrinSceneManager::SafeArea() const {
    if (_host.SafeArea) return _host.SafeArea();
    if (!_stage || _stageLife.expired()) return {};
    return {0, 0, static_cast<float>(_stage->OutputWidth()), static_cast<float>(_stage->OutputHeight())};
}

void TavrinSceneManager::ApplySkybox(const std::string& skybox) const {
    if (_host.ApplySkybox) _host.ApplySkybox(skybox);
}

// --- loading ---

std::filesystem::path TavrinSceneManager::SceneFolder() const {
    return _host.SceneFolder.empty() ? engine::Resources::Root() / "scenes" : _host.SceneFolder;
}

std::vector<std::string> TavrinSceneManager::SceneSetNames() const {
    const auto path = SceneFolder() / (_host.SceneSet + ".json");
    const std::string asset = engine::Resources::DisplayName(path);
    const std::string where = "Scene set '" + path.string() + "'";
    const auto bad = [&](const std::string& reason) { return engine::ResourceException(asset, reason, where + ": " + reason); };
    const auto text = platform::ReadFile(path);
    if (!text) throw bad("not found");
    nlohmann::ordered_json json;
    try {
        json = engine::Resources::ParseJson(asset, *text);
    } catch (const engine::ResourceException& e) {
        throw bad(e.Reason());
    }
    if (!json.is_object() || !json.contains("scenes") || !json["scenes"].is_array())
        throw bad("expected an object with an array \"scenes\"");
    for (auto& [key, value] : json.items())
        if (key != "scenes") throw bad("unknown property \"" + key + "\"");
    std::vector<std::string> names;
    for (auto& value : json["scenes"]) {
        if (!value.is_string()) throw bad("every scene name must be a string");
        names.push_back(value.get<std::string>());
    }
    return names;
}

base::Task<> TavrinSceneManager::LoadScene(const std::string& name, std::vector<engine::DisplayObject*>& loaded) {
    RequireStage();
    const auto path = SceneFolder() / (name + ".json");
    const std::string asset = IsValidSceneName(name) ? engine::Resources::DisplayName(path) : name;
    if (!IsValidSceneName(name))
        throw engine::ResourceException(asset, "not a valid scene name", "Scene asset '" + name + "': not a valid scene name");
    const auto text = platform::ReadFile(path);
    if (!text) throw engine::ResourceException(asset, "not found", "Scene asset '" + name + "': not found at " + path.string());
    const auto& registry = _host.Registry ? *_host.Registry : engine::SceneRegistry::Global();
    std::optional<engine::SceneTemplate> parsed;
    try {
        // Every application of the process shares the parse of an unchanged asset.
        parsed = engine::SceneTemplate::ParseShared(name, *text, registry);
    } catch (const engine::ResourceException& e) {
        throw engine::ResourceException(asset, e.Reason(), e.what());
    }
    // Checked before anything is placed, so that a failed load leaves no holder behind.
    if (!parsed->Prototype().GetComponentInChildren<TavrinScene>(true))
        throw engine::ResourceException(asset, "it has no scene component", NotValid(name));
    // The splash scene shows the progress between slices of loading.
    const auto life = Life();
    co_await YieldWhenLoadSliceSpent();
    ThrowIfGone(life);
    PlaceTemplate(name, parsed->Instantiate(), loaded);
}

base::Task<> TavrinSceneManager::YieldWhenLoadSliceSpent() {
    // A share of a 60 Hz frame, leaving the rest to updating and drawing the splash.
    constexpr std::chrono::milliseconds LoadSlice{8};
    // The first scene is placed a frame after loading began, so that what the start reports in
    // the meantime (a broken settings or texts file) is shown before anything is loaded.
    const bool first = _loadSliceStart == std::chrono::steady_clock::time_point{};
    if (!first && std::chrono::steady_clock::now() - _loadSliceStart < LoadSlice) co_return;
    co_await base::NextFrame(Application().ExitToken());
    _loadSliceStart = std::chrono::steady_clock::now();
}

engine::DisplayObject& TavrinSceneManager::PlaceTemplate(const std::string& name, std::unique_ptr<engine::DisplayObject> tree,
                                                         std::vector<engine::DisplayObject*>& loaded) {
    engine::Stage& stage = RequireStage();
    // Placed live and active, the scene components' creation step runs now: with LoadInactive they
    // hide their scene at once and run OnAwake.
    auto& scene = stage.Root().AddChild(std::move(tree));
    loaded.push_back(&scene);
    auto& holder = _scenesObject->AddChild(PlainObject(name));
    holder.SetActive(false);
    scene.SetParent(holder);
    scene.SetActive(true);
    auto* component = holder.GetComponentInChildren<TavrinScene>(true);
    if (!component) throw base::InvalidOperationException(NotValid(name));
    component->SetSceneName(name);
    component->SetArguments(std::make_shared<TavrinSceneArguments>());
    component->SetApplication(Application());
    return holder;
}

base::Task<> TavrinSceneManager::LoadFatalErrorScene(std::vector<engine::DisplayObject*>& loaded) {
    const auto& name = Application().Configuration().FatalErrorScene;
    if (!name || IsBlank(*name)) co_return;
    std::exception_ptr failure;
    std::error_code error;
    const bool hasAsset = IsValidSceneName(*name) && std::filesystem::exists(SceneFolder() / (*name + ".json"), error);
    if (hasAsset) {
        try {
            co_await LoadScene(*name, loaded);
        } catch (const base::OperationCanceledException&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        _fatalErrorObject = FindTemplate(*name);
    }
    if (!_fatalErrorObject) {
        // No asset, or one that cannot be read: the scene class of that name on a plain full-screen
        // object, which builds its own layout. It must not depend on any other file that may be broken.
        const auto& registry = _host.Registry ? *_host.Registry : engine::SceneRegistry::Global();
        if (const engine::SceneClass* sceneClass = registry.FindScene(*name)) {
            auto root = PlainObject(*name);
            root->Attach(sceneClass->Create(), 0);
            if (root->GetComponent<TavrinFatalErrorScene>()) _fatalErrorObject = &PlaceTemplate(*name, std::move(root), loaded);
        }
        if (!_fatalErrorObject) spdlog::error("The fatal-error scene '{}' can be neither loaded nor built", *name);
    }
    // A failure reported before the scene was there comes first, then a broken asset of the
    // fatal-error scene itself, which is a broken game file too (shown on the built one).
    if (_fatalErrorObject && _pendingFailure) GoToFatalErrorScene(std::exchange(_pendingFailure, nullptr));
    if (failure) Application().UnhandledException(failure);
}

base::Task<> TavrinSceneManager::LoadScenes() {
    const auto life = Life();
    co_await base::Until([this] { return _stage != nullptr; }, Application().ExitToken());
    ThrowIfGone(life);
    engine::Stage& stage = RequireStage();
    if (_scenesObject) throw base::InvalidOperationException("The scenes are loaded already");
    const TavrinApplicationConfiguration& configuration = Application().Configuration();

    // Templates and kept instances lie below everything else of the stage; the fade on top.
    _scenesObject = &stage.Root().InsertChild(0, PlainObject("Scenes"));
    _inMemoryScenesObject = &stage.Root().InsertChild(1, PlainObject("InMemoryScenes"));
    _fadeInOutObject = &stage.Root().AddChild(PlainObject("FadeInOut"));
    if (_host.Fader.Attach) _host.Fader.Attach(*_fadeInOutObject);

    _inputBlockerObject = engine::ObjectHandle(configuration.InputBlockerObject);
    _inGameDebugConsoleObject = engine::ObjectHandle(configuration.InGameDebugConsoleObject);

    std::vector<engine::DisplayObject*> loaded;
    TavrinSplashScene* splash = nullptr;
    std::exception_ptr failure;
    {
        LoadInactiveScope loadInactive;
        // The fatal-error scene goes first, so that every failure after it can be shown, a broken
        // splash or scene set included.
        co_await LoadFatalErrorScene(loaded);
        ThrowIfGone(life);
        try {
            std::vector<std::string> names;
            for (auto& name : SceneSetNames()) {
                if (IsBlank(name)) continue;
                const auto& excluded = configuration.ExcludedScenes;
                if (std::find(excluded.begin(), excluded.end(), name) != excluded.end()) continue;
                if (configuration.FatalErrorScene && name == *configuration.FatalErrorScene) continue;
                names.push_back(name);
            }
            // Counted with the fatal-error scene, loaded already.
            const std::size_t total = names.size() + (_fatalErrorObject ? 1 : 0);
            std::size_t done = _fatalErrorObject ? 1 : 0;
            const auto& splashName = configuration.SplashScene;
            if (splashName && !IsBlank(*splashName) && !_fatalErrorShown) {
                co_await LoadScene(*splashName, loaded);
                ThrowIfGone(life);
                names.erase(std::remove(names.begin(), names.end(), *splashName), names.end());
                ++done;
                _splashObject = _scenesObject->Find(*splashName);
            }
            if (_splashObject && !_fatalErrorShown) {
                _splashObject->SetActive(true);
                splash = _splashObject->GetComponentInChildren<TavrinSplashScene>(true);
                if (splash) splash->LoadingProgress(0);
            }
            for (const auto& name : names) {
                // A failure shown meanwhile (the texts, a catalogue) ends the loading: the game cannot go on.
                if (_fatalErrorShown) break;
                if (splash) splash->LoadingText(fmt::format("Loading {0}", name));
                co_await LoadScene(name, loaded);
                ThrowIfGone(life);
                ++done;
                if (splash && total > 0) splash->LoadingProgress(static_cast<float>(done) / static_cast<float>(total));
            }
            if (splash && !_fatalErrorShown) splash->LoadingProgress(1);
        } catch (const base::OperationCanceledException&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The parsed assets are not needed any more: every scene lives on as its holder.
    loaded.clear();
    if (failure || _fatalErrorShown) {
        // The splash waits for nothing any more: it goes, and the fatal-error scene shows why.
        if (_splashObject) _splashObject->SetActive(false);
        if (failure) std::rethrow_exception(failure);
        co_return;
    }

    if (_splashObject) {
        if (splash) co_await splash->LoadingComplete();
        ThrowIfGone(life);
        _splashObject->SetActive(false);
        if (_fatalErrorShown) co_return;
    }
    co_await Reset();
}

// --- showing ---

engine::DisplayObject* TavrinSceneManager::FindTemplate(const std::string& sceneName) const {
    if (!_scenesObject) return nullptr;
    for (std::size_t i = 0; i < _scenesObject->ChildCount(); ++i)
        if (_scenesObject->Child(i).Name() == sceneName) return &_scenesObject->Child(i);
    return nullptr;
}

engine::DisplayObject* TavrinSceneManager::FindKept(const std::string& sceneName) const {
    if (!_inMemoryScenesObject) return nullptr;
    // A discarded instance stays until the end of the frame; it is no longer kept.
    for (std::size_t i = 0; i < _inMemoryScenesObject->ChildCount(); ++i) {
        engine::DisplayObject& child = _inMemoryScenesObject->Child(i);
        if (child.Name() == sceneName && !child.IsDestroyPending()) return &child;
    }
    return nullptr;
}

TavrinFrameScene* TavrinSceneManager::KeptScene(const std::string& sceneName) const {
    engine::DisplayObject* kept = FindKept(sceneName);
    return kept ? kept->GetComponentInChildren<TavrinFrameScene>(true) : nullptr;
}

void TavrinSceneManager::DiscardKeptScene(const std::string& sceneName) {
    if (engine::DisplayObject* kept = FindKept(sceneName)) DeactivateAndDestroy(*kept);
}

std::size_t TavrinSceneManager::InstanceIndex() const {
    // Right above the holders, below whatever the program put on the stage itself.
    return _inMemoryScenesObject ? _inMemoryScenesObject->SiblingIndex() + 1 : 0;
}

base::Task<> TavrinSceneManager::Reset() {
    _history.clear();
    DestroyCurrentPopupScene();
    DestroyCurrentFrameScene();
    _activeSceneCookie = 0;
    if (_fatalErrorObject) _fatalErrorObject->SetActive(false);
    _fatalErrorShown = false;
    _inputBlockerReference = 0;
    ApplyInputBlocker();
    _isPhysicalBackEnabled = true;
    const auto& welcome = Application().Configuration().WelcomeScene;
    if (!welcome) throw base::InvalidOperationException("No welcome scene is configured");
    _currentEntry = co_await ActivateFrameScene(
        *welcome, std::make_shared<TavrinSceneArguments>(Application().Configuration().WelcomeSceneArguments));
    _isWelcomeSceneShown = true;
}

base::Task<TavrinSceneManager::NavigationEntry> TavrinSceneManager::ActivateFrameScene(
    std::string sceneName, std::shared_ptr<TavrinSceneArguments> args) {
    engine::Stage& stage = RequireStage();
    engine::DisplayObject* kept = FindKept(sceneName);
    engine::DisplayObject* sceneTemplate = nullptr;
    if (kept) {
        kept->SetParent(stage.Root(), InstanceIndex());
    } else {
        sceneTemplate = FindTemplate(sceneName);
        if (!sceneTemplate) throw base::ArgumentException(NotFound(sceneName));
    }
    // Checked before anything changes, so that a scene of the wrong kind leaves the shown one in place.
    if (!(kept ? kept : sceneTemplate)->GetComponentInChildren<TavrinFrameScene>(true)) {
        if (kept && _inMemoryScenesObject) kept->SetParent(*_inMemoryScenesObject);
        throw base::InvalidOperationException(NotValid(sceneName));
    }
    engine::ObjectHandle keptHandle(kept);
    const bool crossFade = _lastActiveSceneObject.Get() != nullptr;
    const float fadeTime = Application().Configuration().SceneFadeInOutTime;
    const auto life = Life();

    DisableInput();
    std::exception_ptr failure;
    engine::DisplayObject* instance = nullptr;
    try {
        if (crossFade && _host.Fader.FadeOut && _fadeInOutObject) co_await _host.Fader.FadeOut(*_fadeInOutObject, fadeTime);
        ThrowIfGone(life);
        DestroyCurrentFrameScene();
        if (kept && !keptHandle.Get()) throw base::InvalidOperationException(NotFound(sceneName));
        instance = kept ? kept : &stage.Root().InsertChild(InstanceIndex(), sceneTemplate->Clone());
        kept = nullptr;  // from here on the instance is the shown scene, not a kept one
        instance->SetName(sceneName);
        _lastActiveSceneObject = engine::ObjectHandle(instance);
        auto* scene = instance->GetComponentInChildren<TavrinFrameScene>(true);
        if (!scene) throw base::InvalidOperationException(NotValid(sceneName));
        scene->SetApplication(Application());
        scene->SetArguments(args);
        if (auto* scene3D = dynamic_cast<Tavrin3DFrameScene*>(scene)) scene3D->ApplySkybox();
        ++_activeSceneCookie;
        instance->SetActive(true);
        if (crossFade && _host.Fader.FadeIn && _fadeInOutObject) co_await _host.Fader.FadeIn(*_fadeInOutObject, fadeTime);
        ThrowIfGone(life);
        if (auto* shown = _lastActiveSceneObject.Get()) OnSceneActivated(*shown);
    } catch (...) {
        failure = std::current_exception();
    }
    if (life.expired()) std::rethrow_exception(failure ? failure : std::make_exception_ptr(base::OperationCanceledException()));
    // A kept scene that was not shown goes back to the kept ones.
    if (auto* back = keptHandle.Get(); back && kept && _inMemoryScenesObject) back->SetParent(*_inMemoryScenesObject);
    EnableInput();
    if (failure) std::rethrow_exception(failure);
    co_return NavigationEntry{std::move(sceneName), std::move(args)};
}

void TavrinSceneManager::DestroyCurrentFrameScene() {
    engine::DisplayObject* instance = _lastActiveSceneObject.Get();
    _lastActiveSceneObject = {};
    if (!instance || instance->IsDestroyPending()) return;
    auto* scene = instance->GetComponentInChildren<TavrinFrameScene>(true);
    if (scene && scene->KeepInMemory() && _inMemoryScenesObject) {
        instance->SetParent(*_inMemoryScenesObject);
        instance->SetActive(false);
    } else {
        DeactivateAndDestroy(*instance);
    }
}

// --- navigation ---

base::Task<> TavrinSceneManager::Go(std::string sceneName, TavrinSceneArguments args, bool history) {
    if (sceneName == _currentEntry.Name) co_return;
    // Checked before the history changes, so a missing scene leaves the way back as it was.
    if (!FindTemplate(sceneName)) throw base::ArgumentException(NotFound(sceneName));
    const bool remembered = std::any_of(_history.begin(), _history.end(),
                                        [&](const NavigationEntry& entry) { return entry.Name == sceneName; });
    if (remembered) {
        while (!_history.empty()) {
            const bool found = _history.back().Name == sceneName;
            _history.pop_back();
            if (found) break;
        }
    } else if (history && !_currentEntry.Name.empty()) {
        _history.push_back(_currentEntry);
    }
    _currentEntry = co_await ActivateFrameScene(std::move(sceneName), std::make_shared<TavrinSceneArguments>(std::move(args)));
}

base::Task<> TavrinSceneManager::GoForward(std::string sceneName, TavrinSceneArguments args) {
    if (!FindTemplate(sceneName)) throw base::ArgumentException(NotFound(sceneName));
    if (!_currentEntry.Name.empty()) _history.push_back(_currentEntry);
    _currentEntry = co_await ActivateFrameScene(std::move(sceneName), std::make_shared<TavrinSceneArguments>(std::move(args)));
}

base::Task<> TavrinSceneManager::Back() {
    if (_history.empty()) co_return;
    NavigationEntry entry = std::move(_history.back());
    _history.pop_back();
    _currentEntry = co_await ActivateFrameScene(std::move(entry.Name), std::move(entry.Arguments));
}

// --- popups ---

base::Task<std::unique_ptr<TavrinPopupContext>> TavrinSceneManager::PopupInternal(
    std::string sceneName, std::optional<TavrinSceneArguments> args) {
    // A popup still being opened counts as open: two openers in one frame must not both get one.
    if (_currentPopup || _popupOpening) throw base::NotSupportedException("Multiple popup scenes are not supported");
    engine::Stage& stage = RequireStage();
    engine::DisplayObject* sceneTemplate = FindTemplate(sceneName);
    if (!sceneTemplate) throw base::ArgumentException(NotFound(sceneName));
    auto& created = stage.Root().InsertChild(InstanceIndex() + (_lastActiveSceneObject.Get() ? 1 : 0),
                                             sceneTemplate->Clone());
    created.SetName(sceneName);
    engine::ObjectHandle instance(&created);
    _popupOpening = true;
    const auto life = Life();
    std::exception_ptr failure;
    try {
        co_await base::NextFrame(Application().ExitToken());
    } catch (...) {
        failure = std::current_exception();
    }
    ThrowIfGone(life);
    _popupOpening = false;
    engine::DisplayObject* root = instance.Get();
    if (!failure && !root) failure = std::make_exception_ptr(base::InvalidOperationException(NotFound(sceneName)));
    TavrinPopupScene* scene = root ? root->GetComponentInChildren<TavrinPopupScene>(true) : nullptr;
    if (!failure && !scene) failure = std::make_exception_ptr(base::InvalidOperationException(NotValid(sceneName)));
    if (failure) {
        if (root) DeactivateAndDestroy(*root);
        std::rethrow_exception(failure);
    }
    if (args) scene->SetArguments(std::make_shared<TavrinSceneArguments>(std::move(*args)));
    scene->SetApplication(Application());
    auto context = std::make_unique<TavrinPopupContext>(*this, *root, *scene);
    root->SetActive(true);
    _currentPopup = context.get();
    co_return context;
}

base::Task<int> TavrinSceneManager::Popup(std::string sceneName, std::optional<TavrinSceneArguments> args) {
    std::unique_ptr<TavrinPopupContext> context = co_await PopupInternal(std::move(sceneName), std::move(args));
    const int result = co_await context->Task();
    context.reset();
    co_return result;
}

base::Task<std::unique_ptr<TavrinPopupContext>> TavrinSceneManager::ProcessingPopup(std::string message) {
    TavrinSceneArguments args;
    args.Set("Message", std::move(message));
    co_return co_await PopupInternal(std::string("ProcessingPopup"), std::move(args));
}

void TavrinSceneManager::ClosePopup(int result) {
    if (_currentPopup) _currentPopup->CompletionSource().TrySetResult(result);
    DestroyCurrentPopupScene();
}

void TavrinSceneManager::DestroyCurrentPopupScene() {
    TavrinPopupContext* popup = std::exchange(_currentPopup, nullptr);
    if (!popup) return;
    if (auto* root = popup->SceneRoot(); root && !root->IsDestroyPending()) DeactivateAndDestroy(*root);
    popup->CompletionSource().TrySetResult(-1);
}

TavrinFrameScene* TavrinSceneManager::ActiveScene() const {
    auto* instance = _lastActiveSceneObject.Get();
    return instance ? instance->GetComponentInChildren<TavrinFrameScene>(true) : nullptr;
}

std::optional<std::string> TavrinSceneManager::ActiveSceneName() const {
    auto* instance = _lastActiveSceneObject.Get();
    if (!instance) return std::nullopt;
    return instance->Name();
}

TavrinFatalErrorScene* TavrinSceneManager::FatalErrorScene() const {
    if (!_fatalErrorShown || !_fatalErrorObject) return nullptr;
    return _fatalErrorObject->GetComponentInChildren<TavrinFatalErrorScene>(true);
}

TavrinPopupScene* TavrinSceneManager::ActivePopup() const { return _currentPopup ? _currentPopup->Scene() : nullptr; }

// --- failures, texts, blockers ---

void TavrinSceneManager::GoToFatalErrorScene(std::exception_ptr failure) {
    DestroyCurrentPopupScene();
    if (!_fatalErrorObject || !_stage || _stageLife.expired()) {
        // Not loaded yet: kept, and shown as soon as it is (which ends the loading).
        if (!_pendingFailure) _pendingFailure = failure;
        return;
    }
    auto* scene = _fatalErrorObject->GetComponentInChildren<TavrinFatalErrorScene>(true);
    // The first failure stays on screen: later ones are most often its consequences.
    if (_fatalErrorShown && scene && scene->Exception) return;
    if (scene) scene->Exception = failure;
    _fatalErrorShown = true;
    // Nothing waits on the splash any more.
    if (_splashObject) _splashObject->SetActive(false);
    // Over everything the stage shows.
    if (_fatalErrorObject->Parent() != &_stage->Root()) _fatalErrorObject->SetParent(_stage->Root());
    _fatalErrorObject->SetAsLastSibling();
    _fatalErrorObject->SetActive(true);
    // Its own controls (quit) take taps even when a transition had blocked input.
    ApplyInputBlocker();
    // The log says what the screen says.
    if (const auto file = TavrinFatalErrorScene::BrokenFileOf(failure))
        spdlog::error("Fatal error shown: something is wrong with the game files: {}: {}", file->Asset, file->Reason);
}

void TavrinSceneManager::Localize() {
    ++_localizePasses;
    if (!_stage || _stageLife.expired()) return;
    // Hidden templates and kept instances are skipped; they localise when they start.
    std::vector<std::pair<TavrinScene*, std::weak_ptr<char>>> scenes;
    for (std::size_t i = 0; i < _stage->Root().ChildCount(); ++i)
        for (auto* scene : _stage->Root().Child(i).GetComponentsInChildren<TavrinScene>(false))
            scenes.emplace_back(scene, scene->Liveness());
    for (auto& [scene, life] : scenes) {
        if (life.expired()) continue;
        try {
            scene->Localize();
        } catch (...) {
            Application().UnhandledException(std::current_exception());
        }
    }
}

void TavrinSceneManager::DisableInput() {
    ++_inputBlockerReference;
    ApplyInputBlocker();
}

void TavrinSceneManager::EnableInput() {
    --_inputBlockerReference;
    ApplyInputBlocker();
}

void TavrinSceneManager::ApplyInputBlocker() {
    // The fatal-error scene covers everything, so only its own controls can be reached.
    const bool blocked = _inputBlockerReference != 0 && !_fatalErrorShown;
    if (auto* blocker = _inputBlockerObject.Get(); blocker && !_stageLife.expired()) blocker->SetActive(blocked);
    // The router swallows taps too, so that blocking does not depend on the blocker's drawing order.
    if (_stage && !_stageLife.expired() && blocked != _routerBlocked) {
        if (blocked)
            _stage->Input().BlockInput();
        else
            _stage->Input().UnblockInput();
        _routerBlocked = blocked;
    }
}

void TavrinSceneManager::EnableInGameDebugger() {
    _inGameDebugConsoleObject = engine::ObjectHandle(Application().Configuration().InGameDebugConsoleObject);
    --_inGameDebugConsoleReference;
    ApplyDebugConsole();
}

void TavrinSceneManager::DisableInGameDebugger() {
    ++_inGameDebugConsoleReference;
    ApplyDebugConsole();
}

void TavrinSceneManager::ApplyDebugConsole() {
    if (auto* console = _inGameDebugConsoleObject.Get(); console && (!_stage || !_stageLife.expired()))
        console->SetActive(_inGameDebugConsoleReference != 0);
}

void TavrinSceneManager::HandlePhysicalBack() {
    if (_fatalErrorShown) {
        // Over the fatal-error scene the back key is that scene's, whatever blocks the others.
        auto* fatal = FatalErrorScene();
        try {
            if (fatal) fatal->OnBackClick();
        } catch (...) {
            Application().UnhandledException(std::current_exception());
        }
        return;
    }
    if (!IsInputEnabled() || !_isPhysicalBackEnabled) return;
    // A popup covers the screen: the key is the popup's, whatever the screen under it would do.
    if (_popupOpening) return;
    if (_currentPopup) {
        TavrinPopupScene* popup = _currentPopup->Scene();
        if (!popup) return;
        try {
            popup->OnBackClick();
        } catch (...) {
            Application().UnhandledException(std::current_exception());
        }
        return;
    }
    TavrinFrameScene* scene = ActiveScene();
    const auto name = ActiveSceneName();
    if (!scene || !name) return;
    const auto& ignoring = _host.ScenesIgnoringBackKey;
    if (std::find(ignoring.begin(), ignoring.end(), *name) != ignoring.end()) return;
    try {
        scene->OnBackClick();
    } catch (...) {
        Application().UnhandledException(std::current_exception());
    }
}
