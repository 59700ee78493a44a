// Data assets: records in files of their own, named by path from scene files
// and shared by every component that names them.
#include <gtest/gtest.h>

#include "platform/core/component.h"
#include "platform/core/data_asset.h"
#include "platform/core/scene_file.h"
#include "support/engine_fixture.h"
#include "toolkit/camera_shake_so.h"

namespace shimmer {
namespace {

// Loads scenes whose components name a data record by path, and checks the values that arrive,
// that one object is shared, and the errors for bad records. ShakeHolder exists to carry such a
// reference: its Fields pairs the JSON key with the member. The fixture registers it before any
// scene naming the type is read and points the engine at a temporary folder, where the tests write
// their files before loading them.
class ShakeHolder : public Component {
public:
    static constexpr const char* kTypeName = "ShakeHolder";
    Asset<CameraShakeSO> _Shake;
    template <class V>
    static void Fields(V& v) {
        v("_Shake", &ShakeHolder::_Shake);
    }
};

class DataAssetTest : public test::EngineTest {
protected:
    DataAssetTest() {
        RegisterComponent<ShakeHolder>();
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        Remake(desc);
    }
    // Two nodes with the same asset path, which is what makes sharing visible. The path goes into
    // the JSON without escaping, so it must not hold quotes or backslashes.
    static std::string Scene(const std::string& path) {
        return R"({"format": "shimmer/1", "nodes": [
            {"name": "A", "components": [{"type": "ShakeHolder", "_Shake": ")" + path + R"("}]},
            {"name": "B", "components": [{"type": "ShakeHolder", "_Shake": ")" + path + R"("}]}]})";
    }
    test::TempDir assets_;
};

TEST_F(DataAssetTest, LoadsOnceAndIsShared) {
    assets_.Write("data/hit.json", R"({"format": "shimmer/1", "type": "CameraShakeSO",
                                      "fields": {"shakeDuration": 0.5, "decreaseFactor": 2}})");
    assets_.Write("scenes/Shake.json", Scene("data/hit.json"));
    ASSERT_TRUE(engine().LoadSceneNow("Shake"));
    auto* a = engine().activeScene().Find("A")->GetComponent<ShakeHolder>();
    auto* b = engine().activeScene().Find("B")->GetComponent<ShakeHolder>();
    ASSERT_TRUE(a->_Shake);
    EXPECT_EQ(a->_Shake->shakeDuration, 0.5f);
    EXPECT_EQ(a->_Shake->shakeAmount, 0.7f) << "a field left out keeps its default";
    EXPECT_EQ(a->_Shake->decreaseFactor, 2);
    // Compares addresses, not values: two separate loads of the same file would have equal fields
    // and still fail here.
    EXPECT_EQ(a->_Shake.Get(), b->_Shake.Get()) << "one asset for both";
    // Saving has to turn the loaded object back into its path; writing the record's values into
    // the scene would lose the sharing.
    const std::string text = SceneFileText(engine().activeScene(), &engine().assets());
    EXPECT_NE(text.find("\"_Shake\": \"data/hit.json\""), std::string::npos) << text;
}

TEST_F(DataAssetTest, RefusesBadFilesWithOneLine) {
    struct Case {
        // Each file breaks one thing, and the message is a fragment of the expected error, such as
        // the place in the record or the offending key.
        const char* file;
        const char* message;
    } cases[] = {
        {R"({"format": "shimmer/1", "type": "CameraShakeSO", "fields": {"shakeAmount": "lots"}})", "/fields/shakeAmount"},
        {R"({"format": "shimmer/1", "type": "CameraShakeSO", "fields": {"shake": 1}})", "unknown field \"shake\""},
        {R"({"format": "shimmer/1", "type": "FogSettings", "fields": {}})", "expected \"CameraShakeSO\""},
        {R"({"type": "CameraShakeSO"})", "/format"},
        {R"({"format": "shimmer/1", "type": "CameraShakeSO", "extra": 1})", "unknown key"},
        {R"([1, 2])", "expected an object"},
        {R"({"format": "shimmer/1", )", "line"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new path for each case, so that no case can be answered by an asset already loaded for
        // another.
        const std::string path = "data/bad" + std::to_string(n++) + ".json";
        assets_.Write(path, c.file);
        std::string error;
        // The scene text is passed in directly and no scenes/S.json is written, so the fault can
        // come only from the data file it names.
        EXPECT_FALSE(TextLoads(Scene(path), "scenes/S.json", engine().assets(), false, error)) << c.file;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << "names the asset: " << error;
    }
    std::string error;
    // A file that does not exist is reported in the same way, with its path in the error.
    EXPECT_FALSE(TextLoads(Scene("data/none.json"), "scenes/S.json", engine().assets(), false, error));
    EXPECT_NE(error.find("data/none.json"), std::string::npos) << error;
}

}  // namespace
}  // namespace shimmer
