#include "platform/render/texture.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <system_error>

namespace shimmer {

namespace {
std::atomic<uint64_t> g_nextRenderId{1};

// Texture files are small pictures; anything larger is refused before decoding.
constexpr std::uintmax_t kMaxTextureFileBytes = 16u << 20;
constexpr int kMaxTextureSide = 4096;
}  // namespace

RenderId::RenderId() : value_(g_nextRenderId.fetch_add(1, std::memory_order_relaxed)) {}

Texture::Texture(int width, int height, TextureFormat format)
    : width_(width > 0 ? width : 1), height_(height > 0 ? height : 1), format_(format) {
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * static_cast<size_t>(bytesPerTexel()),
                   format == TextureFormat::RGBA8 ? 255 : 0);
}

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

std::shared_ptr<Texture> Texture::LoadAsset(const std::filesystem::path& file, std::string& error) {
    const std::string shown = file.generic_string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = shown + ": not a readable file";
        return nullptr;
    }
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxTextureFileBytes) {
        error = shown + ": larger than a texture may be (16 MB)";
        return nullptr;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = shown + ": cannot read the file";
        return nullptr;
    }
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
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
    stbi_uc* img = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!img) {
        error = shown + ": not a readable PNG (" + stbi_failure_reason() + ")";
        return nullptr;
    }
    auto tex = std::make_shared<Texture>(w, h, TextureFormat::RGBA8);
    const size_t row = static_cast<size_t>(w) * 4;
    // The file's first row is the top; ours is the bottom.
    for (int y = 0; y < h; ++y)
        std::memcpy(tex->pixels_.data() + static_cast<size_t>(h - 1 - y) * row, img + static_cast<size_t>(y) * row, row);
    stbi_image_free(img);
    return tex;
}

uint32_t Image::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool WritePng(const std::filesystem::path& file, const Image& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        error = file.string() + ": there is no picture to write";
        return false;
    }
    std::vector<uint8_t> png;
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
    const std::filesystem::path tmp = file.string() + ".tmp";
    std::error_code ec;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        out.close();
        if (!out) {
            error = "cannot write " + file.string();
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        error = "cannot write " + file.string() + " (" + ec.message() + ")";
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace shimmer
