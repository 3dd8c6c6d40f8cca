/*
 * Builds a full-screen advertisement panel and a banner strip out of display objects and reports
 * taps on them to the sinks given by the caller. Showing stores the sink and then builds the tree;
 * hiding clears the sink, switches the tree off and queues it for destruction. The two
 * advertisements have separate handles and sinks, so both can be up together. A keeper component
 * on each one corrects its place among the siblings at every frame step.
 */
#include "engine/DisplayAdPresenter.h"

#include <optional>
#include <utility>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/ScaleFitter.h"
#include "engine/Text.h"

namespace engine {

namespace {

// Keeps its object above every sibling that has no such keeper or a lower layer, so that screens
// opened while an advertisement is up still sit below it (the banner is layer 1, the panel 2).
class StayOnTop final : public ComponentOf<StayOnTop> {
public:
    int Layer = 0;

    std::string_view TypeName() const override { return "AdStayOnTop"; }

    // Moves `object` (carrying a keeper of `layer`) to its place among its active siblings: above
    // every one of a lower layer or none, below every one of a higher layer.
    static void Settle(DisplayObject& object, int layer) {
        DisplayObject* parent = object.Parent();
        if (!parent) return;
        // Inactive siblings give no value and take no part in the ordering. A sibling without a
        // keeper gives -1, which ranks it below layers 1 and 2.
        auto layerOf = [&](std::size_t i) -> std::optional<int> {
            auto& sibling = parent->Child(i);
            if (!sibling.ActiveSelf()) return std::nullopt;
            auto* keeper = sibling.GetComponent<StayOnTop>();
            return keeper ? keeper->Layer : -1;
        };
        const std::size_t at = object.SiblingIndex();
        bool inPlace = true;
        // An equal layer is accepted on either side, so two keepers of the same layer do not swap
        // places every frame.
        for (std::size_t i = 0; i < parent->ChildCount(); ++i) {
            const auto other = i == at ? std::nullopt : layerOf(i);
            if (other && (i < at ? *other > layer : *other < layer)) inPlace = false;
        }
        if (inPlace) return;
        object.SetAsLastSibling();
        // Walks down from the last place past higher layers and inactive siblings. For a banner of
        // layer 1 at index 2, above a screen (-1) and a panel (2), the panel is passed and the
        // screen ends the walk, so the banner goes to index 1.
        std::size_t index = object.SiblingIndex();
        for (; index > 0; --index) {
            const auto below = layerOf(index - 1);
            if (below && *below <= layer) break;
        }
        object.SetSiblingIndex(index);
    }

protected:
    // Repeated each frame step because siblings can be added or moved at any time after the
    // advertisement was built.
    void Update(double) override { Settle(Owner(), Layer); }
};

DisplayObject& Stretched(DisplayObject& object) {
    object.Rect().SetAnchors({0, 0}, {1, 1});
    object.Rect().SetSizeDelta({0, 0});
    return object;
}

// A fixed-size rectangle whose pivot and anchor are both at `anchor` of the parent, moved by `offset`.
DisplayObject& Placed(DisplayObject& parent, std::string name, glm::vec2 anchor, glm::vec2 offset, glm::vec2 size) {
    auto& object = parent.AddChild(std::move(name));
    object.Rect().SetAnchors(anchor, anchor);
    object.Rect().SetPivot(anchor);
    object.Rect().SetAnchoredPosition(offset);
    object.Rect().SetSizeDelta(size);
    return object;
}

// A plain label (localised texts are shown as they are, never read as markup).
Text& Label(DisplayObject& object, std::string text, int size, Color color, bool bold = false,
            TextAlignment alignment = TextAlignment::MiddleCenter) {
    auto& label = object.AddComponent<Text>();
    label.String = std::move(text);
    label.FontSize = size;
    label.Tint = color;
    label.Bold = bold;
    label.Alignment = alignment;
    label.RichText = false;
    // Keeps the label out of pointer hits, so that a tap on the text goes to whatever lies behind
    // it.
    label.RaycastTarget = false;
    return label;
}

// A strip across the parent's width at height `y` below its top edge.
DisplayObject& Row(DisplayObject& parent, std::string name, float y, float height, float margin) {
    auto& object = parent.AddChild(std::move(name));
    object.Rect().SetAnchors({0, 1}, {1, 1});
    object.Rect().SetPivot({0.5f, 1});
    object.Rect().SetAnchoredPosition({0, -y});
    // The width is relative to the stretched anchors, so the margin comes off both sides: 56 on
    // the 880 wide card leaves 768.
    object.Rect().SetSizeDelta({-2 * margin, height});
    return object;
}

Image& Sliced(DisplayObject& object, std::string sprite, float border) {
    auto& image = object.AddComponent<Image>();
    image.Sprite = std::move(sprite);
    image.Type = Image::DrawType::Sliced;
    // The single value fills all four sides.
    image.Border = glm::vec4(border);
    return image;
}

constexpr Color Ink = Color::FromBytes(0x1E, 0x24, 0x33);
constexpr Color Paper = Color::White();
constexpr Color Muted = Color::FromBytes(0xB8, 0xC6, 0xE8);
constexpr Color Gold = Color::FromBytes(0xFF, 0xE3, 0xB0);
constexpr Color Earned = Color::FromBytes(0x7C, 0xE0, 0x7C);
constexpr Color CardBlue = Color::FromBytes(0x2E, 0x5B, 0xBA);
constexpr Color BannerOrange = Color::FromBytes(0xE8, 0xA3, 0x3D);

}  // namespace

DisplayAdPresenter::DisplayAdPresenter(DisplayObject& parent, Localizer localize)
    : _parent(&parent), _localize(std::move(localize)) {}

DisplayAdPresenter::~DisplayAdPresenter() {
    // Must come first: listeners on objects that stay allocated until the flush test this before
    // they touch any member of the presenter.
    _life.reset();
    Remove(_panel);
    Remove(_banner);
}

std::string DisplayAdPresenter::L(std::string_view text) const {
    return _localize ? _localize(text) : std::string(text);
}

void DisplayAdPresenter::Remove(ObjectHandle& handle) {
    // Freed at the end of the frame, not now: the call may come from one of the object's own taps.
    if (DisplayObject* object = handle.Get()) {
        // Switching off takes effect at once and stops the running components, while Destroy only
        // puts the object in the queue.
        object->SetActive(false);
        object->Destroy();
    }
    // With the handle cleared the advertisement no longer counts as shown, so a new one can be
    // built before the old objects are freed.
    handle = ObjectHandle();
}

bool DisplayAdPresenter::ShowPanel(AdPanelKind kind, AdPresenterSink& sink) {
    DisplayObject* parent = _parent.Get();
    if (!parent || IsPanelShown()) return false;
    _panelKind = kind;
    // Only the address is kept, so the sink has to stay alive until HidePanel is called or the
    // panel is gone.
    _panelSink = &sink;
    BuildPanel(*parent, kind);
    return true;
}

void DisplayAdPresenter::EnablePanelClose() {
    DisplayObject* panel = Panel();
    if (!panel) return;
    // The close control is a direct child of the panel, so its bare name is a complete path.
    if (auto* close = panel->Find(CloseName)) close->GetComponent<Button>()->SetInteractable(true);
}

bool DisplayAdPresenter::IsPanelCloseEnabled() const {
    DisplayObject* panel = Panel();
    DisplayObject* close = panel ? panel->Find(CloseName) : nullptr;
    return close && close->GetComponent<Button>()->Interactable;
}

void DisplayAdPresenter::MarkPanelWatchedToEnd() {
    DisplayObject* panel = Panel();
    if (!panel || _panelKind != AdPanelKind::RewardedVideo) return;
    // The label sits inside the card and is built inactive, hence a search of the whole subtree
    // that includes inactive objects.
    if (auto* reward = panel->FindInChildren(RewardName, true)) reward->SetActive(true);
}

void DisplayAdPresenter::HidePanel() {
    // Cleared before the removal, so a tap still delivered to the old card or close control
    // reports nothing.
    _panelSink = nullptr;
    Remove(_panel);
}

bool DisplayAdPresenter::ShowBanner(BannerPosition position, AdPresenterSink& sink) {
    DisplayObject* parent = _parent.Get();
    if (!parent || IsBannerShown()) return false;
    _bannerSink = &sink;
    BuildBanner(*parent, position);
    return true;
}

void DisplayAdPresenter::HideBanner() {
    _bannerSink = nullptr;
    Remove(_banner);
}

void DisplayAdPresenter::BuildPanel(DisplayObject& root, AdPanelKind kind) {
    auto& panel = Stretched(root.AddChild(std::string(PanelName)));
    _panel = ObjectHandle(&panel);
    // The backdrop is a raycast target without a handler: taps on it reach nothing below.
    panel.AddComponent<Image>().Tint = Color::FromBytes(0x08, 0x0B, 0x14, 0xD8);
    panel.AddComponent<StayOnTop>().Layer = 2;
    StayOnTop::Settle(panel, 2);

    // The listeners capture this weak pointer along with `this`, because their buttons can outlive
    // the presenter until the next flush.
    std::weak_ptr<char> life = _life;
    // The card keeps its phone proportions and is scaled down whole in a short (landscape) window.
    auto& fit = panel.AddChild("Card Fit");
    auto& fitter = fit.AddComponent<ScaleFitter>();
    fitter.ReferenceWidth = 1080;
    fitter.MinimumHeight = 1400;
    fitter.Apply();
    auto& card = Placed(fit, std::string(CardName), {0.5f, 0.5f}, {0, -20}, {880, 1280});
    Sliced(card, "UI/Panel", 32).Tint = CardBlue;
    card.AddComponent<Button>().OnClick.AddListener([this, life](const HandlerCall&) {
        if (!life.expired() && _panelSink) _panelSink->OnAdClicked();
    });

    const bool rewarded = kind == AdPanelKind::RewardedVideo;
    Label(Row(card, "Text - Advertisement", 36, 50, 56), L(rewarded ? "Rewarded video" : "Advertisement"), 32, Muted,
          false, TextAlignment::UpperLeft);
    auto& title = Label(Row(card, "Text - Title", 170, 190, 48), L("Lettrix"), 150, Paper, true);
    title.BestFit = true;
    title.BestFitMinSize = 80;
    title.Owner().AddComponent<Outline>().EffectDistance = {3, -3};
    auto& promo = Label(Row(card, "Text - Promo", 420, 330, 72),
                        L(rewarded ? "Take on the word bot in a match and climb the rank lists!"
                                   : "Find every word before the clock runs out in Paced mode!"),
                        64, Paper);
    promo.BestFit = true;
    promo.BestFitMinSize = 36;
    if (rewarded)
        Label(Row(card, "Text - Watch To The End", 780, 120, 72), L("Watch the video to the end to earn your reward"),
              40, Gold);

    auto& reward = Placed(card, std::string(RewardName), {0.5f, 0}, {0, 260}, {760, 90});
    Label(reward, L("Reward earned"), 60, Earned, true);
    // Both kinds of panel get this label, but MarkPanelWatchedToEnd switches it on only for a
    // rewarded one.
    reward.SetActive(false);

    // Part of the card: a tap on it counts as a tap on the advertisement.
    auto& play = Placed(card, "Button - Play Now", {0.5f, 0}, {0, 80}, {560, 150});
    Sliced(play, "UI/Button", 28);
    Label(Stretched(play.AddChild("Text")), L("Play now"), 60, Ink, true);

    // A child of the panel and not of the card, so the card's scaling does not shrink it and a tap
    // here is not a tap on the card. The negative offsets move it inward from the top right
    // corner.
    auto& close = Placed(panel, std::string(CloseName), {1, 1}, {-40, -40}, {CloseSize, CloseSize});
    auto& closeImage = close.AddComponent<Image>();
    closeImage.Sprite = "UI/RoundedRect";
    closeImage.Tint = Color::FromBytes(0x30, 0x38, 0x4C);
    Label(Stretched(close.AddChild("Text")), "X", 80, Paper, true);
    auto& closeButton = close.AddComponent<Button>();
    closeButton.DisabledColor = Color::White().WithAlpha(0.35f);
    // Refuses taps until EnablePanelClose is called.
    closeButton.SetInteractable(false);
    // The tap is only reported; the panel stays up until the presenter is told to hide it.
    closeButton.OnClick.AddListener([this, life](const HandlerCall&) {
        if (!life.expired() && _panelSink) _panelSink->OnAdCloseClicked();
    });
}

void DisplayAdPresenter::BuildBanner(DisplayObject& root, BannerPosition position) {
    auto& banner = root.AddChild(std::string(BannerName));
    _banner = ObjectHandle(&banner);
    // Used as both anchor and pivot: 1 lays the strip's top edge on the parent's top edge, 0 its
    // bottom edge on the parent's bottom.
    const float edge = position == BannerPosition::Top ? 1.0f : 0.0f;
    banner.Rect().SetAnchors({0, edge}, {1, edge});
    banner.Rect().SetPivot({0.5f, edge});
    banner.Rect().SetAnchoredPosition({0, 0});
    banner.Rect().SetSizeDelta({0, BannerHeight});
    Sliced(banner, "UI/RoundedRect", 16).Tint = BannerOrange;
    banner.AddComponent<StayOnTop>().Layer = 1;
    // Added after a panel that is already up, the banner would cover it until the next frame step;
    // settling now puts it below.
    StayOnTop::Settle(banner, 1);

    std::weak_ptr<char> life = _life;
    banner.AddComponent<Button>().OnClick.AddListener([this, life](const HandlerCall&) {
        if (!life.expired() && _bannerSink) _bannerSink->OnAdClicked();
    });

    auto& title = banner.AddChild("Text - Title");
    // Pinned to the left edge at the full height of the strip. It covers 40 to 340 across, which
    // leaves 20 units before the promo text starts at 360.
    title.Rect().SetAnchors({0, 0}, {0, 1});
    title.Rect().SetPivot({0, 0.5f});
    title.Rect().SetAnchoredPosition({40, 0});
    title.Rect().SetSizeDelta({300, 0});
    Label(title, L("Lettrix"), 64, Paper, true, TextAlignment::MiddleLeft).BestFit = true;

    auto& promo = banner.AddChild("Text - Promo");
    promo.Rect().SetAnchors({0, 0}, {1, 1});
    // Stretched over the strip with insets of 360 left, 40 right and 10 above and below, so the
    // text is 170 - 20 = 150 units high.
    promo.Rect().SetOffsetMin({360, 10});
    promo.Rect().SetOffsetMax({-40, -10});
    auto& promoText = Label(promo, L("Challenge a friend to a match!"), 44, Ink, false, TextAlignment::MiddleLeft);
    promoText.BestFit = true;
    promoText.BestFitMinSize = 24;
}

}  // namespace engine
