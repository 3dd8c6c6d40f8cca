/*
 * Moves a row's action panel in and out, recolours its two buttons and shows a short-lived result
 * banner. Movement and fades are tweens tagged with the object they animate, so a new one first
 * kills those still running on the same target; without a tween manager the end value is set
 * directly. Callbacks and the banner coroutine hold a liveness token and check it before touching
 * an object that may have been destroyed. The Register functions read scene properties in two
 * stages: keys are checked at once, while paths are queued and resolved when the tree exists.
 */
#include "screens/ActionButtons.h"

#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "engine/CanvasGroup.h"
#include "engine/DisplayObject.h"
#include "engine/Ease.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/SceneBehaviour.h"
#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "engine/TweenManager.h"

namespace {

constexpr double kSlideSeconds = 0.6;
constexpr double kFadeInSeconds = 0.6;
constexpr double kFadeOutDelaySeconds = 1.0;
constexpr double kFadeOutSeconds = 0.5;
// Timed by base::Delay rather than by a tween, so the banner is also hidden when no tween manager
// exists.
constexpr std::chrono::milliseconds kFeedbackShown{1000};

using Json = nlohmann::ordered_json;

// Reads the path property `key` and, once the tree exists, hands the object found to `assign`.
template <class Assign>
void BindPath(engine::SceneReadContext& context, const Json& value, const std::string& where, Assign assign) {
    // A wrong value type throws immediately, but a path that leads nowhere is only reported when
    // the queued function runs, as its returned text; an empty string means success. The queued
    // function keeps a reference to the context, so the context must outlive it, while path, where
    // and assign are copied.
    if (!value.is_string()) throw base::FormatException(where + ": expected a path");
    auto path = value.get<std::string>();
    context.References.push_back([&context, path, where, assign]() -> std::string {
        engine::DisplayObject* object = context.Root ? engine::ResolveScenePath(*context.Root, path) : nullptr;
        if (!object) return where + ": no object at path '" + path + "'";
        return assign(*object);
    });
}

// Binds an Image* from the path property, checking the object has an image.
void BindImage(engine::SceneReadContext& context, const Json& value, const std::string& where, engine::Image*& target) {
    // The target is captured by reference and written later, so the pointer field passed in must
    // still exist at the same address when the queued references run.
    BindPath(context, value, where, [&target, where](engine::DisplayObject& object) -> std::string {
        target = object.GetComponent<engine::Image>();
        return target ? std::string() : where + ": the object at '" + object.Path() + "' has no Image";
    });
}

// The clone map is asked for the owning object, and the rectangle is then taken from the mapped
// owner. A null rectangle stays null.
engine::RectTransform* MapRect(engine::RectTransform* rect, const engine::CloneMap& map) {
    return rect ? &map.Map(&rect->Owner())->Rect() : nullptr;
}

}  // namespace

// --- ActionItem ---

void ActionItem::RemapReferences(const engine::CloneMap& map) { ActionRect = MapRect(ActionRect, map); }

// With centred pivots the panel's right edge meets the row's right edge: for a row 800 wide and a
// panel 200 wide, x is 400 - 100 = 300, so the panel spans 200 to 400.
float ActionItem::OpenX(float tableItemWidth) const {
    return ActionRect ? tableItemWidth / 2 - ActionRect->Size().x / 2 : 0.0f;
}

// Adds the full panel width rather than half, which leaves a gap beyond the row: with 800 and 200,
// x is 600, so a centred panel spans 500 to 700 while the row ends at 400.
float ActionItem::ClosedX(float tableItemWidth) const {
    return ActionRect ? tableItemWidth / 2 + ActionRect->Size().x : 0.0f;
}

void ActionItem::OpenButtons(float tableItemWidth) { SlideTo(OpenX(tableItemWidth)); }

void ActionItem::CloseButtons(float tableItemWidth) { SlideTo(ClosedX(tableItemWidth)); }

void ActionItem::SlideTo(float x) {
    if (!ActionRect) return;
    engine::RectTransform* rect = ActionRect;
    auto* tweens = engine::TweenManager::TryCurrent();
    if (!tweens) {
        auto p = rect->LocalPosition();
        rect->SetLocalPosition({x, p.y, p.z});
        return;
    }
    // A new slide replaces the one running, so a quick open-close ends where it was last sent.
    tweens->Kill(rect);
    // The raw rectangle pointer is captured by the tween callbacks, which may run after the owner
    // is gone; each checks this token before using it.
    const auto life = rect->Owner().Liveness();
    tweens->To<float>([rect, life] { return life.expired() ? 0.0f : rect->LocalPosition().x; },
                      [rect, life](float value) {
                          if (life.expired()) return;
                          // Reads y and z afresh on each step, so a vertical move made during the
                          // slide is kept.
                          auto p = rect->LocalPosition();
                          rect->SetLocalPosition({value, p.y, p.z});
                      },
                      x, kSlideSeconds)
        ->SetEase(engine::Ease::OutExpo)
        .SetTarget(rect);
}

void ActionItem::Register(engine::SceneRegistry& registry) {
    registry.RegisterComponent("ActionItem", [](engine::DisplayObject& object, const Json& properties,
                                                engine::SceneReadContext& context) {
        const std::string where = object.Path() + ": ActionItem";
        auto& item = object.AddComponent<ActionItem>();
        // The queued binder runs after this function has returned, so it captures this pointer by
        // value and not a local reference.
        ActionItem* target = &item;
        bool hasRect = false;
        for (const auto& [key, value] : properties.items()) {
            if (key == "type") continue;
            if (key == "actionRect") {
                hasRect = true;
                BindPath(context, value, where + ".actionRect", [target](engine::DisplayObject& found) {
                    target->ActionRect = &found.Rect();
                    return std::string();
                });
            } else {
                throw base::FormatException(where + ": unknown property \"" + key + "\"");
            }
        }
        // Checks only that the key was present; whether its path finds an object is settled later
        // by the queued binder.
        if (!hasRect) throw base::FormatException(where + ": \"actionRect\" is required");
    });
}

// --- ActionButtons ---

void ActionButtons::RemapReferences(const engine::CloneMap& map) {
    // The base class remaps ActionRect; the fields below belong to this class alone. Any new
    // reference field needs a line here and in the copy constructor, or a clone would lose it or
    // keep pointing into the source tree.
    ActionItem::RemapReferences(map);
    PositiveButtonImage = map.Map(PositiveButtonImage);
    NegativeButtonImage = map.Map(NegativeButtonImage);
    Feedback = map.Map(Feedback);
}

void ActionButtons::SetActions(const std::string& positiveSprite, engine::Color positiveColor,
                               const std::string& negativeSprite, engine::Color negativeColor) {
    if (PositiveButtonImage) {
        PositiveButtonImage->Sprite = positiveSprite;
        PositiveButtonImage->SetColor(positiveColor);
    }
    if (NegativeButtonImage) {
        NegativeButtonImage->Sprite = negativeSprite;
        NegativeButtonImage->SetColor(negativeColor);
    }
}

// Does nothing without a CanvasGroup, in which case ShowFeedBack still shows and hides the banner,
// only without fading.
void ActionButtons::StartFeedbackFade(engine::DisplayObject& feedback) {
    auto* group = feedback.GetComponent<engine::CanvasGroup>();
    if (!group) return;
    auto* tweens = engine::TweenManager::TryCurrent();
    if (!tweens) {
        group->Alpha = 1;
        return;
    }
    // A banner shown again restarts its fades instead of fighting the old ones.
    tweens->Kill(group);
    const auto life = feedback.Liveness();
    auto get = [group, life] { return life.expired() ? 0.0f : group->Alpha; };
    auto set = [group, life](float alpha) {
        if (!life.expired()) group->Alpha = alpha;
    };
    // Both fades are created now and share one target, so a single Kill removes the pending
    // fade-out along with the fade-in. The first ends at 0.6 s and the second waits until 1.0 s,
    // so the two never write Alpha at the same time.
    tweens->To<float>(get, set, 1.0f, kFadeInSeconds)->SetEase(engine::Ease::InOutExpo).SetTarget(group);
    tweens->To<float>(get, set, 0.0f, kFadeOutSeconds)
        ->SetEase(engine::Ease::OutExpo)
        .SetDelay(kFadeOutDelaySeconds)
        .SetTarget(group);
}

base::Task<> ActionButtons::ShowFeedBack(std::string text, engine::Color color) {
    engine::DisplayObject* feedback = Feedback;
    if (!feedback) co_return;
    const auto life = feedback->Liveness();
    // Each call remembers its own number. If call 1 starts at 0 ms and call 2 at 400 ms, call 1
    // wakes at 1000 ms, sees 2 instead of 1 and leaves the banner alone; call 2 hides it at 1400
    // ms.
    const int shown = ++_feedbackShown;
    feedback->SetActive(true);
    StartFeedbackFade(*feedback);
    if (auto* image = feedback->GetComponent<engine::Image>()) image->SetColor(color);
    if (auto* label = feedback->GetComponentInChildren<engine::Text>(true)) label->SetText(std::move(text));
    co_await base::Delay(kFeedbackShown);
    // A banner shown again meanwhile is the later call's to hide.
    if (life.expired() || _feedbackShown != shown) co_return;
    feedback->SetActive(false);
}

void ActionButtons::Register(engine::SceneRegistry& registry) {
    registry.RegisterComponent("ActionButtons", [](engine::DisplayObject& object, const Json& properties,
                                                   engine::SceneReadContext& context) {
        const std::string where = object.Path() + ": ActionButtons";
        auto& buttons = object.AddComponent<ActionButtons>();
        ActionButtons* target = &buttons;
        bool hasRect = false;
        for (const auto& [key, value] : properties.items()) {
            if (key == "type") continue;
            if (key == "actionRect") {
                hasRect = true;
                BindPath(context, value, where + ".actionRect", [target](engine::DisplayObject& found) {
                    target->ActionRect = &found.Rect();
                    return std::string();
                });
            } else if (key == "positiveButtonImage") {
                // Passes the component's own field, which BindImage fills later; until then it
                // stays null. An object without an Image yields an error text.
                BindImage(context, value, where + ".positiveButtonImage", target->PositiveButtonImage);
            } else if (key == "negativeButtonImage") {
                BindImage(context, value, where + ".negativeButtonImage", target->NegativeButtonImage);
            } else if (key == "feedback") {
                context.BindObject(target->Feedback, value, where + ".feedback");
            } else {
                // Unknown keys are rejected, so a misspelt optional property fails the load
                // instead of silently leaving its reference null.
                throw base::FormatException(where + ": unknown property \"" + key + "\"");
            }
        }
        if (!hasRect) throw base::FormatException(where + ": \"actionRect\" is required");
    });
}
