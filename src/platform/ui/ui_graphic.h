// What the interface draws: images (a colour, a sprite, a fill) and text
// labels, each over the UiRect of its node, in hierarchy order (a child over
// its parent, a later sibling over an earlier one). Alphas of the UiGroups
// above multiply in.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/render/quad_batch.h"
#include "platform/render/text_layout.h"
#include "platform/render/texture.h"

namespace shimmer {

class UiRect;
class GlyphAtlas;

class UiImage : public Component {
public:
    static constexpr const char* kTypeName = "UiImage";

    Color color = Color::White();
    // A PNG stretched over the rectangle; none: plain colour.
    Asset<Texture> sprite;
    // How much of the image shows, 0 nothing to 1 whole (values outside are clamped when drawn).
    float fillAmount = 1.0f;
    FillMethod fillMethod = FillMethod::Horizontal;
    FillOrigin fillOrigin = FillOrigin::Left;
    bool fillClockwise = true;
    // Whether the image takes pointer hits (and so can be pressed, or blocks what is below).
    bool catchesPointer = true;

    void SetFillAmount(float amount) { fillAmount = amount; }
    void SetAlpha(float a) { color.a = a; }

    // A multiplier a button puts on its image (its normal, pressed or disabled tint); run-time.
    Color tint = Color::White();

    // Adds the image's quads over `rect` as it is placed (called by the interface's drawing walk).
    void Paint(QuadBatch& batch, UiRect& rect, float alpha) const;

    template <class V>
    static void Fields(V& v) {
        v("color", &UiImage::color);
        v("sprite", &UiImage::sprite);
        v("fillAmount", &UiImage::fillAmount);
        v("fillMethod", &UiImage::fillMethod);
        v("fillOrigin", &UiImage::fillOrigin);
        v("fillClockwise", &UiImage::fillClockwise);
        v("catchesPointer", &UiImage::catchesPointer);
        v.Method("SetFillAmount", &UiImage::SetFillAmount);
        v.Method("SetAlpha", &UiImage::SetAlpha);
    }
};

// A text label: UTF-8 text set in its rectangle with the engine's font.
// Laid out again only when its text, style, box or scale changed.
class UiLabel : public Component {
public:
    static constexpr const char* kTypeName = "UiLabel";
    // The most of a label's text that is laid out and drawn, in bytes: far more than a
    // screen can show, and the bound on each frame's text work whatever a scene or a call
    // puts in `text`. The rest is kept (a dump or an edit run still sees it) but not shown,
    // with one warning per label.
    static constexpr size_t kMaxShownTextBytes = 4096;

    std::string text;
    Color color = Color::White();
    // Em size in interface units.
    float fontSize = 32.0f;
    HorizontalAlign alignH = HorizontalAlign::Center;
    VerticalAlign alignV = VerticalAlign::Middle;
    bool wrap = true;
    // Labels let the pointer through unless asked (a caption over a button must not block it).
    bool catchesPointer = false;

    void SetText(std::string value) { text = std::move(value); }
    void SetAlpha(float a) { color.a = a; }

    // Adds the label's glyphs over `rect` as it is placed; nothing without a font.
    void Paint(QuadBatch& batch, UiRect& rect, float alpha);
    // The layout as last drawn (for tests and measurements).
    const TextLayout& layout() const { return layout_; }
    // Lays the text out for `rect` at `pixelsPerUnit` if anything changed; false without a font.
    bool Relayout(UiRect& rect, float pixelsPerUnit);

    template <class V>
    static void Fields(V& v) {
        v("text", &UiLabel::text);
        v("color", &UiLabel::color);
        v("fontSize", &UiLabel::fontSize, Limit{0, 4096});
        v("alignH", &UiLabel::alignH);
        v("alignV", &UiLabel::alignV);
        v("wrap", &UiLabel::wrap);
        v("catchesPointer", &UiLabel::catchesPointer);
        v.Method("SetText", &UiLabel::SetText);
        v.Method("SetAlpha", &UiLabel::SetAlpha);
    }

private:
    TextLayout layout_;
    std::string laidText_;
    TextStyle laidStyle_;
    Vector2 laidBox_{-1.0f};
    float laidScale_ = -1;
    bool laidOut_ = false;
    bool warnedLongText_ = false;
};

}  // namespace shimmer
