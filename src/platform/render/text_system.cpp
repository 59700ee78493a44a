/*
 * Serves one lazily loaded font and one shared atlas to those who lay out text. Layout fetches
 * both and hands them to LayoutText; when the font fails to load, it gives an empty layout
 * instead.
 */
#include "platform/render/text_system.h"

#include <string>

#include "platform/services/log.h"

namespace shimmer {

TextSystem::TextSystem(std::filesystem::path fontPath)
    : fontPath_(fontPath.empty() ? DefaultFontPath() : std::move(fontPath)) {}

TextSystem::~TextSystem() = default;

TextSystem* TextSystem::Current() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->GetSystem<TextSystem>() : nullptr;
}

Font* TextSystem::defaultFont() {
    if (!fontTried_) {
        // Set before loading, so a failed load is neither repeated nor logged again on later
        // calls.
        fontTried_ = true;
        std::string error;
        font_ = Font::Load(fontPath_, error);
        if (!font_) Log::Error(error + "; texts are not shown");
    }
    return font_.get();
}

GlyphAtlas& TextSystem::atlas() {
    if (!atlas_) atlas_ = std::make_unique<GlyphAtlas>(1024);
    return *atlas_;
}

bool TextSystem::Layout(std::string_view text, const TextStyle& style, Vector2 boxSize, float pixelsPerUnit,
                        TextLayout& out) {
    Font* font = defaultFont();
    if (!font) {
        // A fresh layout replaces the old one, so no glyphs of an earlier text linger.
        out = TextLayout();
        return false;
    }
    LayoutText(text, style, boxSize, pixelsPerUnit, *font, atlas(), out);
    return true;
}

}  // namespace shimmer
