// The shipped scenes and templates are in the form the edit run writes: each one,
// loaded and written back unchanged, gives its own bytes again, so a designer's diff
// after an edit run shows only what the tools changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/asset_store.h"
#include "platform/core/engine.h"
#include "platform/core/scene_file.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

class ShippedAssets : public test::EngineTest {
protected:
    ShippedAssets() : EngineTest(1.0 / 60.0, DevicePlatform::Editor, RunMode::Edit) {}

    static std::string Bytes(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // The asset paths of the JSON files under `folder` of the shipped assets.
    static std::vector<std::string> Files(const std::string& folder) {
        const std::filesystem::path root(SHIMMER_SOURCE_ASSETS);
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root / folder))
            if (e.is_regular_file() && e.path().extension() == ".json")
                out.push_back(e.path().lexically_relative(root).generic_string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ShippedAssets, EverySceneAndTemplateWritesBackByteForByte) {
    const std::filesystem::path root(SHIMMER_SOURCE_ASSETS);
    const std::vector<std::string> scenes = Files("scenes");
    ASSERT_FALSE(scenes.empty());
    for (const std::string& rel : scenes) {
        SCOPED_TRACE(rel);
        const std::string name = std::filesystem::path(rel).stem().string();
        ASSERT_EQ(SceneFilePath(name), rel) << "a scene lives directly under scenes/";
        ASSERT_TRUE(engine().LoadSceneNow(name));
        EXPECT_EQ(SceneFileText(engine().activeScene(), &engine().assets()), Bytes(root / rel));
    }
    const std::vector<std::string> templates = Files("templates");
    ASSERT_FALSE(templates.empty());
    for (const std::string& rel : templates) {
        SCOPED_TRACE(rel);
        EXPECT_EQ(TemplateFileText(engine().assets().Template(rel), &engine().assets()), Bytes(root / rel));
    }
}

}  // namespace
}  // namespace shimmer
