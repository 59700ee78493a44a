// Texture files (sprites, material textures): a picture loads with its rows from the
// bottom up, and hostile files are refused with one reason before anything is decoded.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/render/texture.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

// The start of a PNG file: its signature and a header chunk giving the size.
std::string PngHeader(uint32_t w, uint32_t h) {
    std::string out = "\x89PNG\r\n\x1a\n";
    auto be32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    be32(13);
    out += "IHDR";
    be32(w);
    be32(h);
    out += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
    be32(0);                                         // the checksum, which the header read does not check
    return out;
}

TEST(Texture, AWrittenPictureLoadsBackRowForRow) {
    test::TempDir dir;
    const auto file = dir.path() / "two_rows.png";
    // Rows from the bottom: blue, then red.
    const Image picture{2, 2, {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255}};
    std::string error;
    ASSERT_TRUE(WritePng(file, picture, error)) << error;
    const auto tex = Texture::LoadAsset(file, error);
    ASSERT_TRUE(tex) << error;
    EXPECT_EQ(tex->width(), 2);
    EXPECT_EQ(tex->height(), 2);
    EXPECT_EQ(tex->pixels(), picture.pixels);
}

TEST(Texture, HostileFilesAreRefusedBeforeDecoding) {
    test::TempDir dir;
    const auto file = dir.path() / "sprite.png";
    const struct {
        const char* name;
        std::function<void()> plant;
        const char* error;
    } cases[] = {
        // Other formats the image library knows, such as this 22-byte PGM, are never decoded.
        {"pgm", [&] { std::ofstream(file, std::ios::binary) << "P5 16384 16384 255\n\x01\x02\x03"; }, "not a PNG file"},
        // A small PNG claiming 16384x16384 would take a gigabyte to decode.
        {"huge png", [&] { std::ofstream(file, std::ios::binary) << PngHeader(16384, 16384); }, "at most 4096 x 4096"},
        // A chunk claiming more bytes than the file holds: the decoder would allocate its claim first.
        {"chunk past the end", [&] {
             std::ofstream(file, std::ios::binary) << PngHeader(32, 32) << std::string("\x74\x00\x00\x3b" "IDAT" "xyz", 11);
         }, "its IDAT chunk claims 1946157115 bytes, more than the file holds"},
        {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); }, "a symbolic link"},
        {"fifo", [&] { mkfifo(file.c_str(), 0644); }, "not a regular file"},
        {"too large", [&] {
             std::ofstream(file, std::ios::binary) << PngHeader(32, 32);
             std::filesystem::resize_file(file, 64u << 20);
         }, "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        c.plant();
        std::string error;
        EXPECT_FALSE(Texture::LoadAsset(file, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_NE(error.find("sprite.png"), std::string::npos) << "the error names the file: " << error;
    }
}

}  // namespace
}  // namespace shimmer
