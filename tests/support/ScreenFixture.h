#pragma once
// A headless fixture for the game's screens: the real start-up (root scene, application, every scene
// asset of the program) on a stepped clock with no server, opened straight on a chosen scene, and a
// UI driver that taps through the real pointer path.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Task.h"
#include "engine/Resources.h"
#include "engine/SceneRegistry.h"
#include "engine/SceneTemplate.h"
#include "engine/Stage.h"
#include "engine/TweenManager.h"
#include "engine/UiDriver.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinScene.h"
#include "frame/TavrinSceneManager.h"
#include "platform/NullAudioDevice.h"
#include "platform/PreferencesStore.h"
#include "screens/LettrixScenes.h"
#include "screens/RootScene.h"
#include "support/HeadlessLoop.h"
#include "support/OfflineApplication.h"
#include "support/TempFolder.h"

class ScreenFixture : public TempFolderTest {
protected:
    static constexpr double FrameSeconds = 1.0 / 60.0;

    // The terms count as accepted, so the splash goes by itself.
    ScreenFixture() : TempFolderTest("screen") {
        static bool registered = [] {
            RegisterLettrixScenes(engine::SceneRegistry::Global());
            return true;
        }();
        (void)registered;
        preferences.SetString("TermsHasAccepted", "B:True");
        loop.Attach(&stage, &tweens, &audio);
    }
    ~ScreenFixture() override {
        // The scenes go before the application they refer to, as in the program.
        ClearStage();
        application.reset();
        TavrinLocalizer::Reset();
    }

    // Takes every scene off the stage (a fixture whose members the scenes hold calls it first).
    void ClearStage() {
        while (stage.Root().ChildCount() > 0) stage.Root().RemoveChild(stage.Root().Child(0));
    }

    // Runs the start-up until `scene` (empty: the welcome scene) is shown with `arguments`
    // ("KEY=VALUE" texts). `prepare` runs on the application right after it is created.
    void Open(const std::string& scene = "", const std::vector<std::string>& arguments = {},
              std::function<void(OfflineApplication&)> prepare = {}) {
        RootSceneEnvironment environment;
        environment.CreateApplication = [this, prepare]() -> LettrixApplication& {
            application.emplace(preferences);
            application->SetDeployment(LettrixDeployment::LoadDefault());
            if (prepare) prepare(*application);
            return *application;
        };
        environment.Stage = &stage;
        environment.SceneHost.SceneFolder = engine::Resources::Root() / "scenes";
        environment.Audio = &audio;
        if (!scene.empty()) {
            environment.FirstScene = scene;
            environment.FirstSceneArguments = TavrinSceneArguments::FromCommandLine(arguments);
        }
        auto& object = stage.Root().AddChild(engine::SceneTemplate::Load("RootScene").Instantiate());
        object.AddComponent<RootScene>(std::move(environment));
        const std::string expected = scene.empty() ? "MainScene" : scene;
        for (int i = 0; i < 600 && !(application && application->SceneManager().ActiveSceneName() == expected &&
                                     Manager().ActiveScene() && Manager().ActiveScene()->IsStarted() &&
                                     Manager().IsInputEnabled());
             ++i)
            Frame();
        ASSERT_TRUE(application) << "no application was created";
        ASSERT_EQ(Manager().ActiveSceneName().value_or("none"), expected);
    }

    // One frame; `input` delivers this frame's platform events.
    void Frame(const std::vector<platform::Event>& input = {}) {
        for (const auto& event : input) loop.frames.Post(event);
        loop.RunFrames(1);
    }
    // Frames for `seconds` at 60 a second.
    void RunSeconds(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) Frame();
    }
    // Frames until `done` holds, at most `seconds`; false when it never did.
    bool RunUntil(const std::function<bool()>& done, double seconds = 5) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    // Frames until `scene` is the active scene (frame or popup) and takes input; false after 5 s.
    bool WaitForScene(const std::string& scene) {
        return RunUntil([&] {
            const bool shown = Manager().ActivePopup() ? Manager().ActivePopup()->SceneName() == scene
                                                        : Manager().ActiveSceneName() == scene;
            return shown && Manager().IsInputEnabled();
        });
    }
    // Taps the object `name` stands for (see engine::UiDriver) and lets the tap's work run.
    void Tap(std::string_view name) {
        driver.Tap(name);
        RunUntil([&] { return Manager().IsInputEnabled(); });
    }
    // Runs frames until `task` ends (at most 5 s) and answers its result; fails the test when it did not end.
    template <class T>
    T Await(base::Task<T> task) {
        RunUntil([&] { return task.IsCompleted(); });
        EXPECT_TRUE(task.IsCompleted());
        return task.Result();
    }
    // The same for a task without a result.
    void Await(base::Task<> task) {
        RunUntil([&] { return task.IsCompleted(); });
        ASSERT_TRUE(task.IsCompleted());
        task.Result();
    }
    // The text of the object `name` stands for.
    std::string TextOf(std::string_view name) const { return driver.ReadText(name); }

    TavrinSceneManager& Manager() { return application->SceneManager(); }
    LettrixService& Service() { return application->Service(); }
    // The active frame scene as T; throws when another is shown.
    template <class T>
    T& Scene() {
        auto* scene = dynamic_cast<T*>(Manager().ActiveScene());
        if (!scene) throw std::runtime_error("the active scene is " + Manager().ActiveSceneName().value_or("none"));
        return *scene;
    }

    HeadlessLoop loop;
    engine::TweenManager tweens;
    engine::TweenManager::Scope tweenScope{tweens};
    engine::Stage stage;
    engine::UiDriver driver{loop.frames};
    platform::MemoryPreferences preferences;
    platform::NullAudioDevice audio;
    std::optional<OfflineApplication> application;
};
