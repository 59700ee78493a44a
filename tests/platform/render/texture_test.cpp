// Texture files (sprites, material textures): a picture loads with its rows from the
// bottom up, and hostile files are refused with one reason before anything is decoded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/render/texture.h"
#include "support/hostile_png.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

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
    const std::map<test::HostilePng, const char*> says = {
        {test::HostilePng::OtherFormat, "not a PNG file"},
        {test::HostilePng::HugePicture, "at most 4096 x 4096"},
        {test::HostilePng::ChunkPastTheEnd, test::kChunkPastTheEndMessage},
        {test::HostilePng::LinkToDevZero, "a symbolic link"},
        {test::HostilePng::Fifo, "not a regular file"},
        {test::HostilePng::TooLarge, "too large"},
    };
    for (const test::HostilePngFile& c : test::HostilePngFiles(32)) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        c.plant(file);
        std::string error;
        EXPECT_FALSE(Texture::LoadAsset(file, error));
        EXPECT_NE(error.find(says.at(c.kind)), std::string::npos) << error;
        EXPECT_NE(error.find("sprite.png"), std::string::npos) << "the error names the file: " << error;
    }
}

}  // namespace
}  // namespace shimmer
