// Tween kinds of the interface's widgets and of a renderer's own material.
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_graphic.h"
#include "platform/ui/ui_rect.h"

namespace shimmer {

namespace {
// The cast has no run-time check, so a property may only meet an object of the type it names; the
// overloads at the end keep to this by pairing each widget type with its own property.
template <class T>
T& As(Object& o) {
    return static_cast<T&>(o);
}

// Written without a clamp: UiImage limits the amount to 0..1 only when it paints, so the field
// itself can hold 1.2 while a whole image shows.
constexpr TweenProperty<float> kFill{
    [](Object& o) { return As<UiImage>(o).fillAmount; },
    [](Object& o, const float& v) { As<UiImage>(o).fillAmount = v; },
};
// Works on the image's own colour and leaves alone the tint a UiButton sets; painting multiplies
// the two, so alpha 0.5 under a tint of alpha 0.5 shows at 0.25.
constexpr TweenProperty<float> kImageAlpha{
    [](Object& o) { return As<UiImage>(o).color.a; },
    [](Object& o, const float& v) { As<UiImage>(o).color.a = v; },
};
constexpr TweenProperty<float> kLabelAlpha{
    [](Object& o) { return As<UiLabel>(o).color.a; },
    [](Object& o, const float& v) { As<UiLabel>(o).color.a = v; },
};
constexpr TweenProperty<float> kGroupAlpha{
    [](Object& o) { return As<UiGroup>(o).alpha; },
    [](Object& o, const float& v) { As<UiGroup>(o).alpha = v; },
};
// Sets only the offset from the anchors; the node itself moves when the rect is next placed.
constexpr TweenProperty<Vector2> kAnchored{
    [](Object& o) { return As<UiRect>(o).anchoredPosition; },
    [](Object& o, const Vector2& v) { As<UiRect>(o).anchoredPosition = v; },
};
// Leaves y as it is, so something else, such as a column arranging its rows, can set y during the
// move.
constexpr TweenProperty<float> kAnchoredX{
    [](Object& o) { return As<UiRect>(o).anchoredPosition.x; },
    [](Object& o, const float& v) { As<UiRect>(o).anchoredPosition.x = v; },
};
// The renderer's own material (made on first use), so that no other renderer fades with it.
constexpr TweenProperty<float> kMaterialAlpha{
    [](Object& o) { return As<MeshRenderer>(o).material()->color.a; },
    [](Object& o, const float& v) { As<MeshRenderer>(o).material()->color.a = v; },
};
}  // namespace

TweenHandle Tween::FadeTo(MeshRenderer& renderer, float alpha, float seconds) {
    return To(renderer, kMaterialAlpha, alpha, seconds);
}
TweenHandle Tween::FillTo(UiImage& image, float to, float seconds) { return To(image, kFill, to, seconds); }
TweenHandle Tween::FadeTo(UiImage& image, float alpha, float seconds) { return To(image, kImageAlpha, alpha, seconds); }
TweenHandle Tween::FadeTo(UiLabel& label, float alpha, float seconds) { return To(label, kLabelAlpha, alpha, seconds); }
TweenHandle Tween::FadeTo(UiGroup& group, float alpha, float seconds) { return To(group, kGroupAlpha, alpha, seconds); }
TweenHandle Tween::AnchorMoveTo(UiRect& rect, const Vector2& to, float seconds) {
    return To(rect, kAnchored, to, seconds);
}
TweenHandle Tween::AnchorMoveXTo(UiRect& rect, float x, float seconds) { return To(rect, kAnchoredX, x, seconds); }

}  // namespace shimmer
