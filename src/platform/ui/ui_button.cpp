/*
 * Click and ApplyTint rest on the same test, IsInteractable, so a button under a non-interactable
 * group both ignores clicks and shows disabledTint, even while it is held down.
 */
#include "platform/ui/ui_button.h"

#include "platform/core/scene_node.h"
#include "platform/ui/ui_graphic.h"
#include "platform/ui/ui_rect.h"

namespace shimmer {

bool UiButton::IsInteractable() const { return interactable && GroupsAllowInteraction(node()); }

void UiButton::Click() {
    if (!IsInteractable()) return;
    InvokeAll(onClick);
}

void UiButton::ApplyTint() {
    UiImage* image = targetImage ? targetImage.Get() : GetComponent<UiImage>();
    if (!image) return;
    image->tint = !IsInteractable() ? disabledTint : pressed_ ? pressedTint : normalTint;
}

}  // namespace shimmer
