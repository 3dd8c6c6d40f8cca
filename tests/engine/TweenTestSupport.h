#pragma once
// Shared pieces of the tween tests: a headless frame loop with a tween manager, and boxed values.

#include <string>
#include <vector>

#include "engine/TweenManager.h"
#include "support/HeadlessLoop.h"

// A headless loop whose frames also advance a tween manager.
struct TweenLoop : HeadlessLoop {
    engine::TweenManager tweens;
    engine::TweenManager::Scope tweenScope{tweens};
    std::vector<std::string> log;

    TweenLoop() { Attach(nullptr, &tweens); }
    // Runs `count` whole frames: clock, scheduler, tweens, end of frame.
    void Frame(int count = 1) { RunFrames(count); }
    // A callback that notes `entry` in the log with the frame number.
    engine::Tween::Callback Note(std::string entry) {
        return [this, entry] { log.push_back(std::to_string(clock.FrameCount()) + ":" + entry); };
    }
};

// A value with the getter and setter a tween needs.
template <class T>
struct Box {
    T value{};
    auto Get() {
        return [this] { return value; };
    }
    auto Set() {
        return [this](T v) { value = v; };
    }
};
