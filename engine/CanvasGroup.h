#pragma once
// Alpha, interactivity and raycast blocking for a whole subtree.

#include <string_view>

#include "engine/Component.h"

namespace engine {

class DisplayObject;

class CanvasGroup : public ComponentOf<CanvasGroup> {
public:
    // Opacity multiplied into everything below (0..1).
    float Alpha = 1;
    // Whether buttons and input fields below may be used.
    bool Interactable = true;
    // Whether objects below can be hit by the pointer at all.
    bool BlocksRaycasts = true;
    // Whether groups above are ignored for this subtree.
    bool IgnoreParentGroups = false;

    std::string_view TypeName() const override { return "CanvasGroup"; }

    // The product of the alphas of enabled groups on `object` and above.
    static float EffectiveAlpha(const DisplayObject& object);
    // Whether no enabled group on `object` or above turns interactivity off.
    static bool IsInteractable(const DisplayObject& object);
    // Whether no enabled group on `object` or above turns raycasts off.
    static bool BlocksRaycastsAt(const DisplayObject& object);
};

}  // namespace engine
