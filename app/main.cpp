// Lettrix: picks the platform, starts the application and runs the frame loop.

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include "base/FrameClock.h"
#include "base/Scheduler.h"
#include "engine/EngineGalleryScene.h"
#include "engine/PlatformSources.h"
#include "engine/SceneRegistry.h"
#include "engine/SceneTemplate.h"
#include "engine/Stage.h"
#include "engine/TweenManager.h"
#include "engine/UiDriver.h"
#include "engine/UiRenderer.h"
#include "engine/UiScript.h"
#include "frame/TavrinAudioCollection.h"
#include "frame/TavrinAudioManager.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinSceneArguments.h"
#include "frame/TavrinTimer.h"
#include "platform/AudioDevice.h"
#include "platform/Backend.h"
#include "platform/DataFolder.h"
#include "platform/Pictures.h"
#include "platform/PreferencesStore.h"
#include "platform/SystemLanguage.h"
#include "screens/LettrixApplication.h"

namespace {

// Everything one run shows: the backend's output, the display tree and the frame steps.
class Program {
public:
    Program(platform::Backend& backend, base::FrameClock& clock, base::Scheduler& scheduler, platform::AudioDevice& audio)
        : _backend(backend),
          _clock(clock),
          _scheduler(scheduler),
          _audio(audio),
          _stage(backend.GetRenderer().OutputWidth(), backend.GetRenderer().OutputHeight()),
          _ui(backend.GetRenderer(), _pictures, &_glyphs) {}

    engine::Stage& Stage() { return _stage; }
    bool QuitRequested() const { return _quit; }

    // Shows scene asset `name` as the only scene.
    void Show(const std::string& name) {
        _scene = engine::SceneTemplate::Load(name);
        _stage.Root().AddChild(_scene->Instantiate());
        _sceneName = name;
    }
    // The scene shown.
    const std::string& SceneName() const { return _sceneName; }

    // One frame: events, time and tasks, tweens, components, drawing, presenting.
    void Frame() {
        _stage.BeginFrame();
        _events.clear();
        _backend.PollEvents(_events);
        for (const platform::Event& event : _events) {
            if (std::holds_alternative<platform::QuitRequested>(event)) _quit = true;
            _stage.Handle(event);
        }
        _scheduler.RunFrame();
        _tweens.Update(_clock.DeltaTime(), _clock.UnscaledDeltaTime());
        _stage.Step(_clock.DeltaTime());
        _audio.Advance(_clock.UnscaledDeltaTime());
        Draw();
        _backend.GetRenderer().Present();
        _stage.EndFrame();
    }

    // Writes what the output shows now to `path` as PNG.
    void Screenshot(const std::string& path) {
        Draw();
        platform::SavePng(_backend.GetRenderer().ReadPixels(), path);
        spdlog::info("screenshot written to {}", path);
    }

private:
    void Draw() {
        platform::Renderer& renderer = _backend.GetRenderer();
        renderer.SetRenderTarget(nullptr);
        renderer.Clear({18, 22, 38, 255});
        _ui.Draw(_stage);
    }

    platform::Backend& _backend;
    base::FrameClock& _clock;
    base::Scheduler& _scheduler;
    platform::AudioDevice& _audio;
    engine::TweenManager _tweens;
    engine::TweenManager::Scope _tweenScope{_tweens};
    engine::Stage _stage;
    engine::ResourcePictures _pictures;
    engine::FontGlyphs _glyphs;
    engine::UiRenderer _ui;
    std::optional<engine::SceneTemplate> _scene;
    std::string _sceneName;
    std::vector<platform::Event> _events;
    bool _quit = false;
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

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Lettrix: find the asked word on a turning column of letters."};
    std::string dataDir;
    bool headless = false;
    bool version = false;
    bool offline = false;
    std::string sceneName = "EngineGallery";
    std::vector<std::string> sceneArguments;
    std::optional<int> frames;
    std::string screenshot;
    std::string scriptPath;
    std::string windowSize;
    cli.add_option("--data-dir", dataDir, "Folder for the profile, options and logs (default: the user's data folder)");
    cli.add_flag("--headless", headless, "Run without a window or sound device");
    cli.add_flag("--version", version, "Print the version and exit");
    cli.add_flag("--offline", offline, "Behave as if no network were reachable");
    cli.add_option("--scene", sceneName, "Show this scene first")->capture_default_str();
    cli.add_option("--arg", sceneArguments, "KEY=VALUE argument of the first scene (repeatable)");
    cli.add_option("--frames", frames, "Run this many frames, then exit (headless default: 1)")->check(CLI::PositiveNumber);
    cli.add_option("--screenshot", screenshot, "After the last frame, write the output to this PNG file");
    cli.add_option("--script", scriptPath, "Run this UI script, then exit (non-zero when a line fails)");
    cli.add_option("--window", windowSize, "Window size WIDTHxHEIGHT (default 540x960; headless 1080x1920)");
    CLI11_PARSE(cli, argc, argv);

    if (version) {
        std::cout << "lettrix " << LETTRIX_VERSION << "\n";
        return 0;
    }

    try {
        // Read by the first scene once scenes are shown through the scene manager.
        const TavrinSceneArguments firstSceneArguments = TavrinSceneArguments::FromCommandLine(sceneArguments);
        platform::BackendOptions options;
        options.Headless = headless;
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
        platform::FilePreferences preferences(dataFolder / "preferences.json");
        auto clock = headless ? base::FrameClock::FixedStep() : base::FrameClock();
        base::Scheduler scheduler(clock);
        base::Scheduler::Scope scope(scheduler);

        LettrixApplication application(preferences, dataFolder);
        TavrinApplicationConfiguration configuration;
        LettrixApplication::DeclareUserOptions(configuration, platform::SystemLanguageId(),
                                               std::chrono::system_clock::now());
        configuration.ExcludeScene("RootScene");
        configuration.ExcludeScene("Lettrix");
        configuration.WelcomeScene = "MainScene";
        configuration.SplashScene = "IntroScene";
        application.Configure(std::move(configuration));

        std::unique_ptr<platform::Backend> backend = platform::CreateBackend(options);
        std::unique_ptr<platform::AudioDevice> audio = platform::OpenAudioDevice({.ForceNull = headless});
        engine::EngineGalleryScene::Register();
        TavrinAudioCollection::Register(engine::SceneRegistry::Global());
        TavrinTimer::Register(engine::SceneRegistry::Global());
        Program program(*backend, clock, scheduler, *audio);
        application.AudioManager().Connect(program.Stage().Root(), *audio);
        program.Show(sceneName);

        if (!scriptPath.empty()) {
            const engine::UiScript script = engine::UiScript::Load(scriptPath);
            engine::UiDriver driver(program.Stage(), [&] { program.Frame(); });
            program.Frame();
            const engine::UiScriptHost host{[&] { return program.SceneName(); },
                                            [&](const std::string& path) { program.Screenshot(path); }};
            if (const auto failure = script.Run(driver, host)) {
                std::cerr << "script failed: " << *failure << "\n";
                return 1;
            }
            std::cout << "script passed: " << script.Commands().size() << " commands\n";
        } else {
            const int count = frames.value_or(headless ? 1 : 0);
            for (int frame = 0; (count == 0 || frame < count) && !program.QuitRequested(); ++frame) program.Frame();
        }
        if (!screenshot.empty()) program.Screenshot(screenshot);
        return 0;
    } catch (const std::exception& e) {
        spdlog::error("Lettrix could not run: {}", e.what());
        return 1;
    }
}
