// Asset paths in a hostile assets folder: links are followed only while they
// stay inside it, and nothing but a regular file is read; each refusal is one
// clear error, at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/audio/audio.h"
#include "platform/core/asset_store.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Sets up an assets folder in which links, a FIFO and a directory stand beside one plain scene
// file, then asks for each by name and checks that either the scene comes up or one error states
// the reason. The fixture lays out the files and remakes the engine on that folder; the tests go
// in through LoadSceneNow, Resolve and LoadShared. Both real scene files hold this text, so
// finding the node "Only" shows that a link was followed through to a scene.
constexpr const char* kScene = R"({"format": "shimmer/1", "name": "S", "nodes": [{"name": "Only"}]})";

class AssetStoreTest : public test::EngineTest {
protected:
    AssetStoreTest() {
        assets.Write("scenes/Plain.json", kScene);
        outside.Write("Elsewhere.json", kScene);
        const auto scenes = assets.path() / "scenes";
        std::filesystem::create_symlink(scenes / "Plain.json", scenes / "Inside.json");
        // A relative link is resolved from the folder it lies in, so this climbs out of scenes and
        // comes back without leaving the assets folder.
        std::filesystem::create_symlink("../scenes/Plain.json", scenes / "Relative.json");
        // Reading this device never reaches an end, so the link has to be refused before its
        // content is read.
        std::filesystem::create_symlink("/dev/zero", scenes / "Zero.json");
        std::filesystem::create_symlink(outside.path() / "Elsewhere.json", scenes / "Outside.json");
        std::filesystem::create_symlink(outside.path(), assets.path() / "linked");
        // Gone.json is never created, which leaves this link without a target.
        std::filesystem::create_symlink(scenes / "Gone.json", scenes / "Dangling.json");
        // Opening a FIFO for reading normally blocks until a writer appears, so a plain attempt to
        // read it would hang the test.
        mkfifo((scenes / "Fifo.json").c_str(), 0644);
        std::filesystem::create_directories(scenes / "Folder.json");
        EngineDesc desc;
        desc.assetsDir = assets.path();
        Remake(desc);
    }
    test::TempDir assets, outside;
};

TEST_F(AssetStoreTest, ScenesLoadOnlyFromRegularFilesInsideTheFolder) {
    const struct {
        // A std::string with an explicit length, because one name holds a NUL: 5 letters, the NUL
        // and 4 letters make 10. Built from the literal alone it would end at "Plain" and load.
        std::string name;
        const char* error;  // null: it loads
    } cases[] = {
        {"Plain", nullptr},
        {"Inside", nullptr},
        {"Relative", nullptr},
        {"Zero", "a link that leads outside the assets folder (to /dev/zero)"},
        {"Outside", "a link that leads outside the assets folder"},
        {"../linked/Elsewhere", "may not leave the assets folder"},
        {"Dangling", "a link that leads nowhere"},
        {"Fifo", "not a regular file"},
        {"Folder", "a folder, not a file"},
        {std::string("Plain\0Zero", 10), "a path may not hold a NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        const bool loaded = engine().LoadSceneNow(c.name);
        if (!c.error) {
            EXPECT_TRUE(loaded);
            EXPECT_TRUE(engine().activeScene().Find("Only"));
            EXPECT_EQ(log.Count(LogLevel::Error), 0);
            continue;
        }
        EXPECT_FALSE(loaded);
        ASSERT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.error)) << log.lines().back().text;
    }
}

TEST_F(AssetStoreTest, ALinkedFolderOutsideIsRefusedForEveryKindOfAsset) {
    std::string error;
    // Resolve reports the refusal by throwing, while LoadShared below returns null and fills in
    // the error text.
    EXPECT_THROW(engine().assets().Resolve("linked/Elsewhere.json"), LoadError);
    const auto clip = engine().assets().LoadShared(
        "linked/Elsewhere.json", typeid(AudioClip),
        [](const std::filesystem::path& p, std::string& e) -> std::shared_ptr<void> { return AudioClip::LoadAsset(p, e); },
        error);
    EXPECT_FALSE(clip);
    EXPECT_NE(error.find("leads outside the assets folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace shimmer
