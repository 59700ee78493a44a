// The files the game writes besides its save: screenshots, scene dumps and an
// edit run's scene write-back go to a temporary file beside the target and are
// renamed over it, so neither a link planted at the temporary name nor a
// crash's leftover there is written through.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/core/scene_file.h"
#include "platform/core/scene_state.h"
#include "platform/render/texture.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileWriters : public test::EngineTest {};

TEST_F(FileWriters, NeverWriteThroughWhatSitsAtTheTemporaryName) {
    engine().CreateNode("Marker");
    const Image image{2, 2, std::vector<uint8_t>(16, 200)};
    const struct {
        const char* name;
        std::function<bool(const std::filesystem::path&, std::string&)> write;
        const char* starts;  // what the written file begins with
    } writers[] = {
        {"screenshot", [&](const std::filesystem::path& f, std::string& e) { return WritePng(f, image, e); },
         "\x89PNG"},
        {"scene dump",
         [&](const std::filesystem::path& f, std::string& e) {
             return WriteSceneState(engine().activeScene(), &engine().assets(), f, e);
         },
         "{"},
        {"scene write-back",
         [&](const std::filesystem::path& f, std::string& e) {
             return SaveSceneFile(engine().activeScene(), &engine().assets(), f, e);
         },
         "{"},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        test::TempDir dir, outside;
        outside.Write("victim.txt", "keep me");
        const auto file = dir.path() / "out";
        const std::filesystem::path tmp = file.string() + ".tmp";
        std::string error;

        std::filesystem::create_symlink(outside.path() / "victim.txt", tmp);
        ASSERT_TRUE(w.write(file, error)) << error;
        EXPECT_EQ(ReadText(outside.path() / "victim.txt"), "keep me");
        EXPECT_EQ(ReadText(file).rfind(w.starts, 0), 0u);
        EXPECT_FALSE(std::filesystem::is_symlink(file));

        dir.Write("out.tmp", "half of an earlier file");
        ASSERT_TRUE(w.write(file, error)) << error;
        EXPECT_EQ(ReadText(file).rfind(w.starts, 0), 0u);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp)));

        // A folder that is not there: an error naming the file, nothing left behind.
        EXPECT_FALSE(w.write(dir.path() / "none" / "out", error));
        EXPECT_NE(error.find((dir.path() / "none" / "out").string()), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace shimmer
