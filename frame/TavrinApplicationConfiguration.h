#pragma once
// The configuration record the game fills before configuring the application.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/TavrinSceneArguments.h"
#include "frame/TavrinUserOptions.h"

namespace engine {
class DisplayObject;
}
class TavrinLoginProvider;

// Plain record read by the managers once the application is configured.
struct TavrinApplicationConfiguration {
    // Declared options with their defaults.
    TavrinUserOptions UserOptions;
    // Scenes that scene loading leaves out.
    std::vector<std::string> ExcludedScenes;
    // The login providers, in the order they are tried.
    std::vector<std::shared_ptr<TavrinLoginProvider>> LoginProviders;
    // The server operator's RSA public key in XML key-value form; a deployment setting.
    std::string RSAPublicKey;
    // The game server's base address; none until the game sets it.
    std::optional<std::string> ServiceUri;
    // Scene shown once loading has finished.
    std::optional<std::string> WelcomeScene;
    // Arguments the welcome scene is shown with (the program's command line may give some).
    TavrinSceneArguments WelcomeSceneArguments;
    // Scene shown while the others load.
    std::optional<std::string> SplashScene;
    // Object shown while input is blocked.
    engine::DisplayObject* InputBlockerObject = nullptr;
    // Root object of the in-game log console.
    engine::DisplayObject* InGameDebugConsoleObject = nullptr;
    // Scene shown on an unhandled failure; none means the current scene stays.
    std::optional<std::string> FatalErrorScene;
    // Seconds of each half of the fade between frame scenes.
    float SceneFadeInOutTime = 0.075f;
    // Most chat messages kept per chat.
    int MaximumChatMessageCount = 50;

    // Appends a scene to ExcludedScenes.
    void ExcludeScene(const std::string& sceneName) { ExcludedScenes.push_back(sceneName); }
    // Whether a stored value may stand for its option (a range, a set of names). A stored value of
    // another kind than the default's, or one its check refuses, is logged and the default kept.
    using OptionCheck = std::function<bool(const TavrinOptionValue&)>;
    // Checks of stored values, by declared option name.
    std::map<std::string, OptionCheck> OptionChecks;

    // Declares an option with its default; a second declaration of the name replaces the default.
    template <class T>
    void UserOption(const std::string& name, const T& defaultValue) {
        UserOptions.Set(name, MakeOptionValue(defaultValue));
    }
    // The same, with the check its stored values must pass.
    template <class T>
    void UserOption(const std::string& name, const T& defaultValue, OptionCheck check) {
        UserOption(name, defaultValue);
        OptionChecks[name] = std::move(check);
    }
};
