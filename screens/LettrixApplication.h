#pragma once
// The game's application object: its managers, its options and how they take effect.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "frame/TavrinApplication.h"
#include "game/LettrixService.h"
#include "screens/LettrixDeployment.h"
#include "screens/LettrixPlatform.h"
#include "services/FacebookSdk.h"
#include "services/GoogleSignIn.h"
#include "platform/MemoryCredentialStore.h"

class TavrinLoginProvider;

// Platform number of the Turkish system language.
inline constexpr int TurkishSystemLanguage = 37;

// The application object of Lettrix.
class LettrixApplication : public TavrinApplication {
public:
    // An application whose profile is kept in memory only (tests).
    explicit LettrixApplication(platform::PreferencesStore& preferences) : TavrinApplication(preferences) {}
    // An application whose profile is "Profile.json" in `dataFolder`.
    LettrixApplication(platform::PreferencesStore& preferences, std::filesystem::path dataFolder)
        : TavrinApplication(preferences), _dataFolder(std::move(dataFolder)) {}

    // The single instance as the game's application; asserts that it exists.
    static LettrixApplication& Instance() { return static_cast<LettrixApplication&>(TavrinApplication::Instance()); }
    // The game's service facade.
    LettrixService& Service() const { return TavrinApplication::Service<LettrixService>(); }

    // The platform services the screens use.
    const LettrixPlatform& Platform() const { return _platform; }
    // Sets the platform services (before Configure).
    void SetPlatform(LettrixPlatform platform) { _platform = std::move(platform); }
    // This build's deployment data.
    const LettrixDeployment& Deployment() const { return _deployment; }
    // Sets the deployment data (before Configure).
    void SetDeployment(LettrixDeployment deployment) { _deployment = std::move(deployment); }
    // Whether the splash moves on as soon as loading is done, without its wait for a tap (a
    // developer's start-up measurement; players always get the wait).
    bool SkipsSplashWait() const { return _skipSplashWait; }
    void SetSkipSplashWait(bool skip) { _skipSplashWait = skip; }

    // The login providers of the configuration: the framework's five over the platform's credential
    // store and device id, then the game's Facebook and Google providers.
    std::vector<std::shared_ptr<TavrinLoginProvider>> LoginProviders();
    // Where the login secrets are kept: the platform's store, else one in memory for this run.
    platform::CredentialStore& Credentials();

    // Declares the game's options with their defaults, in order. `systemLanguage` is the platform's
    // number of the device language; `now` the UTC time of this start.
    static void DeclareUserOptions(TavrinApplicationConfiguration& configuration, int systemLanguage,
                                   std::chrono::system_clock::time_point now);
    // The default dictionary: the first whose language is the device's, else English, else the first.
    static int DefaultDictionaryId(int systemLanguage);

protected:
    std::unique_ptr<TavrinManager> CreateService() override;
    std::unique_ptr<TavrinManager> CreateLoginManager() override;
    std::unique_ptr<TavrinManager> CreateChatManager() override;
    // Volumes from "SFX" and "Music", the device token and language to the server, the text language.
    void ApplyUserOptions() override;

private:
    std::optional<std::filesystem::path> _dataFolder;
    LettrixPlatform _platform;
    LettrixDeployment _deployment;
    bool _skipSplashWait = false;
    // Stand-ins for platform services a test (or the desktop) leaves out.
    platform::MemoryCredentialStore _memoryCredentials;
    engine::DesktopFacebookSdk _desktopFacebook;
    engine::DesktopGoogleSignIn _desktopGoogle;
};
