// A font face read from a TrueType file through FreeType: metrics, glyph
// indices, advances and kerning at any pixel size, and glyph bitmaps for the
// glyph atlas. Sizes are em sizes in pixels (a label of size 32 has an em of
// 32 pixels on screen).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace shimmer {

// A glyph's coverage bitmap as rendered: rows from the top, `pitch` bytes apart.
// It points into the font's own buffer and is valid until the next RenderGlyph.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int pitch = 0;
    const uint8_t* pixels = nullptr;
    int left = 0;  // from the pen to the bitmap's left edge, pixels
    int top = 0;   // from the baseline up to the bitmap's top row, pixels
};

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Reads a font file (a regular file of at most 32 MB that FreeType reads as a
    // scalable face). Null with `error` set, naming the file, when it does not load.
    static std::unique_ptr<Font> Load(const std::filesystem::path& file, std::string& error);

    const std::string& familyName() const { return family_; }
    // Distinguishes fonts in the glyph atlas's keys.
    uint32_t serial() const { return serial_; }

    // Vertical metrics at an em size of `px` pixels: ascender (above the baseline,
    // positive), descender (below, negative) and the distance between baselines.
    float Ascender(float px) const { return ascender_ * px; }
    float Descender(float px) const { return descender_ * px; }
    float LineHeight(float px) const { return lineHeight_ * px; }

    // The glyph of a code point; 0 (the font's missing-glyph box) when it has none.
    uint32_t GlyphIndex(char32_t codePoint) const;
    // Pen advance of a glyph, in pixels at `px`, unhinted so that it scales evenly.
    float Advance(uint32_t glyph, float px) const;
    // Kerning between two glyphs in pixels at `px` (negative pulls them together).
    float Kerning(uint32_t left, uint32_t right, float px) const;
    bool hasKerning() const { return hasKerning_; }

    // Renders a glyph at a whole em size of `px` pixels into the font's buffer;
    // false when FreeType cannot render it.
    bool RenderGlyph(uint32_t glyph, int px, GlyphBitmap& out);

private:
    Font() = default;
    struct Library;

    std::shared_ptr<Library> library_;
    void* face_ = nullptr;  // FT_Face
    std::vector<uint8_t> data_;  // the file; FreeType reads from it for the face's life
    std::string family_;
    uint32_t serial_ = 0;
    float unitsPerEm_ = 1;
    // Metrics per pixel of em size.
    float ascender_ = 0, descender_ = 0, lineHeight_ = 0;
    bool hasKerning_ = false;
    int currentPx_ = 0;
};

// Where the default font is looked for: $SHIMMER_FONT, else DejaVu Sans from
// the system's font folder.
std::filesystem::path DefaultFontPath();

}  // namespace shimmer
