// Lettrix: picks the platform, starts the application and runs the frame loop.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <ctime>
#include <unistd.h>
#include <fstream>
#include <sstream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "app/PlayCommands.h"
#include "base/FrameClock.h"
#include "base/Scheduler.h"
#include "base/TextFormat.h"
#include "services/AdvertisingSimulation.h"
#include "services/AnalyticsService.h"
#include "engine/DisplayAdPresenter.h"
#include "engine/EngineGalleryScene.h"
#include "engine/FrameLoop.h"
#include "services/FacebookSdk.h"
#include "services/GoogleSignIn.h"
#include "services/scripted/ScriptedFacebookSdk.h"
#include "engine/LogConsole.h"
#include "services/NotificationService.h"
#include "engine/Resources.h"
#include "engine/PlatformSources.h"
#include "engine/SceneRegistry.h"
#include "engine/SceneTemplate.h"
#include "engine/Stage.h"
#include "engine/TweenManager.h"
#include "engine/UiDriver.h"
#include "engine/UiRenderer.h"
#include "engine/UiScript.h"
#include "frame/TavrinAudioManager.h"
#include "frame/TavrinFadeInOut.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinScene.h"
#include "frame/TavrinSceneArguments.h"
#include "platform/AudioDevice.h"
#include "platform/Backend.h"
#include "platform/DataFolder.h"
#include "platform/DataFolderLock.h"
#include "platform/CredentialStore.h"
#include "platform/DeviceInfo.h"
#include "platform/HttpClient.h"
#include "platform/NetworkReachability.h"
#include "platform/Pictures.h"
#include "platform/Quit.h"
#include "platform/ReadFile.h"
#include "platform/PreferencesStore.h"
#include "platform/ScreenSaver.h"
#include "platform/SystemLanguage.h"
#include "platform/WebAddressOpener.h"
#include "net/HttpTavrinTransport.h"
#include "screens/LettrixApplication.h"
#include "screens/LettrixScenes.h"
#include "screens/RootScene.h"

namespace {

// Everything one run shows: the backend's output, the display tree and the frame loop.
class Program {
public:
    Program(platform::Backend& backend, base::Scheduler& scheduler, platform::AudioDevice& audio)
        : _stage(backend.GetRenderer().OutputWidth(), backend.GetRenderer().OutputHeight()),
          _ui(backend.GetRenderer(), _pictures, &_glyphs),
          _loop({.Scheduler = &scheduler,
                 .Stage = &_stage,
                 .Tweens = &_tweens,
                 .Audio = &audio,
                 .Backend = &backend,
                 .Ui = &_ui}) {
        // Large pictures are drawn at the size the output shows them, not bigger.
        _pictures.SetScale(_stage.Scale());
    }

    engine::Stage& Stage() { return _stage; }
    engine::FrameLoop& Loop() { return _loop; }
    // The window's close, or the game's own quit (the fatal-error scene's button).
    bool QuitRequested() const { return _loop.QuitRequested() || platform::IsQuitRequested(); }

    // Shows scene asset `name` as the only scene, without the game around it.
    void Show(const std::string& name) {
        _scene = engine::SceneTemplate::Load(name);
        _stage.Root().AddChild(_scene->Instantiate());
        _sceneName = name;
    }
    // Opens the root scene, which starts the game on the first frame.
    RootScene& ShowRoot(RootSceneEnvironment environment) {
        _scene = engine::SceneTemplate::Load("RootScene");
        auto& root = _stage.Root().AddChild(_scene->Instantiate());
        _root = &root.AddComponent<RootScene>(std::move(environment));
        return *_root;
    }
    // The scene shown: the open popup, else the shown frame scene, else the splash while the
    // scenes load, else the only scene.
    std::string SceneName() {
        if (_root && _root->Application()) {
            const Shown shown = ShownScene();
            return shown.Scene ? shown.Scene->SceneName() : "";
        }
        return _sceneName;
    }

    // Whether the scene SceneName() names has started and the scene manager takes input.
    bool IsSceneReady() {
        if (!_root || !_root->Application()) return true;
        const Shown shown = ShownScene();
        // The splash runs its own Start instead of a frame scene's start sequence, so it never
        // reports IsStarted(); that its Start has run is what counts for it.
        const bool started = shown.Scene && (shown.Splash ? shown.Scene->HasStarted() : shown.Scene->IsStarted());
        return started && _root->Application()->SceneManager().IsInputEnabled();
    }

    // Whether the welcome scene (the main menu) is shown, started and takes input.
    bool IsWelcomeSceneReady() {
        return _root && _root->Application() && _root->Application()->SceneManager().IsWelcomeSceneShown() &&
               IsSceneReady();
    }

    // One frame of the loop.
    void Frame() { _loop.RunFrame(); }

    // Writes what the output shows now to `path` as PNG.
    void Screenshot(const std::string& path) {
        platform::SavePng(_loop.Screenshot(), path);
        spdlog::info("screenshot written to {}", path);
    }

private:
    struct Shown {
        const TavrinScene* Scene = nullptr;
        bool Splash = false;
    };
    // The fatal-error scene, else the popup, else the frame scene, else the splash. The splash is no
    // frame scene of the manager's (its loaded template is shown before any frame scene is), so it is
    // looked for on the stage.
    Shown ShownScene() {
        TavrinSceneManager& manager = _root->Application()->SceneManager();
        if (const TavrinScene* fatal = manager.FatalErrorScene()) return {fatal};
        if (manager.CurrentPopup() && manager.ActivePopup()) return {manager.ActivePopup()};
        if (const TavrinScene* scene = manager.ActiveScene()) return {scene};
        const TavrinScene* splash = nullptr;
        _stage.Root().Visit([&](engine::DisplayObject& object) {
            if (splash || !object.ActiveSelf()) return false;
            splash = object.GetComponent<TavrinSplashScene>();
            return !splash;
        });
        return {splash, splash != nullptr};
    }

    engine::TweenManager _tweens;
    engine::TweenManager::Scope _tweenScope{_tweens};
    engine::Stage _stage;
    engine::ResourcePictures _pictures;
    engine::FontGlyphs _glyphs;
    engine::UiRenderer _ui;
    engine::FrameLoop _loop;
    std::optional<engine::SceneTemplate> _scene;
    std::string _sceneName;
    RootScene* _root = nullptr;
};

// Waits, at the end of a frame, until the next one is due at 60 frames a second; a frame that ran
// late starts the count again rather than hurrying the ones after it.
class FramePacer {
public:
    FramePacer(engine::FrameLoop& loop, platform::Backend& backend, const platform::HttpClient& http)
        : _loop(loop), _backend(backend), _http(http) {}

    void operator()() {
        // Nothing to show and nothing due: wait for input, or for the next task, instead of running
        // frames. A reply being awaited is looked for at the frame rate.
        if (const double idle = _loop.IdleSeconds(); idle > 0 && _http.PostCount() == 0) {
            _backend.WaitForEvent(idle);
            _next = std::chrono::steady_clock::now();
            return;
        }
        _next += Period;
        const auto now = std::chrono::steady_clock::now();
        if (_next > now)
            std::this_thread::sleep_until(_next);
        else
            _next = now;
    }

private:
    static constexpr std::chrono::microseconds Period{16667};
    engine::FrameLoop& _loop;
    platform::Backend& _backend;
    const platform::HttpClient& _http;
    std::chrono::steady_clock::time_point _next = std::chrono::steady_clock::now();
};

// Parses "WIDTHxHEIGHT".
std::optional<std::pair<int, int>> ParseSize(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    try {
        std::size_t used = 0;
        const int width = std::stoi(text.substr(0, x), &used);
        if (used != x) return std::nullopt;
        const int height = std::stoi(text.substr(x + 1), &used);
        if (used != text.size() - x - 1 || width < 64 || height < 64 || width > 8192 || height > 8192) return std::nullopt;
        return std::pair{width, height};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Whether `name` is one of the game's scenes (shown through the game) rather than a standalone one.
bool IsGameScene(const std::string& name) {
    const auto text = engine::Resources::LoadText("scenes/SceneSet.json");
    if (!text) return false;
    const auto json = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (!json.is_object() || !json.contains("scenes") || !json["scenes"].is_array()) return false;
    for (const auto& scene : json["scenes"])
        if (scene.is_string() && scene.get<std::string>() == name) return true;
    return false;
}

// The refusal of a second program on `folder`, in the player's language: the one chosen in the
// folder's preferences (read only; the other program owns the file), else the system's.
std::string FolderInUseMessage(const std::filesystem::path& folder) {
    const std::string english = "Another Lettrix is already using the data folder {0}";
    try {
        std::string language = platform::SystemLanguageId() == platform::LanguageIdFromCode("tr") ? "tr" : "en";
        if (const auto text = platform::ReadFile(folder / "preferences.json")) {
            const auto preferences = nlohmann::json::parse(*text, nullptr, false);
            if (preferences.is_object() && preferences.contains("Language") && preferences["Language"].is_string()) {
                const std::string chosen = preferences["Language"].get<std::string>();
                if (chosen == "S:tr" || chosen == "S:en") language = chosen.substr(2);
            }
        }
        TavrinLocalizer::Initialize();
        TavrinLocalizer::SetCurrentLanguage(language);
        std::string message = TavrinLocalizer::Localize(english);
        if (!message.empty() && message.front() == '!') message = english;
        return base::Format(message, folder.string());
    } catch (const std::exception&) {
        return base::Format(english, folder.string());
    }
}

// Seconds since this process started: its start time from /proc (in clock ticks since boot) against
// the boot clock now; none when /proc cannot tell.
std::optional<double> SecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // The command name may hold spaces: the fields are counted after its closing parenthesis.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // Field 22 (starttime); the text after ')' starts with field 3.
    for (int index = 3; index < 22; ++index) fields >> field;
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return std::nullopt;
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 -
           static_cast<double>(startTicks) / ticksPerSecond;
}

// The resident-memory lines of /proc/self/status (now and at its highest), for --report-memory.
std::string ResidentMemory() {
    std::ifstream status("/proc/self/status");
    std::string line, shown;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:") || line.starts_with("VmHWM:")) shown += (shown.empty() ? "" : ", ") + line;
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    const auto mainEntered = std::chrono::steady_clock::now();
    CLI::App cli{"Lettrix: find the asked word on a turning column of letters."};
    std::string dataDir;
    bool headless = false;
    bool version = false;
    bool offline = false;
    std::string sceneName;
    std::vector<std::string> sceneArguments;
    std::optional<int> frames;
    std::string screenshot;
    std::string scriptPath;
    std::string windowSize;
    std::string rendererName = "gl";
    std::string serverUri;
    bool measureStart = false;
    bool reportMemory = false;
    cli.add_option("--data-dir", dataDir, "Folder for the profile, options and logs (default: the user's data folder)");
    cli.add_flag("--headless", headless, "Run without a window or sound device");
    cli.add_flag("--version", version, "Print the version and exit");
    cli.add_flag("--offline", offline, "Behave as if no network were reachable");
    cli.add_option("--scene", sceneName, "Show this scene instead of the main menu (or a standalone scene such as EngineGallery)");
    cli.add_option("--arg", sceneArguments, "KEY=VALUE argument of the first scene (repeatable)");
    cli.add_option("--frames", frames, "Run this many frames, then exit (headless default: 1)")->check(CLI::PositiveNumber);
    cli.add_option("--screenshot", screenshot, "After the last frame, write the output to this PNG file");
    cli.add_option("--script", scriptPath, "Run this UI script, then exit (non-zero when a line fails)");
    cli.add_option("--renderer", rendererName, "Windowed drawing: gl (our own OpenGL; SDL's renderer when it cannot start), sdl (SDL's accelerated renderer), software")
        ->check(CLI::IsMember({"gl", "sdl", "software"}))
        ->capture_default_str();
    // The environment's LETTRIX_SERVER is the default, so that test and tool runs can keep every
    // program they start off the network ("none").
    if (const char* fromEnvironment = std::getenv("LETTRIX_SERVER")) serverUri = fromEnvironment;
    cli.add_option("--server", serverUri,
                   "The game server's address, ending in /lettrix/, or none to play on the local profile only "
                   "(default: $LETTRIX_SERVER, else the deployment's; plain http:// only to this machine)");
    cli.add_flag("--measure-start", measureStart,
                 "Developers: run until the main menu takes input without the splash's wait for a tap, print the "
                 "seconds since the process started to stderr and exit");
    cli.add_flag("--report-memory", reportMemory,
                 "Developers: print the resident memory (VmRSS, VmHWM) to stderr after the last frame or the script");
    cli.add_option("--window", windowSize, "Window size WIDTHxHEIGHT (default 540x960; headless 1080x1920)");
    CLI11_PARSE(cli, argc, argv);

    if (version) {
        std::cout << "lettrix " << LETTRIX_VERSION << "\n";
        return 0;
    }

    try {
        const bool noServer = serverUri == "none";
        if (!serverUri.empty() && !noServer) {
            const bool absolute = serverUri.rfind("http://", 0) == 0 || serverUri.rfind("https://", 0) == 0;
            if (!absolute || serverUri.size() < 9 || serverUri.substr(serverUri.size() - 9) != "/lettrix/")
                throw base::ArgumentException("--server needs an http(s) address ending in /lettrix/, not '" + serverUri + "'");
        }
        const TavrinSceneArguments firstSceneArguments = TavrinSceneArguments::FromCommandLine(sceneArguments);
        platform::BackendOptions options;
        options.Headless = headless;
        options.OwnOpenGl = rendererName == "gl";
        options.SoftwareRenderer = rendererName == "software";
        options.Width = headless ? 1080 : 540;
        options.Height = headless ? 1920 : 960;
        if (!windowSize.empty()) {
            const auto size = ParseSize(windowSize);
            if (!size) throw base::ArgumentException("--window needs WIDTHxHEIGHT, not '" + windowSize + "'");
            options.Width = size->first;
            options.Height = size->second;
        }

        auto dataFolder = platform::ResolveDataFolder(dataDir.empty() ? std::nullopt
                                                                       : std::optional<std::filesystem::path>(dataDir));
        // One program per data folder, for the whole run: two would overwrite each other's saves.
        std::optional<platform::DataFolderLock> folderLock;
        try {
            folderLock.emplace(dataFolder);
        } catch (const platform::DataFolderInUse& e) {
            std::cerr << FolderInUseMessage(dataFolder) << "\n";
            spdlog::error("{}; this one does not start", e.what());
            return 1;
        }
        // Only now, with no other writer possible: what a killed run left half written goes.
        platform::RemoveStaleTemporaries(dataFolder);
        auto console = std::make_shared<engine::LogConsole>();
        spdlog::default_logger()->sinks().push_back(console);
        platform::FilePreferences preferences(dataFolder / "preferences.json");
        platform::DeviceInfo device(dataFolder);
        // The login secrets: the desktop's secret store, or a file only this user can read.
        const std::unique_ptr<platform::CredentialStore> credentials = platform::OpenCredentialStore(
            dataFolder, headless ? platform::CredentialBackend::FileOnly : platform::CredentialBackend::Automatic);
        engine::DesktopGoogleSignIn google;
        platform::NetworkReachability reachability(offline);
        platform::WebAddressOpener webPages;
        engine::DesktopAnalytics analytics(dataFolder);
        engine::DesktopNotifications notifications;
        // A script answers the Facebook dialogs itself; a player gets the desktop's "not available".
        engine::DesktopFacebookSdk desktopFacebook;
        engine::ScriptedFacebookSdk scriptedFacebook;
        engine::FacebookSdk& facebook =
            scriptPath.empty() ? static_cast<engine::FacebookSdk&>(desktopFacebook) : scriptedFacebook;
        auto clock = headless ? base::FrameClock::FixedStep() : base::FrameClock();
        base::Scheduler scheduler(clock);
        base::Scheduler::Scope scope(scheduler);
        // Outlives the stage: the scenes on it refer to the application.
        std::optional<LettrixApplication> application;

        std::unique_ptr<platform::Backend> backend = platform::CreateBackend(options);
        device.AttachScreen(backend.get());
        std::unique_ptr<platform::AudioDevice> audio = platform::OpenAudioDevice({.ForceNull = headless});
        engine::EngineGalleryScene::Register();
        RegisterLettrixScenes(engine::SceneRegistry::Global());
        Program program(*backend, scheduler, *audio);
        // One HTTP client for every server call, moved on once a frame by the loop.
        std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::HttpClient>();
        const engine::FrameLoop::PumpRegistration httpPump = program.Loop().AddNetworkPump([&http] { http->Pump(); });
        // Text input (the soft keyboard on a phone) is on only while a field has the focus.
        program.Stage().Input().SetTextInputSwitch([&backend](bool on) {
            if (on)
                backend->StartTextInput();
            else
                backend->StopTextInput();
        });
        engine::DisplayAdPresenter adPresenter(program.Stage().Root(),
                                               [](std::string_view text) { return TavrinLocalizer::Localize(text); });
        engine::AdvertisingSimulation advertising(
            adPresenter, {.IsReachable = [&reachability] { return reachability.IsReachable(); }});
        // The scenes hold the advertising network (a banner's listener): they go first.
        struct SceneTeardown {
            engine::DisplayObject& root;
            ~SceneTeardown() {
                while (root.ChildCount() > 0) root.RemoveChild(root.Child(0));
            }
        } teardown{program.Stage().Root()};

        if (!sceneName.empty() && !IsGameScene(sceneName)) {
            program.Show(sceneName);
        } else {
            RootSceneEnvironment environment;
            environment.CreateApplication = [&]() -> LettrixApplication& {
                application.emplace(preferences, dataFolder);
                LettrixPlatform platformServices;
                platformServices.Analytics = &analytics;
                platformServices.Advertising = &advertising;
                platformServices.Facebook = &facebook;
                platformServices.Google = &google;
                platformServices.Credentials = credentials.get();
                platformServices.Device = &device;
                platformServices.Notifications = &notifications;
                platformServices.WebPages = &webPages;
                platformServices.Console = console;
                platformServices.DeviceUniqueId = device.UniqueIdentifier();
                platformServices.ScreenDpi = device.Dpi();
                platformServices.KeepScreenOn = [] { platform::KeepScreenOn(); };
                platformServices.IsInternetReachable = [&reachability] { return reachability.IsReachable(); };
                if (!noServer) platformServices.CreateTransport = [&http](const std::string& serviceUri) -> std::unique_ptr<TavrinTransport> {
                    return std::make_unique<HttpTavrinTransport>(
                        http, HttpTavrinTransport::Settings{serviceUri, platform::DeviceInfo::PlatformName(),
                                                            platform::DeviceInfo::ApplicationVersion()});
                };
                application->SetPlatform(std::move(platformServices));
                LettrixDeployment deployment = LettrixDeployment::LoadDefault();
                if (!serverUri.empty() && !noServer) deployment.ServiceUri = serverUri;
                application->SetDeployment(std::move(deployment));
                application->SetSkipSplashWait(measureStart);
                return *application;
            };
            environment.Stage = &program.Stage();
            environment.SceneHost.SafeArea = [&device] { return device.GetSafeArea(); };
            environment.SceneHost.Fader.Attach = [](engine::DisplayObject& object) {
                object.Rect().SetAnchors({0, 0}, {1, 1});
                object.Rect().SetSizeDelta({0, 0});
                object.AddComponent<TavrinFadeInOut>();
            };
            environment.SceneHost.Fader.FadeOut = [](engine::DisplayObject& object, float seconds) {
                return object.GetComponent<TavrinFadeInOut>()->FadeOut(seconds);
            };
            environment.SceneHost.Fader.FadeIn = [](engine::DisplayObject& object, float seconds) {
                return object.GetComponent<TavrinFadeInOut>()->FadeIn(seconds);
            };
            environment.Audio = audio.get();
            environment.SystemLanguage = device.SystemLanguage();
            if (!sceneName.empty()) {
                environment.FirstScene = sceneName;
                environment.FirstSceneArguments = firstSceneArguments;
            } else if (!sceneArguments.empty()) {
                throw base::ArgumentException("--arg needs --scene");
            }
            program.ShowRoot(std::move(environment));
        }

        // A window without vsync would spin as fast as it can: its frames, a script's too, are held
        // to 60 a second, and the measured clock gives a script's waits their seconds. Headless
        // frames run at once on the fixed step.
        if (!headless) {
            program.Loop().SetPacer(FramePacer(program.Loop(), *backend, *http));
            // Decoration comes to rest when nobody has touched the game for a while.
            program.Loop().SetCalmAfter(engine::FrameLoop::WindowCalmSeconds);
        }
        // The measurements draw every frame headless too: their figures are those of the frames a player sees.
        if (measureStart || reportMemory) program.Loop().SetDrawEveryFrame(true);

        if (measureStart) {
            if (!scriptPath.empty() || !sceneName.empty() || frames)
                throw base::ArgumentException("--measure-start goes alone, without --script, --scene or --frames");
            // Bounded, so that a start held by the terms panel (a data folder where they are not
            // accepted) ends instead of hanging the measurement.
            constexpr int MaximumFrames = 60 * 60;
            int frame = 0;
            for (; frame < MaximumFrames && !program.IsWelcomeSceneReady() && !program.QuitRequested(); ++frame)
                program.Frame();
            // The first frame of the ready menu is drawn too: until then the player sees nothing of it.
            if (program.IsWelcomeSceneReady()) program.Frame();
            if (!program.IsWelcomeSceneReady()) {
                std::cerr << "measure-start: the main menu did not come up (are the terms accepted in this data folder?)\n";
                return 1;
            }
            const double sinceMain =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - mainEntered).count();
            const auto sinceStart = SecondsSinceProcessStart();
            std::cerr << "start " << (sinceStart ? *sinceStart : sinceMain) << " s (from main " << sinceMain
                      << " s, " << frame << " frames)\n";
            return 0;
        }

        if (!scriptPath.empty()) {
            const engine::UiScript script = engine::UiScript::Load(scriptPath, PlayCommands::Verbs());
            engine::UiDriver driver(program.Loop());
            PlayCommands play(driver, [&]() -> TavrinSceneManager* {
                return application ? &application->SceneManager() : nullptr;
            });
            play.SetFacebook(&scriptedFacebook);
            program.Frame();
            const engine::UiScriptHost host{[&] { return program.SceneName(); },
                                            [&](const std::string& path) { program.Screenshot(path); },
                                            [&](const std::string& verb, const std::vector<std::string>& args) {
                                                return play.Run(verb, args);
                                            },
                                            [&] { return program.IsSceneReady(); }};
            if (const auto failure = script.Run(driver, host)) {
                if (reportMemory) std::cerr << "memory " << ResidentMemory() << "\n";
                std::cerr << "script failed: " << *failure << "\n";
                return 1;
            }
            std::cout << "script passed: " << script.Commands().size() << " commands\n";
        } else {
            const int count = frames.value_or(headless ? 1 : 0);
            for (int frame = 0; (count == 0 || frame < count) && !program.QuitRequested(); ++frame) program.Frame();
        }
        if (!screenshot.empty()) program.Screenshot(screenshot);
        if (reportMemory) std::cerr << "memory " << ResidentMemory() << "\n";
        return 0;
    } catch (const std::exception& e) {
        spdlog::error("Lettrix could not run: {}", e.what());
        return 1;
    }
}
