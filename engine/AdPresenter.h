#pragma once
// What the desktop ad simulation needs from the screen: a full-screen advertisement panel with a
// close control, and a banner strip. The display tree implements it; tests use a fake.

#include "engine/BannerPosition.h"

namespace engine {

// The kind of full-screen panel to draw.
enum class AdPanelKind {
    Interstitial,
    RewardedVideo,
};

// Where the presenter reports the player's taps.
class AdPresenterSink {
public:
    // The player pressed the close control (only while it is enabled).
    virtual void OnAdCloseClicked() = 0;
    // The player tapped the advertisement itself.
    virtual void OnAdClicked() = 0;

protected:
    ~AdPresenterSink() = default;
};

// Draws simulated advertisements. Calls come on the main thread, possibly from inside a sink call.
class AdPresenter {
public:
    virtual ~AdPresenter() = default;

    // Shows a full-screen panel with its close control disabled; taps go to `sink` until the panel
    // is hidden. Answers false when no panel can be shown now.
    virtual bool ShowPanel(AdPanelKind kind, AdPresenterSink& sink) = 0;
    // Enables the close control of the shown panel.
    virtual void EnablePanelClose() = 0;
    // Tells the shown rewarded panel that its video has played to the end.
    virtual void MarkPanelWatchedToEnd() = 0;
    // Takes the panel away; nothing happens when none is shown.
    virtual void HidePanel() = 0;

    // Shows the banner strip at `position`; taps go to `sink` until it is hidden. Answers false when
    // it cannot be shown now.
    virtual bool ShowBanner(BannerPosition position, AdPresenterSink& sink) = 0;
    // Takes the banner strip away; nothing happens when none is shown.
    virtual void HideBanner() = 0;
};

}  // namespace engine
