#include "platform/ui/ui_graphic.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/render/text_system.h"
#include "platform/core/scene_node.h"
#include "platform/services/log.h"
#include "platform/ui/ui_rect.h"

namespace shimmer {

namespace {
Color Times(const Color& a, const Color& b, float alpha) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a * alpha};
}

// True when the corners make an upright rectangle (no rotation), which the batch draws as one.
bool Upright(const std::array<Vector3, 4>& c) {
    return c[0].x == c[1].x && c[2].x == c[3].x && c[0].y == c[3].y && c[1].y == c[2].y && c[0].x <= c[2].x &&
           c[0].y <= c[1].y;
}
}  // namespace

void UiImage::Paint(QuadBatch& batch, UiRect& rect, float alpha) const {
    const Color c = Times(color, tint, alpha);
    if (!(c.a > 0)) return;
    const TextureView view = sprite ? sprite->View() : TextureView{};
    const TextureView* tex = sprite ? &view : nullptr;
    const std::array<Vector3, 4> corners = rect.PlacedWorldCorners();
    const float amount = std::clamp(fillAmount, 0.0f, 1.0f);
    if (Upright(corners)) {
        const ScreenRect r{corners[0].x, corners[0].y, corners[2].x - corners[0].x, corners[2].y - corners[0].y};
        batch.AddFilledRect(r, c, tex, fillMethod, amount, fillOrigin, fillClockwise);
        return;
    }
    // A turned image fills in its own frame, turned with it.
    const Vector2 quad[4] = {corners[0], corners[1], corners[2], corners[3]};
    batch.AddFilledQuad(quad, c, tex, fillMethod, amount, fillOrigin, fillClockwise);
}

namespace {
// The first `maxBytes` bytes of `text` or fewer, never cutting a UTF-8 sequence in two.
std::string_view Utf8Prefix(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut code point,
    // at most three: a longer run is not UTF-8 and is cut where it is.
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) --end;
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end = maxBytes;
    return text.substr(0, end);
}
}  // namespace

bool UiLabel::Relayout(UiRect& rect, float pixelsPerUnit) {
    TextSystem* texts = TextSystem::Current();
    if (!texts) return false;
    const std::string_view shown = Utf8Prefix(text, kMaxShownTextBytes);
    if (shown.size() < text.size() && !warnedLongText_) {
        warnedLongText_ = true;
        Log::Warning("UiLabel on \"" + node().PathName() + "\": the text is " + std::to_string(text.size()) +
                     " bytes long; only its first " + std::to_string(shown.size()) + " bytes are shown");
    }
    const TextStyle style{fontSize, alignH, alignV, wrap, 1.0f};
    const Vector2 box = rect.rectSize();
    const bool same = laidOut_ && laidText_ == shown && laidStyle_.size == style.size &&
                      laidStyle_.horizontal == style.horizontal && laidStyle_.vertical == style.vertical &&
                      laidStyle_.wrap == style.wrap && laidBox_ == box && laidScale_ == pixelsPerUnit &&
                      !layout_.Stale(texts->atlas());
    if (same) return true;
    laidOut_ = texts->Layout(shown, style, box, pixelsPerUnit, layout_);
    laidText_ = shown;
    laidStyle_ = style;
    laidBox_ = box;
    laidScale_ = pixelsPerUnit;
    return laidOut_;
}

void UiLabel::Paint(QuadBatch& batch, UiRect& rect, float alpha) {
    const Color c = Times(color, Color::White(), alpha);
    if (!(c.a > 0) || text.empty()) return;
    const std::array<Vector3, 4> corners = rect.PlacedWorldCorners();
    // Glyphs are set at the size they are seen: the node's scale on screen.
    const float ppu = std::abs(rect.node().lossyScale().x);
    if (!Relayout(rect, ppu > 0 ? ppu : 1.0f)) return;
    TextSystem* texts = TextSystem::Current();
    batch.AddText(layout_, Vector2(corners[0]), laidScale_, c, texts->atlas());
}

}  // namespace shimmer
