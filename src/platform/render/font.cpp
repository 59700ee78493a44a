/*
 * Loads a scalable font through FreeType and answers for its glyph indices, advances, kerning and
 * grey bitmaps. Load reads the whole file into memory, opens a face on those bytes and turns the
 * line metrics into fractions of an em, so that callers scale them by a pixel size. Advance and
 * Kerning work from unscaled font units and leave the face's size alone, while RenderGlyph sets
 * that size and draws into the face's own glyph slot.
 */
#include "platform/render/font.h"

#include "platform/core/file_io.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <atomic>
#include <cstdlib>
#include <system_error>

namespace shimmer {

namespace {
constexpr std::uintmax_t kMaxFontFileBytes = 32u << 20;
std::atomic<uint32_t> g_fontSerial{1};

FT_Face Face(void* f) { return static_cast<FT_Face>(f); }
}  // namespace

// One FreeType library shared by every font; it goes with the last of them.
struct Font::Library {
    FT_Library lib = nullptr;
    Library() {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    ~Library() {
        if (lib) FT_Done_FreeType(lib);
    }
    static std::shared_ptr<Library> Get() {
        // A weak pointer lets the library go with its last font. If FreeType failed to start, the
        // holder expires on return and the next call tries again.
        static std::weak_ptr<Library> shared;
        std::shared_ptr<Library> l = shared.lock();
        if (!l) {
            l = std::make_shared<Library>();
            shared = l;
        }
        return l->lib ? l : nullptr;
    }
};

std::filesystem::path DefaultFontPath() {
    // An empty variable counts as unset.
    if (const char* env = std::getenv("SHIMMER_FONT"); env && *env) return env;
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

Font::~Font() {
    // Runs before the members are released: the face has to go while its library and the bytes it
    // reads still exist.
    if (face_) FT_Done_Face(Face(face_));
}

std::unique_ptr<Font> Font::Load(const std::filesystem::path& file, std::string& error) {
    const std::string shown = file.string();
    // Checked and read through one descriptor, so a file swapped for a fifo or a larger
    // file between a check and the read can neither hang the game nor outgrow the cap.
    std::string bytes, why;
    if (!ReadWholeFile(file, kMaxFontFileBytes, bytes, why, Links::Follow)) {
        error = why.find("too large") != std::string::npos
                    ? "font " + shown + ": larger than a font may be (32 MB)"
                    : "font " + shown + ": not a readable file (" + why +
                          "; install fonts-dejavu-core, or set SHIMMER_FONT)";
        return nullptr;
    }
    if (bytes.empty()) {
        error = "font " + shown + ": an empty file";
        return nullptr;
    }
    const size_t size = bytes.size();
    std::unique_ptr<Font> font(new Font());
    // FreeType does not copy a memory font, so the bytes must stay with the font as long as the
    // face is open.
    font->data_.assign(bytes.begin(), bytes.end());
    font->library_ = Library::Get();
    if (!font->library_) {
        error = "font " + shown + ": FreeType does not start";
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(font->library_->lib, font->data_.data(), static_cast<FT_Long>(size), 0, &face) != 0) {
        error = "font " + shown + ": not a font file FreeType can read";
        return nullptr;
    }
    // Stored before the next check, so that the destructor closes the face if that check returns
    // early.
    font->face_ = face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        error = "font " + shown + ": not a scalable font";
        return nullptr;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    font->family_ = face->family_name ? face->family_name : "";
    font->serial_ = g_fontSerial.fetch_add(1);
    font->unitsPerEm_ = static_cast<float>(face->units_per_EM);
    font->ascender_ = static_cast<float>(face->ascender) / font->unitsPerEm_;
    font->descender_ = static_cast<float>(face->descender) / font->unitsPerEm_;
    font->lineHeight_ = static_cast<float>(face->height) / font->unitsPerEm_;
    // The descender is normally negative, so subtracting it adds the part below the baseline: 0.8
    // - (-0.2) = 1.0.
    if (font->lineHeight_ <= 0) font->lineHeight_ = font->ascender_ - font->descender_;
    font->hasKerning_ = FT_HAS_KERNING(face);
    return font;
}

uint32_t Font::GlyphIndex(char32_t codePoint) const {
    // FreeType gives 0 for a character the font lacks.
    return FT_Get_Char_Index(Face(face_), static_cast<FT_ULong>(codePoint));
}

float Font::Advance(uint32_t glyph, float px) const {
    FT_Fixed adv = 0;
    // Font units straight from the metrics table: no outline is loaded.
    if (FT_Get_Advance(Face(face_), glyph, FT_LOAD_NO_SCALE, &adv) != 0) return 0;
    // An advance of 1024 units at 2048 per em is half an em, or 16 at 32 px.
    return static_cast<float>(adv) / unitsPerEm_ * px;
}

float Font::Kerning(uint32_t left, uint32_t right, float px) const {
    // Glyph 0 stands for a missing character, so pairs with it get no kerning.
    if (!hasKerning_ || left == 0 || right == 0) return 0;
    FT_Vector k{0, 0};
    if (FT_Get_Kerning(Face(face_), left, right, FT_KERNING_UNSCALED, &k) != 0) return 0;
    return static_cast<float>(k.x) / unitsPerEm_ * px;
}

bool Font::RenderGlyph(uint32_t glyph, int px, GlyphBitmap& out) {
    FT_Face face = Face(face_);
    if (px <= 0) return false;
    if (px != currentPx_) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) != 0) return false;
        // Remembered only after FreeType accepted the size, which spares setting it again for each
        // glyph.
        currentPx_ = px;
    }
    // Light hinting keeps the stems crisp vertically and the advances as designed.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return false;
    const FT_Bitmap& bm = face->glyph->bitmap;
    // A glyph without pixels, such as a space, passes with width 0 whatever its pixel mode.
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.width > 0) return false;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.pitch = bm.pitch;
    // Points into the face's glyph slot, not to a copy: the pixels hold only until the next glyph
    // is rendered or the font is destroyed. Rows are `pitch` bytes apart, which may differ from
    // the width.
    out.pixels = bm.buffer;
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    return true;
}

}  // namespace shimmer
