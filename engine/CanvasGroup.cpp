/*
 * Folds the enabled groups found from an object up to its root into one answer: alphas are
 * multiplied, and a flag holds only if every group visited has it set.
 */
#include "engine/CanvasGroup.h"

#include "engine/DisplayObject.h"

namespace engine {

namespace {
template <class F>
void ForGroups(const DisplayObject& object, F&& f) {
    for (const DisplayObject* o = &object; o; o = o->Parent()) {
        for (auto* group : o->GetComponents<CanvasGroup>()) {
            if (!group->Enabled()) continue;
            f(*group);
            // This group has already been counted; what gets skipped is any later group on the
            // same object and all groups on its ancestors.
            if (group->IgnoreParentGroups) return;
        }
    }
}
}  // namespace

float CanvasGroup::EffectiveAlpha(const DisplayObject& object) {
    float alpha = 1;
    ForGroups(object, [&](const CanvasGroup& g) { alpha *= g.Alpha; });
    return alpha;
}

bool CanvasGroup::IsInteractable(const DisplayObject& object) {
    bool interactable = true;
    ForGroups(object, [&](const CanvasGroup& g) { interactable = interactable && g.Interactable; });
    return interactable;
}

bool CanvasGroup::BlocksRaycastsAt(const DisplayObject& object) {
    bool blocks = true;
    ForGroups(object, [&](const CanvasGroup& g) { blocks = blocks && g.BlocksRaycasts; });
    return blocks;
}

}  // namespace engine
