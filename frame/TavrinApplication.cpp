/*
 * Holds the single application object: it sets up the managers, keeps the user options in step
 * with the preferences store, and runs detached asynchronous work. Configure must run before
 * scenes, options or language are used, since it creates the managers and fills the options.
 * Loops, timers and TavrinAsync::Run start coroutines that nobody awaits, so each catches its own
 * failures and passes them to UnhandledException, which logs them and shows the fatal-error scene
 * once a scene manager exists.
 */
#include "frame/TavrinApplication.h"

#include <cassert>
#include <climits>
#include <optional>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "frame/TavrinLocalizer.h"
#include "platform/PreferencesStore.h"
#include "platform/Quit.h"

// Set by the constructor and cleared by the destructor; detached work compares against it to learn
// whether its application is still there.
TavrinApplication* TavrinApplication::_instance = nullptr;

namespace {

// Rethrows the failure to learn its type, so the pointer must not be null. A message `Cannot read`
// with the asset `a.png` becomes `Cannot read (a.png)`; a message that already contains the asset
// is left alone.
std::string Describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const base::Exception& e) {
        // A file that cannot be read is named in the log even when the message does not name it.
        std::string text = e.what();
        const auto asset = e.Data().find("Asset");
        if (asset != e.Data().end() && text.find(asset->second) == std::string::npos) text += " (" + asset->second + ")";
        return text;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "a failure of an unknown kind";
    }
}

// Runs `function` again and again until exit is requested or the owner has gone. The optional
// separates "no owner" from an owner that has expired, since an empty weak_ptr also reports
// expired. The owner is checked between runs, so a run already under way is not interrupted by its
// end.
base::Task<> RunLoop(TavrinApplication& application, TavrinAsyncFunction function, base::CancellationToken exit,
                     std::chrono::milliseconds interval, bool timed, std::optional<std::weak_ptr<char>> owner = {}) {
    while (!exit.IsCancellationRequested() && !(owner && owner->expired())) {
        try {
            // The wait comes before the first run too, and the time `function` takes adds to the
            // period.
            if (timed) co_await base::Delay(interval, exit);
            co_await function();
        } catch (const base::OperationCanceledException&) {
            // A cancellation ends the loop for good, whether it came from the delay or from
            // `function`; other failures are reported and the loop goes on.
            co_return;
        } catch (...) {
            application.UnhandledException(std::current_exception());
        }
        // Yields even after a failure. Without this, a function that finishes without suspending
        // would keep the loop from ever handing control back.
        co_await base::NextRound();
    }
}

// Not owned itself: it outlives an owned function's cancellation to give input back.
base::Task<> RunDetached(TavrinAsyncFunction function, bool blockInput) {
    // The address is kept to be compared after the wait, when the object itself may no longer
    // exist.
    auto& application = TavrinApplication::Instance();
    if (blockInput) application.SceneManager().DisableInput();
    try {
        // `function` is a parameter and so lives in this coroutine's frame, which keeps its
        // captures alive until it has finished. A scene change or a cancellation counts as a
        // normal end.
        co_await function();
    } catch (const TavrinSceneIsChangedException&) {
    } catch (const base::OperationCanceledException&) {
    } catch (...) {
        // Waits cancelled while the program shuts down may end after the application has gone.
        if (TavrinApplication::TryInstance() == &application) application.UnhandledException(std::current_exception());
    }
    // Pairs with the DisableInput above on each way out of the try block, unless the application
    // has gone.
    if (blockInput && TavrinApplication::TryInstance() == &application) application.SceneManager().EnableInput();
}

// Whether `a` and `b` hold the same kind of value (for enumerations, of the same type).
bool IsSameOptionKind(const TavrinOptionValue& a, const TavrinOptionValue& b) {
    if (a.index() != b.index()) return false;
    // The indexes are equal here, so either both pointers are set or neither is.
    const auto* enumA = std::get_if<TavrinEnumValue>(&a);
    const auto* enumB = std::get_if<TavrinEnumValue>(&b);
    return !enumA || enumA->TypeName == enumB->TypeName;
}

}  // namespace

TavrinApplication::TavrinApplication(platform::PreferencesStore& preferences) : _preferences(preferences) {
    if (_instance) throw base::InvalidOperationException("More than one application instance is not allowed");
    _instance = this;
}

TavrinApplication::~TavrinApplication() {
    if (_instance == this) _instance = nullptr;
}

TavrinApplication& TavrinApplication::Instance() {
    assert(_instance && "TavrinApplication::Instance() used before the application object was created");
    if (!_instance) throw base::InvalidOperationException("The application object does not exist yet");
    return *_instance;
}

void TavrinApplication::Configure(TavrinApplicationConfiguration configuration) {
    _configuration = std::move(configuration);
    // Works on a copy: the configuration keeps the declared defaults, which loading and saving
    // compare against.
    _userOptions = _configuration.UserOptions;
    _service = CreateService();
    _sceneManager = CreateSceneManager();
    _loginManager = CreateLoginManager();
    _chatManager = CreateChatManager();
    _audioManager = CreateAudioManager();
    // Installed after the scene manager exists, so that a failure reported by the scheduler can
    // reach the fatal-error scene.
    if (auto* scheduler = base::Scheduler::TryCurrent())
        scheduler->SetUnhandledExceptionHandler([this](std::exception_ptr failure) { UnhandledException(failure); });
    LoadUserOptions();
    // Unreadable settings or texts must not stop the start: the scenes still load, so that the
    // fatal-error scene can show the failure (the scene manager keeps it until that scene is there).
    std::exception_ptr failure;
    try {
        ApplyUserOptions();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        TavrinLocalizer::Initialize();
    } catch (...) {
        // The first failure is the one reported; a later one is dropped.
        if (!failure) failure = std::current_exception();
    }
    TavrinAsync::Run([this]() -> base::Task<> { co_await SceneManager().LoadScenes(); });
    if (failure) UnhandledException(failure);
}

std::unique_ptr<TavrinSceneManager> TavrinApplication::CreateSceneManager() {
    return std::make_unique<TavrinSceneManager>(*this);
}

std::unique_ptr<TavrinAudioManager> TavrinApplication::CreateAudioManager() {
    return std::make_unique<TavrinAudioManager>(*this);
}

const TavrinOptionValue& TavrinApplication::RegisteredOption(const std::string& name) const {
    const auto* value = _userOptions.Find(name);
    if (!value) throw base::ArgumentException("Option '" + name + "' must be registered");
    return *value;
}

// Setting the value already held does nothing. A changed value is saved before it is applied, so
// it stays stored even if applying it throws.
void TavrinApplication::SetOption(const std::string& name, TavrinOptionValue value) {
    if (RegisteredOption(name) == value) return;
    _userOptions.Set(name, std::move(value));
    SaveUserOptions();
    ApplyUserOptions();
}

void TavrinApplication::LoadUserOptions() {
    for (const auto& name : _userOptions.Names()) {
        const auto text = _preferences.GetString(name);
        // An empty text counts as nothing stored, so the default stays without an error in the
        // log.
        if (text.empty()) continue;
        // One unusable value must not stop or freeze the game: the declared default stays. The value
        // itself is not logged, since some options hold tokens.
        TavrinOptionValue value;
        try {
            value = DecodeOptionValue(text);
        } catch (const std::exception& e) {
            spdlog::error("Stored option '{}' is unreadable ({}); keeping its default", name, e.what());
            continue;
        }
        const TavrinOptionValue* declared = _configuration.UserOptions.Find(name);
        // Comes before the option's own check, so that check receives a value of the declared
        // kind.
        if (declared && !IsSameOptionKind(*declared, value)) {
            spdlog::error("Stored option '{}' holds a {} value where a {} is declared; keeping its default", name,
                          OptionKindName(value), OptionKindName(*declared));
            continue;
        }
        const auto check = _configuration.OptionChecks.find(name);
        bool fits = true;
        if (check != _configuration.OptionChecks.end() && check->second) {
            try {
                fits = check->second(value);
            } catch (const std::exception&) {
                // A check that throws counts as a refusal, so loading goes on with the next
                // option.
                fits = false;
            }
        }
        if (!fits) {
            spdlog::error("Stored option '{}' holds a value the game does not support; keeping its default", name);
            continue;
        }
        _userOptions.Set(name, std::move(value));
    }
}

// Stores only what differs from the declared defaults. With a default of 5, choosing 7 writes it
// and going back to 5 deletes the key, so a default changed later still reaches players who never
// chose another value.
void TavrinApplication::SaveUserOptions() {
    for (const auto& name : _userOptions.Names()) {
        const auto& current = *_userOptions.Find(name);
        const auto* declared = _configuration.UserOptions.Find(name);
        if (declared && *declared == current)
            _preferences.DeleteKey(name);
        else
            _preferences.SetString(name, EncodeOptionValue(current));
    }
}

void TavrinApplication::SetLanguage(const std::string& language) {
    if (language == _language) return;
    // Comes before `_language` is updated: if it throws, the old language stays recorded and the
    // same call can be tried again. The scenes are localized last, when the new language is in
    // place.
    TavrinLocalizer::SetCurrentLanguage(language);
    _language = language;
    SceneManager().Localize();
}

void TavrinApplication::UpdateLoop(TavrinAsyncFunction function) {
    RunLoop(*this, std::move(function), ExitToken(), std::chrono::milliseconds(0), false).Detach();
}

void TavrinApplication::RunOwnedLoop(std::weak_ptr<char> owner, TavrinAsyncFunction function) {
    RunLoop(*this, std::move(function), ExitToken(), {}, false, std::move(owner)).Detach();
}

void TavrinApplication::StartTimer(float interval, TavrinAsyncFunction function) {
    // Whole milliseconds, truncated toward zero.
    const double milliseconds = static_cast<double>(interval) * 1000.0;
    // Clamped before the cast, because converting a double beyond int's range is undefined. 0.25
    // gives 250 ms; 0.7 gives 699, since the nearest float lies just below it; a negative interval
    // gives 0.
    const auto whole = milliseconds >= static_cast<double>(INT_MAX) ? INT_MAX
                       : milliseconds <= 0                           ? 0
                                                                     : static_cast<int>(milliseconds);
    RunLoop(*this, std::move(function), ExitToken(), std::chrono::milliseconds(whole), true).Detach();
}

base::Task<> TavrinApplication::Quit() {
    platform::RequestQuit();
    // Waits about 24.8 days, in effect forever, so code after `co_await Quit()` does not run while
    // the program closes.
    co_await base::Delay(std::chrono::milliseconds(2147483646));
}

void TavrinApplication::UnhandledException(std::exception_ptr failure) {
    spdlog::error("Unhandled failure: {}", Describe(failure));
    // Before Configure has created the scene manager, a failure is only logged.
    if (_sceneManager) _sceneManager->GoToFatalErrorScene(failure);
}

void TavrinAsync::Run(TavrinAsyncFunction function, bool blockInput) {
    RunDetached(std::move(function), blockInput).Detach();
}
