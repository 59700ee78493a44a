/*
 * Turns UTF-8 text into positioned glyph quads in passes over parallel arrays kept in the
 * TextLayout. Decoding fills one entry per code point with its glyph, advance and kerning; the
 * next pass cuts them into lines; the last walks a pen along each line and takes glyph rectangles
 * from the atlas. Those rectangles hold for one atlas epoch only, so LayoutText records it and
 * Stale compares it later to tell the caller to lay out again.
 */
#include "platform/render/text_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/render/font.h"
#include "platform/render/glyph_atlas.h"

namespace shimmer {

// The text must not be empty: its first byte is read unchecked. Each call removes at least one
// byte, so a loop that runs until the text is empty ends. The bytes E2 82 AC give 0x2, then 0x82,
// then 0x20AC.
char32_t NextCodePoint(std::string_view& text) {
    constexpr char32_t kReplacement = 0xFFFD;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(0);
    int length = 0;
    char32_t cp = 0, least = 0;
    if (b0 < 0x80) {
        text.remove_prefix(1);
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        // `least` is the smallest value that needs this many bytes: C0 80 decodes to 0, below
        // 0x80, and is refused as overlong.
        length = 2, cp = b0 & 0x1F, least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, least = 0x10000;
    } else {
        text.remove_prefix(1);  // a stray continuation byte or an invalid lead
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<size_t>(i) >= text.size() || (byte(static_cast<size_t>(i)) & 0xC0) != 0x80) {
            // The byte that broke the sequence stays in the text and is decoded by the next call,
            // so E2 41 gives U+FFFD and then 'A'.
            text.remove_prefix(static_cast<size_t>(i));  // cut short: drop what was read
            return kReplacement;
        }
        cp = (cp << 6) | (byte(static_cast<size_t>(i)) & 0x3F);
    }
    text.remove_prefix(static_cast<size_t>(length));
    // Overlong forms, surrogates and values past the last code point are not characters.
    if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return kReplacement;
    return cp;
}

bool TextLayout::Stale(const GlyphAtlas& atlas) const { return atlasEpoch != atlas.epoch(); }

void LayoutText(std::string_view utf8, const TextStyle& style, Vector2 boxSize, float pixelsPerUnit, Font& font,
                GlyphAtlas& atlas, TextLayout& out) {
    out.glyphs.clear();
    out.codePoints_.clear();
    out.glyphIds_.clear();
    out.advances_.clear();
    out.kerns_.clear();
    out.lines_.clear();
    out.min = out.max = Vector2(0.0f);
    out.lineCount = 0;
    // Set ahead of the early returns, so an empty layout is not taken for stale.
    out.atlasEpoch = atlas.epoch();
    const float ppu = pixelsPerUnit > 0 && std::isfinite(pixelsPerUnit) ? pixelsPerUnit : 1.0f;
    if (!(style.size > 0) || !std::isfinite(style.size)) return;
    // Glyphs are rendered at the whole pixel size nearest to what is seen.
    const int px = std::clamp(static_cast<int>(std::lround(style.size * ppu)), 1, 1024);
    // Metrics are asked for at `px` and scaled back, so widths match the glyphs drawn rather than
    // the exact style size: size 10 at 1.25 pixels per unit rounds to 13 px, which is 10.4 units.
    const float toUnits = 1.0f / ppu;
    const float fpx = static_cast<float>(px);

    // ---- code points, glyphs, advances ----
    while (!utf8.empty()) {
        const char32_t cp = NextCodePoint(utf8);
        // Dropped, so that "\r\n" makes one line break.
        if (cp == '\r') continue;
        out.codePoints_.push_back(cp);
        const uint32_t g = cp == '\n' || cp == '\t' ? 0 : font.GlyphIndex(cp);
        out.glyphIds_.push_back(g);
        // A tab is a fixed four spaces wide, not a jump to a tab stop.
        const float adv = cp == '\n' ? 0.0f : cp == '\t' ? 4 * font.Advance(font.GlyphIndex(' '), fpx) : font.Advance(g, fpx);
        out.advances_.push_back(adv * toUnits);
    }
    const int n = static_cast<int>(out.codePoints_.size());
    out.kerns_.assign(static_cast<size_t>(n), 0.0f);
    // The last code point has no successor and keeps a kerning of 0.
    for (int i = 0; i + 1 < n; ++i)
        out.kerns_[static_cast<size_t>(i)] =
            font.Kerning(out.glyphIds_[static_cast<size_t>(i)], out.glyphIds_[static_cast<size_t>(i) + 1], fpx) * toUnits;

    const auto isSpace = [&](int i) {
        const char32_t c = out.codePoints_[static_cast<size_t>(i)];
        return c == ' ' || c == '\t';
    };
    // Width of code points [first, last) without the spaces at the end.
    const auto width = [&](int first, int last) {
        while (last > first && isSpace(last - 1)) --last;
        float w = 0;
        for (int i = first; i < last; ++i) {
            w += out.advances_[static_cast<size_t>(i)];
            if (i + 1 < last) w += out.kerns_[static_cast<size_t>(i)];
        }
        return w;
    };
    const auto pushLine = [&](int first, int last) { out.lines_.push_back({first, last, width(first, last)}); };

    // ---- lines ----
    const bool wrap = style.wrap && boxSize.x > 0;
    // The slack keeps rounding in the sums from wrapping a line that just fits.
    const float limit = boxSize.x + 1e-3f;
    // `breakAt` is the index after the latest space on the current line, or -1 without one. `x` is
    // the pen position before code point i, kerning included.
    int lineStart = 0, breakAt = -1;
    float x = 0;
    for (int i = 0; i < n; ++i) {
        const char32_t c = out.codePoints_[static_cast<size_t>(i)];
        if (c == '\n') {
            pushLine(lineStart, i);
            lineStart = i + 1;
            breakAt = -1;
            x = 0;
            continue;
        }
        const float adv = out.advances_[static_cast<size_t>(i)];
        // Spaces never cause a break and may hang over the edge. Requiring i > lineStart gives
        // each line at least one code point, however narrow the box. With advances of 1 and a box
        // of 5, "aaa bbb" overflows at the second b: the first line becomes [0, 4) with width 3,
        // and the next starts at the first b.
        if (wrap && !isSpace(i) && i > lineStart && x + adv > limit) {
            if (breakAt > lineStart) {
                pushLine(lineStart, breakAt);
                lineStart = breakAt;
            } else {
                pushLine(lineStart, i);  // one word wider than the box: break between letters
                lineStart = i;
            }
            breakAt = -1;
            x = 0;
            // The letters of the word moved down were already passed, so their widths are summed
            // again for the new line.
            for (int k = lineStart; k < i; ++k)
                x += out.advances_[static_cast<size_t>(k)] + out.kerns_[static_cast<size_t>(k)];
        }
        if (isSpace(i)) breakAt = i + 1;
        x += adv + (i + 1 < n ? out.kerns_[static_cast<size_t>(i)] : 0.0f);
    }
    // Text ending in '\n' arrives with lineStart equal to n and gets an empty last line, so "a\n"
    // counts two.
    if (n > 0) pushLine(lineStart, n);
    out.lineCount = static_cast<int>(out.lines_.size());
    if (out.lineCount == 0) return;

    // ---- glyph quads ----
    const float ascender = font.Ascender(fpx) * toUnits;
    const float descender = font.Descender(fpx) * toUnits;
    const float lineHeight = font.LineHeight(fpx) * toUnits * style.lineSpacing;
    // The descender is negative below the baseline, hence subtracted. Ascender 24, descender -8,
    // line height 40 and three lines give 112; in the middle of a box 200 high, top is 156 and 44
    // units stay free above and below.
    const float blockHeight = ascender - descender + lineHeight * static_cast<float>(out.lineCount - 1);
    float top = boxSize.y;
    if (style.vertical == VerticalAlign::Middle) top = (boxSize.y + blockHeight) * 0.5f;
    else if (style.vertical == VerticalAlign::Bottom) top = blockHeight;

    // A glyph that fills the atlas clears it, which spoils the glyphs placed before it: start over, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Only the quads are redone: the lines come from font metrics, which the atlas does not
        // affect.
        out.glyphs.clear();
        const uint64_t epoch = atlas.epoch();
        float minX = 1e30f, maxX = -1e30f;
        for (int l = 0; l < out.lineCount; ++l) {
            const TextLayout::Line& line = out.lines_[static_cast<size_t>(l)];
            float pen = 0;
            // A line wider than the box gets a negative start and hangs out evenly: width 120 in a
            // box of 100 starts at -10.
            if (style.horizontal == HorizontalAlign::Center) pen = (boxSize.x - line.width) * 0.5f;
            else if (style.horizontal == HorizontalAlign::Right) pen = boxSize.x - line.width;
            minX = std::min(minX, pen);
            maxX = std::max(maxX, pen + line.width);
            const float baseline = top - ascender - lineHeight * static_cast<float>(l);
            for (int i = line.first; i < line.last; ++i) {
                const size_t k = static_cast<size_t>(i);
                if (!isSpace(i)) {
                    // A glyph without a picture yields no quad, but the pen still advances past
                    // it.
                    if (const AtlasGlyph* g = atlas.Find(font, out.glyphIds_[k], px); g && g->width > 0) {
                        GlyphQuad q;
                        q.min = Vector2(pen + static_cast<float>(g->left) * toUnits,
                                        baseline + static_cast<float>(g->bottom) * toUnits);
                        q.max = q.min + Vector2(static_cast<float>(g->width), static_cast<float>(g->height)) * toUnits;
                        q.uvMin = g->uvMin;
                        q.uvMax = g->uvMax;
                        out.glyphs.push_back(q);
                    }
                }
                pen += out.advances_[k] + (i + 1 < line.last ? out.kerns_[k] : 0.0f);
            }
        }
        out.min = Vector2(minX, top - blockHeight);
        out.max = Vector2(maxX, top);
        out.atlasEpoch = atlas.epoch();
        if (atlas.epoch() == epoch) break;
    }
}

}  // namespace shimmer
