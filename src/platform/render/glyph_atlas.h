// The glyph atlas: one alpha texture into which glyphs are rendered the first
// time they are asked for, at whole pixel sizes, packed on shelves. Once warm,
// finding a glyph is a hash look-up and nothing is allocated.
//
// When the texture is full it is cleared and starts again, and its epoch moves
// on: a text laid out with an older epoch has stale texture coordinates and
// must be laid out again (TextLayout records the epoch it was made with).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/texture.h"

namespace shimmer {

class Font;

// A glyph in the atlas at one pixel size.
struct AtlasGlyph {
    // Where its bitmap lies in the atlas, texels (zero size for a blank glyph such as a space).
    int x = 0, y = 0, width = 0, height = 0;
    // From the pen on the baseline to the bitmap's bottom-left corner, pixels, y up.
    int left = 0, bottom = 0;
    Vector2 uvMin{0.0f}, uvMax{0.0f};
};

class GlyphAtlas {
public:
    // A square atlas of `side` texels (at least 64).
    explicit GlyphAtlas(int side = 1024);

    // The glyph of `font` at em size `px`, rendered now if it is new; null when it
    // cannot be rendered or is larger than the atlas. May clear the atlas (see epoch()).
    const AtlasGlyph* Find(Font& font, uint32_t glyph, int px);

    const Texture& texture() const { return texture_; }
    TextureView textureView() const { return texture_.View(); }
    uint64_t epoch() const { return epoch_; }
    // Glyphs held now.
    int glyphCount() const { return static_cast<int>(glyphs_.size()); }
    // Clears every glyph (the epoch moves on).
    void Clear();

private:
    struct Shelf {
        int y, height, x;
    };
    bool Place(int w, int h, int& x, int& y);

    Texture texture_;
    std::unordered_map<uint64_t, AtlasGlyph> glyphs_;
    std::vector<Shelf> shelves_;
    int nextShelfY_ = 0;
    uint64_t epoch_ = 1;
};

}  // namespace shimmer
