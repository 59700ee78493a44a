#include "platform/render/glyph_atlas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/render/font.h"

namespace shimmer {

namespace {
constexpr int kPadding = 1;  // empty texels around each glyph, so filtering does not bleed
// Shelf heights are rounded up to this step, so glyphs of close sizes share shelves.
constexpr int kShelfStep = 4;

uint64_t Key(const Font& font, uint32_t glyph, int px) {
    return (uint64_t{font.serial()} << 48) ^ (uint64_t{static_cast<uint32_t>(px) & 0xffffu} << 32) ^ glyph;
}
}  // namespace

GlyphAtlas::GlyphAtlas(int side) : texture_(std::max(side, 64), std::max(side, 64), TextureFormat::Alpha8) {
    glyphs_.reserve(1024);
    shelves_.reserve(64);
}

void GlyphAtlas::Clear() {
    glyphs_.clear();
    shelves_.clear();
    nextShelfY_ = 0;
    std::fill(texture_.pixels().begin(), texture_.pixels().end(), uint8_t{0});
    texture_.MarkChanged();
    ++epoch_;
}

bool GlyphAtlas::Place(int w, int h, int& x, int& y) {
    const int side = texture_.width();
    const int shelfH = (h + kShelfStep - 1) / kShelfStep * kShelfStep;
    for (Shelf& s : shelves_) {
        if (s.height == shelfH && s.x + w <= side) {
            x = s.x;
            y = s.y;
            s.x += w;
            return true;
        }
    }
    if (nextShelfY_ + shelfH > texture_.height() || w > side) return false;
    shelves_.push_back({nextShelfY_, shelfH, w});
    x = 0;
    y = nextShelfY_;
    nextShelfY_ += shelfH;
    return true;
}

const AtlasGlyph* GlyphAtlas::Find(Font& font, uint32_t glyph, int px) {
    const uint64_t key = Key(font, glyph, px);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;

    GlyphBitmap bm;
    if (!font.RenderGlyph(glyph, px, bm)) return nullptr;
    AtlasGlyph g;
    g.left = bm.left;
    g.bottom = bm.top - bm.height;
    if (bm.width > 0 && bm.height > 0) {
        const int w = bm.width + 2 * kPadding, h = bm.height + 2 * kPadding;
        if (w > texture_.width() || h > texture_.height()) return nullptr;
        int x = 0, y = 0;
        if (!Place(w, h, x, y)) {
            // Full: start again. Texts laid out before see the epoch change and lay out again.
            Clear();
            if (!Place(w, h, x, y)) return nullptr;
            // The font's buffer still holds this glyph: Clear renders nothing.
        }
        g.x = x + kPadding;
        g.y = y + kPadding;
        g.width = bm.width;
        g.height = bm.height;
        // The bitmap's rows run from the top; the atlas's from the bottom.
        const int side = texture_.width();
        uint8_t* dst = texture_.pixels().data();
        const int pitch = std::abs(bm.pitch);
        for (int row = 0; row < bm.height; ++row) {
            const uint8_t* src = bm.pixels + static_cast<size_t>(row) * static_cast<size_t>(pitch);
            const int ty = g.y + (bm.height - 1 - row);
            std::memcpy(dst + static_cast<size_t>(ty) * static_cast<size_t>(side) + static_cast<size_t>(g.x), src,
                        static_cast<size_t>(bm.width));
        }
        texture_.MarkChanged();
        const float inv = 1.0f / static_cast<float>(side);
        g.uvMin = Vector2(static_cast<float>(g.x) * inv, static_cast<float>(g.y) * inv);
        g.uvMax = Vector2(static_cast<float>(g.x + g.width) * inv, static_cast<float>(g.y + g.height) * inv);
    }
    return &glyphs_.emplace(key, g).first->second;
}

}  // namespace shimmer
