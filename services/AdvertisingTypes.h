#pragma once
// Words shared by the advertising service and the analytics ad events.

namespace engine {

// The three kinds of advertisement the game shows.
enum class AdType {
    Banner,
    Interstitial,
    RewardedVideo,
};

}  // namespace engine
