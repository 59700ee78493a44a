// A button: pressed and released over the same button, it runs its click
// list of stored method calls (in order; a call whose target is gone is
// skipped). It tints its image (the one on its own node unless told
// otherwise) normal, pressed or disabled.
//
// A button that is not interactable, or under a UiGroup that is not, refuses
// the click but still catches the pointer, so nothing below it is clicked.
//
//   {"type": "UiButton", "onClick": [{"target": "@/Canvas:UIManager", "method": "OnLevelContinue"}]}
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/stored_call.h"

namespace shimmer {

class UiImage;

class UiButton : public Component {
public:
    static constexpr const char* kTypeName = "UiButton";

    bool interactable = true;
    Color normalTint = Color::White();
    Color pressedTint{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};
    // The image tinted; null: the image on this node.
    Ref<UiImage> targetImage;
    std::vector<StoredCall> onClick;

    void SetInteractable(bool on) { interactable = on; }

    // Interactable itself and under every group above it.
    bool IsInteractable() const;
    // Held down by the pointer right now (run-time).
    bool pressed() const { return pressed_; }

    // Runs the click list (what the pointer does on a click; tests and scripts may call it).
    void Click();
    // Puts the tint of the current state on the target image.
    void ApplyTint();

    template <class V>
    static void Fields(V& v) {
        v("interactable", &UiButton::interactable);
        v("normalTint", &UiButton::normalTint);
        v("pressedTint", &UiButton::pressedTint);
        v("disabledTint", &UiButton::disabledTint);
        v("targetImage", &UiButton::targetImage);
        v("onClick", &UiButton::onClick, Limit{0, 4096});
        v.Method("SetInteractable", &UiButton::SetInteractable);
        v.Method("Click", &UiButton::Click);
    }

private:
    friend class UiSystem;
    bool pressed_ = false;
};

}  // namespace shimmer
