#pragma once
// The application object: the composition root that owns configuration, options and managers.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "frame/TavrinApplicationConfiguration.h"
#include "frame/TavrinAudioManager.h"
#include "frame/TavrinManager.h"
#include "frame/TavrinSceneManager.h"
#include "frame/TavrinUserOptions.h"

namespace platform {
class PreferencesStore;
}

// An asynchronous function run by loops, timers and fire-and-forget tasks.
using TavrinAsyncFunction = std::function<base::Task<>()>;

// `function` as an asynchronous function whose coroutine, when it is a coroutine lambda, is owned by
// the object behind `life` (see base::CallOwned).
template <class F>
TavrinAsyncFunction TavrinOwnedFunction(std::weak_ptr<char> life, F function) {
    return [life = std::move(life), function = std::move(function)]() mutable { return base::CallOwned(life, function); };
}

// The single application object of the process. The service, login and chat managers live in
// layers above this one, so their factory operations are supplied by the game's application.
class TavrinApplication {
public:
    // Registers the singleton; throws when one already exists. Options are kept in `preferences`,
    // which must outlive the application.
    explicit TavrinApplication(platform::PreferencesStore& preferences);
    virtual ~TavrinApplication();
    TavrinApplication(const TavrinApplication&) = delete;
    TavrinApplication& operator=(const TavrinApplication&) = delete;

    // The single instance; asserts that one exists.
    static TavrinApplication& Instance();
    // The single instance, or null.
    static TavrinApplication* TryInstance() { return _instance; }

    // Builds the managers, loads and applies the options, starts the localizer and scene loading.
    // A failure to apply the options or read the texts goes to UnhandledException; the start goes on.
    void Configure(TavrinApplicationConfiguration configuration);

    // The record given to Configure.
    const TavrinApplicationConfiguration& Configuration() const { return _configuration; }
    // The scene manager.
    TavrinSceneManager& SceneManager() const { return *_sceneManager; }
    // The audio manager.
    TavrinAudioManager& AudioManager() const { return *_audioManager; }
    // The service client, as the type its factory created.
    template <class T>
    T& Service() const { return static_cast<T&>(*_service); }
    // The login manager, as the type its factory created.
    template <class T>
    T& LoginManager() const { return static_cast<T&>(*_loginManager); }
    // The chat manager, as the type its factory created.
    template <class T>
    T& ChatManager() const { return static_cast<T&>(*_chatManager); }
    // Cancelled only to end every loop and long wait of the program.
    base::CancellationToken ExitToken() const { return _exitTokenSource.Token(); }
    // The language last applied by SetLanguage; empty until then.
    const std::string& Language() const { return _language; }
    // The current option values.
    const TavrinUserOptions& UserOptions() const { return _userOptions; }
    // The store the options live in; screens keep a few values of their own there.
    platform::PreferencesStore& Preferences() const { return _preferences; }

    // The current value of a declared option as T; throws for an undeclared name or another type.
    template <class T>
    T GetUserOptionValue(const std::string& name) const {
        return CastOptionValue<T>(RegisteredOption(name), name);
    }
    // Changes a declared option, saves all options and applies them; an equal value does nothing.
    template <class T>
    void SetUserOptionValue(const std::string& name, const T& value) {
        SetOption(name, MakeOptionValue(value));
    }

    // Switches the text language and re-localises the active scenes; the current one does nothing.
    void SetLanguage(const std::string& language);
    // Runs `function` once per frame, never overlapping, until the exit token is cancelled.
    void UpdateLoop(TavrinAsyncFunction function);
    // The same, for as long as `owner` lives too: the loop ends when the owner has gone.
    template <base::HasLiveness Owner, class F>
    void UpdateLoop(const Owner& owner, F function) {
        RunOwnedLoop(owner.Liveness(), TavrinOwnedFunction(owner.Liveness(), std::move(function)));
    }
    // Runs `function` every `interval` seconds (whole milliseconds), until the exit token is cancelled.
    void StartTimer(float interval, TavrinAsyncFunction function);
    // Asks the platform to end the process; the task never completes in practice.
    base::Task<> Quit();
    // Reports a failure nobody handled: the error log, then the scene manager's fatal-error path.
    virtual void UnhandledException(std::exception_ptr failure);

protected:
    virtual std::unique_ptr<TavrinSceneManager> CreateSceneManager();
    virtual std::unique_ptr<TavrinManager> CreateService() = 0;
    virtual std::unique_ptr<TavrinManager> CreateLoginManager() = 0;
    virtual std::unique_ptr<TavrinManager> CreateChatManager() = 0;
    virtual std::unique_ptr<TavrinAudioManager> CreateAudioManager();
    // Makes the current option values take effect; the frame's own does nothing.
    virtual void ApplyUserOptions() {}

private:
    const TavrinOptionValue& RegisteredOption(const std::string& name) const;
    void SetOption(const std::string& name, TavrinOptionValue value);
    void LoadUserOptions();
    void SaveUserOptions();

    void RunOwnedLoop(std::weak_ptr<char> owner, TavrinAsyncFunction function);

    static TavrinApplication* _instance;
    base::CancellationTokenSource _exitTokenSource;
    platform::PreferencesStore& _preferences;
    TavrinApplicationConfiguration _configuration;
    std::unique_ptr<TavrinSceneManager> _sceneManager;
    std::unique_ptr<TavrinManager> _service;
    TavrinUserOptions _userOptions;
    std::unique_ptr<TavrinManager> _loginManager;
    std::unique_ptr<TavrinManager> _chatManager;
    std::unique_ptr<TavrinAudioManager> _audioManager;
    std::string _language;
};

// Fire-and-forget tasks on the main thread.
class TavrinAsync {
public:
    // Starts `function` without waiting for it. With `blockInput`, input stays blocked until it ends.
    // Scene-changed and cancellation failures are dropped; others go to UnhandledException.
    static void Run(TavrinAsyncFunction function, bool blockInput = false);
    // The same, owned by `owner` (a scene, a game, a listener): once the owner has gone, the task ends
    // as cancelled at its next resume instead of running on.
    template <base::HasLiveness Owner, class F>
    static void Run(const Owner& owner, F function, bool blockInput = false) {
        Run(TavrinOwnedFunction(owner.Liveness(), std::move(function)), blockInput);
    }
};
