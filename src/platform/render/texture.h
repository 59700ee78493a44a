// Textures as the renderer sees them: pixels on the CPU, an identity and a
// revision. The render device keeps its own copy of each texture it is shown
// and uploads it again only when the revision has moved on, so a paintable
// that changes every frame costs one upload per frame and a still one none.
//
// Rows run from the bottom (v = 0) up, as paint textures and GL keep them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace shimmer {

// An identity for an object the render device keeps a copy of (a mesh, a
// texture): unique in the process. A copy of the object is a new object and
// gets a new identity, so its device copy is never mistaken for the original's.
class RenderId {
public:
    RenderId();
    RenderId(const RenderId&) : RenderId() {}
    RenderId& operator=(const RenderId&) { return *this; }
    uint64_t value() const { return value_; }

private:
    uint64_t value_;
};

enum class TextureFormat : uint8_t {
    RGBA8,   // four bytes a texel
    Alpha8,  // one byte a texel, read as white with that alpha (glyph atlases)
};

// What the device needs to show a texture; id 0 means plain white.
struct TextureView {
    uint64_t id = 0;
    uint64_t revision = 0;
    int width = 0;
    int height = 0;
    TextureFormat format = TextureFormat::RGBA8;
    const uint8_t* pixels = nullptr;
    bool linear = true;  // filtered; false: nearest texel
    explicit operator bool() const { return id != 0 && pixels; }
};

class Texture {
public:
    Texture(int width, int height, TextureFormat format);

    int width() const { return width_; }
    int height() const { return height_; }
    TextureFormat format() const { return format_; }
    int bytesPerTexel() const { return format_ == TextureFormat::RGBA8 ? 4 : 1; }
    std::vector<uint8_t>& pixels() { return pixels_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    // Call after changing pixels(), so the device uploads them again.
    void MarkChanged() { ++revision_; }
    uint64_t revision() const { return revision_; }
    bool linear = true;

    TextureView View() const;

    // Reads a PNG file (an asset). Null with `error` set when it is not a readable PNG.
    static std::shared_ptr<Texture> LoadAsset(const std::filesystem::path& file, std::string& error);

private:
    int width_, height_;
    TextureFormat format_;
    std::vector<uint8_t> pixels_;
    uint64_t revision_ = 1;
    RenderId id_;
};

// Empty when every chunk of the PNG file `png` (its signature first) fits in the file, else
// what does not. The image decoder sizes its buffer from a chunk's claimed length before it
// reads the chunk, so a 100-byte file claiming a 2 GB chunk would take 2 GB: check first.
std::string PngChunkThatDoesNotFit(std::string_view png);

// An RGBA8 picture read back from the screen, rows from the bottom up.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    // The texel at (x, y) from the bottom left as 0xRRGGBBAA; 0 outside.
    uint32_t At(int x, int y) const;
};

// Writes an image as a PNG file, whole or not at all (a temporary file renamed
// into place); false with `error` set on failure.
bool WritePng(const std::filesystem::path& file, const Image& image, std::string& error);

}  // namespace shimmer
