#pragma once
// Row action panels: an area that slides into a list row from its right edge (ActionItem) and
// the same with a positive and a negative button plus a fading result banner (ActionButtons).

#include <string>
#include <string_view>

#include "base/Task.h"
#include "engine/Color.h"
#include "engine/Component.h"

namespace engine {
class DisplayObject;
class Image;
class RectTransform;
class SceneRegistry;
}  // namespace engine

// A panel of a row that slides horizontally in (open) or out past the row's right edge (closed).
// Its rectangle's local x is the pivot's x in the row's local space (origin at the row's pivot).
class ActionItem : public engine::ComponentOf<ActionItem> {
public:
    ActionItem() = default;
    // Copies the panel reference (remapped into the copy's own tree).
    ActionItem(const ActionItem& other) : engine::ComponentOf<ActionItem>(other), ActionRect(other.ActionRect) {}

    std::string_view TypeName() const override { return "ActionItem"; }
    void RemapReferences(const engine::CloneMap& map) override;

    // The rectangle that slides; nothing moves while it is null.
    engine::RectTransform* ActionRect = nullptr;

    // Slides the panel over 0.6 s (out-expo) to local x = tableItemWidth / 2 - its width / 2.
    void OpenButtons(float tableItemWidth);
    // Slides the panel over 0.6 s (out-expo) to local x = tableItemWidth / 2 + its width (out of the row).
    void CloseButtons(float tableItemWidth);

    // The local x the panel is open at for a row `tableItemWidth` wide (0 without a rectangle).
    float OpenX(float tableItemWidth) const;
    // The local x the panel is closed at for a row `tableItemWidth` wide (0 without a rectangle).
    float ClosedX(float tableItemWidth) const;

    // Makes "ActionItem" readable from scene assets: "actionRect" (a path, required).
    static void Register(engine::SceneRegistry& registry);

protected:
    // Slides ActionRect to local x `x` over 0.6 s, replacing a slide still running.
    void SlideTo(float x);
};

// An action panel with a positive and a negative button and a result banner `Feedback`.
class ActionButtons : public engine::ComponentOf<ActionButtons, ActionItem> {
public:
    ActionButtons() = default;
    // Copies the references (remapped into the copy's own tree).
    ActionButtons(const ActionButtons& other)
        : engine::ComponentOf<ActionButtons, ActionItem>(other), PositiveButtonImage(other.PositiveButtonImage),
          NegativeButtonImage(other.NegativeButtonImage), Feedback(other.Feedback) {}

    std::string_view TypeName() const override { return "ActionButtons"; }
    void RemapReferences(const engine::CloneMap& map) override;

    // The positive button's background image, or null.
    engine::Image* PositiveButtonImage = nullptr;
    // The negative button's background image, or null.
    engine::Image* NegativeButtonImage = nullptr;
    // The banner: an image with a CanvasGroup and a child Text; null shows no feedback.
    engine::DisplayObject* Feedback = nullptr;

    // Sets both buttons' sprites and background colours (a missing button is skipped).
    void SetActions(const std::string& positiveSprite, engine::Color positiveColor, const std::string& negativeSprite,
                    engine::Color negativeColor);
    // Shows `text` on the banner tinted `color`: it is activated and its group fades in over 0.6 s
    // (in-out-expo) and, from 1 s after the call, out over 0.5 s (out-expo); it is deactivated
    // 1000 ms after the call (unless shown again since) and the task ends then. Ends at once
    // without a banner.
    base::Task<> ShowFeedBack(std::string text, engine::Color color);

    // Starts the banner fades on the CanvasGroup of `feedback`: in to 1 over 0.6 s (in-out-expo) and,
    // from 1 s on, out to 0 over 0.5 s (out-expo); fades already running on it are replaced. Without
    // a tween manager the group is simply made opaque.
    static void StartFeedbackFade(engine::DisplayObject& feedback);

    // Makes "ActionButtons" readable from scene assets: "actionRect" (a path, required) and the
    // optional paths "positiveButtonImage", "negativeButtonImage" and "feedback".
    static void Register(engine::SceneRegistry& registry);

private:
    // Counts the banners shown, so that only the latest one hides it.
    int _feedbackShown = 0;
};
