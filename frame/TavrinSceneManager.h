#pragma once
// Scene navigation. This holds the parts the application object relies on: the counted input
// blocker, the re-localising pass, the fatal-error path and scene loading.

#include <exception>
#include <functional>
#include <string>

#include "base/Exceptions.h"
#include "base/Task.h"
#include "frame/TavrinManager.h"

// Thrown by a scene-safe call whose scene was replaced while it ran; dropped without report.
class TavrinSceneIsChangedException : public base::Exception {
public:
    TavrinSceneIsChangedException() : base::Exception("Scene is changed") {}
};

// Shows scenes, keeps the navigation history and blocks input while work runs.
class TavrinSceneManager : public TavrinManager {
public:
    explicit TavrinSceneManager(TavrinApplication& application) : TavrinManager(application) {}

    // Loads every scene behind the splash scene, then shows the welcome scene.
    virtual base::Task<> LoadScenes();
    // Blocks input: counts the blocker up.
    void DisableInput() { ++_inputBlockCount; }
    // Counts the blocker down; input is enabled again when the count is back at 0.
    void EnableInput() { --_inputBlockCount; }
    // Whether no block is in force.
    bool IsInputEnabled() const { return _inputBlockCount == 0; }
    // The blocker's count (it has no lower bound).
    int InputBlockCount() const { return _inputBlockCount; }
    // Asks every active scene to translate its texts again.
    virtual void Localize() { ++_localizePasses; }
    // Number of Localize passes so far.
    int LocalizePasses() const { return _localizePasses; }
    // Closes an open popup and shows the configured fatal-error scene with `failure`, if any.
    virtual void GoToFatalErrorScene(std::exception_ptr failure);

private:
    int _inputBlockCount = 0;
    int _localizePasses = 0;
};
