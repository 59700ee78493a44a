// The engine's text service: the default font (read on first use from the
// engine's font path) and the glyph atlas every label shares.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/core/engine.h"
#include "platform/render/font.h"
#include "platform/render/glyph_atlas.h"
#include "platform/render/text_layout.h"

namespace shimmer {

class TextSystem final : public EngineSystem {
public:
    explicit TextSystem(std::filesystem::path fontPath);
    ~TextSystem() override;

    // The current engine's text service, or null when there is none.
    static TextSystem* Current();

    // The default font; null when it does not load (one error line, the first time).
    Font* defaultFont();
    const std::filesystem::path& fontPath() const { return fontPath_; }
    GlyphAtlas& atlas();

    // Lays `text` out with the default font; false (and an empty layout) without a font.
    bool Layout(std::string_view text, const TextStyle& style, Vector2 boxSize, float pixelsPerUnit, TextLayout& out);

private:
    std::filesystem::path fontPath_;
    std::unique_ptr<Font> font_;
    bool fontTried_ = false;
    std::unique_ptr<GlyphAtlas> atlas_;
};

}  // namespace shimmer
