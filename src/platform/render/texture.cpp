/*
 * Keeps pixels on the CPU with their first row at the bottom, and moves them to and from PNG
 * files, whose first row is the top, so both directions flip the rows. Loading runs its checks
 * from cheap to costly and decodes only after file size, signature, picture size and chunk lengths
 * have passed. Textures reach the device as a TextureView carrying the identity and revision that
 * tell it when to upload.
 */
#include "platform/render/texture.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <atomic>
#include <cstring>

#include "platform/core/file_io.h"

namespace shimmer {

namespace {
// Starts at 1 because id 0 in a TextureView means plain white.
std::atomic<uint64_t> g_nextRenderId{1};

// Texture files are small pictures; anything larger is refused before decoding.
constexpr std::uintmax_t kMaxTextureFileBytes = 16u << 20;
constexpr int kMaxTextureSide = 4096;
}  // namespace

// Relaxed order is enough: the ids need only differ, and no other data is passed between threads
// through the counter.
RenderId::RenderId() : value_(g_nextRenderId.fetch_add(1, std::memory_order_relaxed)) {}

// Sides below 1 become 1, so there is always a texel. RGBA8 starts as opaque white, Alpha8 as
// fully transparent.
Texture::Texture(int width, int height, TextureFormat format)
    : width_(width > 0 ? width : 1), height_(height > 0 ? height : 1), format_(format) {
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * static_cast<size_t>(bytesPerTexel()),
                   format == TextureFormat::RGBA8 ? 255 : 0);
}

// The view borrows the pixels: it must not outlive the texture or a resize of its pixel vector.
TextureView Texture::View() const {
    TextureView v;
    v.id = id_.value();
    v.revision = revision_;
    v.width = width_;
    v.height = height_;
    v.format = format_;
    v.pixels = pixels_.data();
    v.linear = linear;
    return v;
}

// Walks the chunks after the signature up to the end chunk: each must fit in what is left.
std::string PngChunkThatDoesNotFit(std::string_view png) {
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint64_t length = be32(at);
        const std::string type(png.substr(at + 4, 4));
        // The 12 bytes are a chunk's length, type and checksum around its data. The sum is taken
        // in 64 bits, so a claimed length near 4 GB cannot wrap round to a small one. At offset 8
        // of a 100-byte file, at most 80 bytes of data fit.
        if (length + 12 > png.size() - at)
            return "its " + type + " chunk claims " + std::to_string(length) + " bytes, more than the file holds";
        if (type == "IEND") break;
        at += 12 + length;
    }
    return {};
}

std::shared_ptr<Texture> Texture::LoadAsset(const std::filesystem::path& file, std::string& error) {
    const std::string shown = file.generic_string();
    std::string text, why;
    if (!ReadWholeFile(file, kMaxTextureFileBytes, text, why)) {
        error = shown + ": cannot be read (" + why + ")";
        return nullptr;
    }
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The decoder also reads other picture formats, so the signature is what limits assets to PNG.
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
        error = shown + ": not a PNG file";
        return nullptr;
    }
    int w = 0, h = 0, channels = 0;
    // The size from the header first, so a small file cannot ask for a huge picture.
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) || w <= 0 || h <= 0 ||
        w > kMaxTextureSide || h > kMaxTextureSide) {
        error = shown + ": not a PNG of at most " + std::to_string(kMaxTextureSide) + " x " +
                std::to_string(kMaxTextureSide) + " pixels";
        return nullptr;
    }
    if (const std::string chunk = PngChunkThatDoesNotFit(text); !chunk.empty()) {
        error = shown + ": not a readable PNG (" + chunk + ")";
        return nullptr;
    }
    // The final 4 asks for RGBA whatever the file holds, which the row size below relies on;
    // `channels` receives the file's own count.
    stbi_uc* img = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!img) {
        error = shown + ": not a readable PNG (" + stbi_failure_reason() + ")";
        return nullptr;
    }
    auto tex = std::make_shared<Texture>(w, h, TextureFormat::RGBA8);
    // Of three rows, file row 0 lands in row 2 and row 2 in row 0.
    const size_t row = static_cast<size_t>(w) * 4;
    // The file's first row is the top; ours is the bottom.
    for (int y = 0; y < h; ++y)
        std::memcpy(tex->pixels_.data() + static_cast<size_t>(h - 1 - y) * row, img + static_cast<size_t>(y) * row, row);
    stbi_image_free(img);
    return tex;
}

uint32_t Image::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    // In a picture 4 wide, texel (2, 1) starts at byte (1 * 4 + 2) * 4 = 24.
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool WritePng(const std::filesystem::path& file, const Image& image, std::string& error) {
    // The encoder trusts the sizes it is given, so a pixel count that does not match would make it
    // read out of bounds.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        error = file.string() + ": there is no picture to write";
        return false;
    }
    // Encoded in memory first, so a failed encoding leaves an existing file untouched.
    std::vector<uint8_t> png;
    // The encoder may deliver its output in several pieces, so each is appended. The lambda
    // captures nothing, as it must convert to a plain function pointer; the vector comes in
    // through `ctx`.
    auto append = [](void* ctx, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(ctx);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    const int stride = image.width * 4;
    // PNG rows run from the top: start at our last row and step backwards.
    const uint8_t* top = image.pixels.data() + static_cast<size_t>(image.height - 1) * static_cast<size_t>(stride);
    if (!stbi_write_png_to_func(append, &png, image.width, image.height, 4, top, -stride)) {
        error = file.string() + ": the picture could not be encoded";
        return false;
    }
    std::string why;
    if (ReplaceFile(file, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), why)) return true;
    error = "cannot write " + file.string() + " (" + why + ")";
    return false;
}

}  // namespace shimmer
