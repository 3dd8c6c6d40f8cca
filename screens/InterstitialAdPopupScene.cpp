#include "screens/InterstitialAdPopupScene.h"

#include <utility>

InterstitialAdPopupScene::Clock InterstitialAdPopupScene::_clock;
std::optional<std::chrono::steady_clock::time_point> InterstitialAdPopupScene::_lastShowTime;

std::chrono::steady_clock::time_point InterstitialAdPopupScene::Now() {
    // A steady clock: moving the device's time does not stop or release advertisements.
    return _clock ? _clock() : std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point& InterstitialAdPopupScene::LastShowTime() {
    if (!_lastShowTime) _lastShowTime = Now();
    return *_lastShowTime;
}

bool InterstitialAdPopupScene::IsAdTime() {
    const auto last = LastShowTime();
    return Now() - last > AdSpacing;
}

void InterstitialAdPopupScene::MarkShown() { LastShowTime() = Now(); }

void InterstitialAdPopupScene::SetClock(Clock clock) {
    _clock = std::move(clock);
    _lastShowTime.reset();
}
