// The play screen's frame: the game, the column and the whole UI of a 15-ring Pro board, updated
// and drawn by the program's frame loop (events, tasks, tweens, components, the camera pass, the
// UI pass, present). main_cpu_ms is the median main-thread CPU of one steady frame.
// "turning": the right arrow key is held, so the column turns every frame; "rest": the column
// was stopped by a key press and stands still (the backdrop and the catch word's pulse go on);
// "calm": the same, untouched for longer than FrameLoop::WindowCalmSeconds, so the decoration rests.
// The argument "column" is 0 for turning, 1 for rest, 2 for calm.
// The main menu is measured untouched, once its decoration has come to rest.
// *_Software draws off screen; *_OwnGl opens a window (run under xvfb-run -a) and is skipped when
// none opens. BM_MainMenu_Rest is the main menu with nobody touching it; BM_MainMenu_StoredName is
// its software frame with a display name of the given length in the profile (the menu shows it).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include "base/FrameClock.h"
#include "base/Scheduler.h"
#include "engine/FrameLoop.h"
#include "engine/PlatformSources.h"
#include "engine/SceneRegistry.h"
#include "engine/SceneTemplate.h"
#include "engine/Stage.h"
#include "engine/TweenManager.h"
#include "engine/UiRenderer.h"
#include "platform/Backend.h"
#include "platform/Event.h"
#include "platform/NullAudioDevice.h"
#include "platform/PreferencesStore.h"
#include "screens/LettrixApplication.h"
#include "screens/LettrixScenes.h"
#include "screens/MainScene.h"
#include "screens/PlayScene.h"
#include "screens/RootScene.h"

namespace {

double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs the benchmark's frames after 30 to settle; answers the median main-thread CPU of one.
template <class F>
double MedianFrameMs(benchmark::State& state, const F& frame) {
    for (int i = 0; i < 30; ++i) frame();
    std::vector<double> samples;
    for (auto _ : state) {
        const double start = ThreadMs();
        frame();
        samples.push_back(ThreadMs() - start);
    }
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), samples.end());
    return samples[samples.size() / 2];
}

enum class Column { Turning, Rest, Calm };

// The frame of the play screen, or of the main menu when `displayName` is given (set in the profile
// before the menu starts).
void RunScreen(benchmark::State& state, platform::BackendOptions options, Column column,
               const std::optional<std::string>& displayName = std::nullopt) {
    std::unique_ptr<platform::Backend> backend;
    try {
        backend = platform::CreateBackend(options);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    platform::Renderer& renderer = backend->GetRenderer();
    auto clock = base::FrameClock::FixedStep();
    base::Scheduler scheduler(clock);
    base::Scheduler::Scope scope(scheduler);
    engine::TweenManager tweens;
    engine::TweenManager::Scope tweenScope(tweens);
    platform::MemoryPreferences preferences;
    preferences.SetString("TermsHasAccepted", "B:True");
    platform::NullAudioDevice audio;
    std::optional<LettrixApplication> application;
    {
        engine::Stage stage(renderer.OutputWidth(), renderer.OutputHeight());
        engine::ResourcePictures pictures;
        pictures.SetScale(stage.Scale());
        engine::FontGlyphs glyphs;
        engine::UiRenderer ui(renderer, pictures, &glyphs);
        static const bool registered = [] {
            RegisterLettrixScenes(engine::SceneRegistry::Global());
            return true;
        }();
        (void)registered;
        RootSceneEnvironment environment;
        environment.CreateApplication = [&]() -> LettrixApplication& {
            application.emplace(preferences);
            application->SetDeployment(LettrixDeployment::LoadDefault());
            return *application;
        };
        environment.Stage = &stage;
        environment.Audio = &audio;
        environment.FirstScene = displayName ? "MainScene" : "PlayScene";
        if (!displayName)
            environment.FirstSceneArguments = TavrinSceneArguments::FromCommandLine({"Style=Pro", "Rival=Solo"});
        auto parsed = engine::SceneTemplate::Load("RootScene");
        stage.Root().AddChild(parsed.Instantiate()).AddComponent<RootScene>(std::move(environment));

        engine::FrameLoop loop({.Scheduler = &scheduler,
                                .Stage = &stage,
                                .Tweens = &tweens,
                                .Audio = &audio,
                                .Backend = backend.get(),
                                .Ui = &ui});
        // Off screen too: the figure is that of a frame a player sees, in a window's loop.
        loop.SetDrawEveryFrame(true);
        loop.SetCalmAfter(engine::FrameLoop::WindowCalmSeconds);
        const auto key = [&](bool down) { loop.Post(platform::KeyEvent{platform::Key::Right, 0, down, false}); };
        const auto frame = [&] { loop.RunFrame(); };
        // The largest board: the top Pro level, set before the play screen starts after the splash.
        frame();
        application->Service().UpdateProfile("$.user.levels.pro", 3000);
        if (displayName) {
            application->Service().UpdateProfile("$.user.displayName", *displayName);
            auto& manager = application->SceneManager();
            for (int i = 0; i < 600 && !(manager.ActiveSceneName() == "MainScene" && manager.ActiveScene() &&
                                         manager.ActiveScene()->IsStarted());
                 ++i)
                frame();
            if (manager.ActiveSceneName() != "MainScene") {
                state.SkipWithError("the main menu did not start");
                return;
            }
            // Untouched: its decoration comes to rest.
            for (int i = 0; i < static_cast<int>((engine::FrameLoop::WindowCalmSeconds + 3) * 60); ++i) frame();
            state.counters["main_cpu_ms"] = MedianFrameMs(state, frame);
            state.counters["name_length"] = static_cast<double>(displayName->size());
            state.SetLabel(renderer.BackendName());
            while (stage.Root().ChildCount() > 0) stage.Root().RemoveChild(stage.Root().Child(0));
            return;
        }
        for (int i = 0; i < 600 && !(PlayScene::ActiveSceneInstance() && PlayScene::ActiveSceneInstance()->IsStarted()); ++i)
            frame();
        PlayScene* scene = PlayScene::ActiveSceneInstance();
        if (!scene || !scene->CurrentGame()) {
            state.SkipWithError("the play screen did not start");
            return;
        }
        // A press stops the column's first slow spin; held, the key turns it every frame.
        key(true);
        frame();
        if (column != Column::Turning) key(false);
        // Untouched long enough, the backdrop's drift and the catch word's pulse come to rest too.
        if (column == Column::Calm)
            for (int i = 0; i < static_cast<int>((engine::FrameLoop::WindowCalmSeconds + 2) * 60); ++i) frame();
        const float angle = scene->ColumnAngle();
        state.counters["main_cpu_ms"] = MedianFrameMs(state, frame);
        if ((scene->ColumnAngle() != angle) != (column == Column::Turning)) {
            state.SkipWithError("the column did not turn (or rest) as asked");
            return;
        }
        state.counters["rings"] = scene->CurrentGame()->Stacks;
        state.counters["plates"] = static_cast<double>(scene->CurrentGame()->Plates.size());
        state.SetLabel(renderer.BackendName());
        // The scenes go before the application they refer to.
        while (stage.Root().ChildCount() > 0) stage.Root().RemoveChild(stage.Root().Child(0));
    }
    application.reset();
}

platform::BackendOptions Software() {
    platform::BackendOptions options;
    options.Headless = true;
    options.Width = 720;
    options.Height = 1280;
    return options;
}

platform::BackendOptions OwnGl() {
    platform::BackendOptions options;
    options.Width = 720;
    options.Height = 1280;
    options.OwnOpenGl = true;
    options.VSync = false;
    return options;
}

void BM_PlayScreen_Software(benchmark::State& state) { RunScreen(state, Software(), static_cast<Column>(state.range(0))); }
BENCHMARK(BM_PlayScreen_Software)->ArgName("column")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(120);

void BM_PlayScreen_OwnGl(benchmark::State& state) { RunScreen(state, OwnGl(), static_cast<Column>(state.range(0))); }
BENCHMARK(BM_PlayScreen_OwnGl)->ArgName("column")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(120);

void BM_MainMenu_Rest_Software(benchmark::State& state) { RunScreen(state, Software(), Column::Rest, "Ada"); }
BENCHMARK(BM_MainMenu_Rest_Software)->Unit(benchmark::kMillisecond)->Iterations(120);

void BM_MainMenu_Rest_OwnGl(benchmark::State& state) { RunScreen(state, OwnGl(), Column::Rest, "Ada"); }
BENCHMARK(BM_MainMenu_Rest_OwnGl)->Unit(benchmark::kMillisecond)->Iterations(120);

void BM_MainMenu_StoredName(benchmark::State& state) {
    RunScreen(state, Software(), Column::Rest, std::string(static_cast<std::size_t>(state.range(0)), 'W'));
}
BENCHMARK(BM_MainMenu_StoredName)->Arg(5)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(120);

}  // namespace
