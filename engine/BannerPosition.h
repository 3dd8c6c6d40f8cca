#pragma once
// Where a banner strip sits on the screen: shared by the advertising services and what draws them.

namespace engine {

// Where the banner sits on the screen.
enum class BannerPosition {
    Bottom,
    Top,
};

}  // namespace engine
