// Text layout: UTF-8 text set in a box with a size, alignment, wrapping and
// kerning, as glyph quads with atlas coordinates.
//
// Units: the box and the size are in the caller's units (interface units of
// a canvas, or pixels); `pixelsPerUnit` says how many screen pixels one unit
// spans, so glyphs are rendered at the size they are seen and stay crisp.
// Positions are from the box's bottom-left corner, x right, y up.
//
// Lines break at '\n', and with wrapping on, before a word that would cross
// the box's right edge (a word wider than the box breaks between letters).
// Spaces at a wrapped line's end do not count towards its width. Bytes that
// are not valid UTF-8 show as U+FFFD.
//
// Laying out again into the same TextLayout allocates nothing once its
// arrays have grown to the text's length.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace shimmer {

class Font;
class GlyphAtlas;

enum class HorizontalAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };

template <>
struct EnumNames<HorizontalAlign> {
    static constexpr std::pair<HorizontalAlign, const char*> entries[] = {
        {HorizontalAlign::Left, "Left"}, {HorizontalAlign::Center, "Center"}, {HorizontalAlign::Right, "Right"}};
};
template <>
struct EnumNames<VerticalAlign> {
    static constexpr std::pair<VerticalAlign, const char*> entries[] = {
        {VerticalAlign::Top, "Top"}, {VerticalAlign::Middle, "Middle"}, {VerticalAlign::Bottom, "Bottom"}};
};

struct TextStyle {
    float size = 32;  // em size, units
    HorizontalAlign horizontal = HorizontalAlign::Left;
    VerticalAlign vertical = VerticalAlign::Top;
    bool wrap = true;
    float lineSpacing = 1;  // times the font's line height
};

// One glyph to draw: a box in units from the text box's bottom-left, and its atlas rectangle.
struct GlyphQuad {
    Vector2 min{0.0f}, max{0.0f};
    Vector2 uvMin{0.0f}, uvMax{0.0f};
};

class TextLayout {
public:
    std::vector<GlyphQuad> glyphs;
    // The inked and advanced extent of the laid-out lines, units from the box's bottom left
    // (the lines' advance widths across, ascender of the first line to descender of the last).
    Vector2 min{0.0f}, max{0.0f};
    int lineCount = 0;
    // The atlas epoch the texture coordinates belong to.
    uint64_t atlasEpoch = 0;

    // True when the layout's texture coordinates no longer match the atlas.
    bool Stale(const GlyphAtlas& atlas) const;

private:
    friend void LayoutText(std::string_view, const TextStyle&, Vector2, float, Font&, GlyphAtlas&, TextLayout&);
    struct Line {
        int first, last;  // code points [first, last)
        float width;      // units, trailing spaces excluded
    };
    std::vector<char32_t> codePoints_;
    std::vector<uint32_t> glyphIds_;
    std::vector<float> advances_;  // pen advance of each code point, units
    std::vector<float> kerns_;     // kerning between each code point and the next, units
    std::vector<Line> lines_;
};

// Lays `utf8` out in a box of `boxSize` units (a width of 0 or less: no wrapping).
void LayoutText(std::string_view utf8, const TextStyle& style, Vector2 boxSize, float pixelsPerUnit, Font& font,
                GlyphAtlas& atlas, TextLayout& out);

// Decodes one code point from the front of `text` and removes it; U+FFFD for a bad sequence.
char32_t NextCodePoint(std::string_view& text);

}  // namespace shimmer
