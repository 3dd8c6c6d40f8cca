#pragma once
// The desktop simulation's advertisements drawn with display objects made in code: a full-screen
// panel (a dark backdrop that swallows taps, a card promoting the game and a close control) and a
// banner strip, both kept on top of their parent's other children.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/AdPresenter.h"
#include "engine/DisplayObject.h"

namespace engine {

class Button;

class DisplayAdPresenter final : public AdPresenter {
public:
    // Turns an English text into the player's language.
    using Localizer = std::function<std::string(std::string_view)>;

    // Object names, for tests and UI scripts.
    static constexpr std::string_view PanelName = "AdPanel";
    static constexpr std::string_view CardName = "AdCard";
    static constexpr std::string_view CloseName = "Button - Close Ad";
    static constexpr std::string_view RewardName = "Text - Reward Earned";
    static constexpr std::string_view BannerName = "AdBanner";
    // Side of the close control in canvas units (a comfortable finger target on the 1080 x 1920 canvas).
    static constexpr float CloseSize = 144;
    // Height of the banner strip in canvas units.
    static constexpr float BannerHeight = 170;

    // Draws under `parent` (normally the stage's root), which may go away first; texts go through
    // `localize` (none keeps them in English).
    explicit DisplayAdPresenter(DisplayObject& parent, Localizer localize = {});
    // Takes any shown advertisement away.
    ~DisplayAdPresenter() override;
    DisplayAdPresenter(const DisplayAdPresenter&) = delete;
    DisplayAdPresenter& operator=(const DisplayAdPresenter&) = delete;

    // Builds the panel as the parent's last child; false while a panel is shown or the parent is gone.
    bool ShowPanel(AdPanelKind kind, AdPresenterSink& sink) override;
    // Makes the close control take taps.
    void EnablePanelClose() override;
    // Shows "Reward earned" on a shown rewarded panel.
    void MarkPanelWatchedToEnd() override;
    // Takes the panel off at once (its objects are freed at the end of the frame).
    void HidePanel() override;
    // Builds the banner strip along the top or bottom edge; false while one is shown or the parent is gone.
    bool ShowBanner(BannerPosition position, AdPresenterSink& sink) override;
    // Takes the banner off at once.
    void HideBanner() override;

    // The shown panel's root object, or null.
    DisplayObject* Panel() const { return _panel.Get(); }
    // The shown banner's object, or null.
    DisplayObject* Banner() const { return _banner.Get(); }
    // Whether a panel is shown.
    bool IsPanelShown() const { return Panel() != nullptr; }
    // Whether the banner is shown.
    bool IsBannerShown() const { return Banner() != nullptr; }
    // Whether the shown panel's close control takes taps.
    bool IsPanelCloseEnabled() const;

private:
    void BuildPanel(DisplayObject& root, AdPanelKind kind);
    void BuildBanner(DisplayObject& root, BannerPosition position);
    std::string L(std::string_view text) const;
    static void Remove(ObjectHandle& handle);

    ObjectHandle _parent;
    Localizer _localize;
    ObjectHandle _panel;
    ObjectHandle _banner;
    AdPanelKind _panelKind = AdPanelKind::Interstitial;
    AdPresenterSink* _panelSink = nullptr;
    AdPresenterSink* _bannerSink = nullptr;
    // Expires with this object, so that taps on objects still waiting to be freed call nothing.
    std::shared_ptr<char> _life = std::make_shared<char>();
};

}  // namespace engine
