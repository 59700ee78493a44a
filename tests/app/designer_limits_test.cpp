// Designer counts of the registered component types: a file asking for more than a
// count's bound is refused at load with one line naming the field, the value and the
// range, before anything is built from it; a value at the bound loads.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/asset_store.h"
#include "platform/core/engine.h"
#include "platform/core/pool.h"
#include "platform/core/scene_file.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Gives each test an engine reading from its own temporary assets folder, so the scenes and
// templates are written by the tests themselves. LoadWith wraps one component's JSON in a scene
// and returns whether it loaded; the inherited log shows why it did not.
class DesignerLimits : public test::EngineTest {
protected:
    DesignerLimits() {
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        Remake(desc);
        assets_.Write("templates/dot.json", R"({"format": "shimmer/1", "nodes": [{"name": "Dot"}]})");
        // Two nodes per copy, so that the pool test can tell a limit on nodes from a limit on
        // copies.
        assets_.Write("templates/pair.json",
                      R"({"format": "shimmer/1", "nodes": [{"name": "Pair", "children": [{"name": "a"}]}]})");
    }
    // Loads a scene of one node (inactive, so nothing runs) holding `component`.
    // Each under a name of its own, as the assets folder keeps a file once read.
    bool LoadWith(const std::string& component) {
        const std::string name = "Limits" + std::to_string(++scenes_);
        // The component text is spliced in unchanged, so it must be one complete JSON object.
        assets_.Write("scenes/" + name + ".json", R"({"format": "shimmer/1", "nodes": [{"name": "N", "active": false,
            "components": [)" + component + "]}]}");
        return engine().LoadSceneNow(name);
    }
    // Builds a JSON array repeating `element`, which must itself be JSON text: Copies(3, "null")
    // gives [null, null, null], and a count of 0 gives [].
    static std::string Copies(int n, const std::string& element) {
        std::string list;
        for (int i = 0; i < n; ++i) list += (i ? ", " : "") + element;
        return "[" + list + "]";
    }

    test::TempDir assets_;
    int scenes_ = 0;
};

TEST_F(DesignerLimits, ACountPastItsBoundIsRefusedNamingFieldValueAndRange) {
    struct Case {
        const char* what;
        std::string component;
        const char* expected;
    };
    // Many values sit just outside the range, such as 1025 for 1024 or -1 for 0, to pin the exact
    // bound; others are huge, to show that size alone causes no trouble before the refusal. The
    // first expected text carries the path from the scene's root, the rest only its end. Numbers
    // written with an exponent are reported as decimals, so 1e9 appears as 1000000000.0.
    const Case cases[] = {
        {"ring segments", R"({"type": "ArtPart", "_Shape": "Ring", "_Segments": 100000000})",
         "/nodes/0/components/0/_Segments: found the number 100000000 (expected an integer from 0 to 1024)"},
        {"star points", R"({"type": "ArtPart", "_Shape": "Star", "_Points": 2000000000})",
         "/_Points: found the number 2000000000 (expected an integer from 0 to 512)"},
        {"outline corners", R"({"type": "ArtPart", "_Outline": )" + Copies(1025, "[0, 0]") + "}",
         "/_Outline: found an array of 1025 (expected 0 to 1024 elements)"},
        {"glitter samples", R"({"type": "PartFinisher", "_GlitterSamples": 1e9})",
         "/_GlitterSamples: found the number 1000000000.0 (expected an integer from 0 to 256)"},
        {"paint resolution", R"({"type": "Paintable", "_Resolution": 65536})",
         "/_Resolution: found the number 65536 (expected an integer from 8 to 4096)"},
        {"particles", R"({"type": "ParticleEmitter", "_MaxParticles": 100001})",
         "/_MaxParticles: found the number 100001 (expected an integer from 0 to 100000)"},
        {"burst", R"({"type": "ParticleEmitter", "_Burst": -1})",
         "/_Burst: found the number -1 (expected an integer from 0 to 100000)"},
        {"rate", R"({"type": "ParticleEmitter", "_RateOverTime": 1e7})",
         "/_RateOverTime: found the number 10000000.0 (expected a number from 0 to 100000)"},
        {"pool preload", R"({"type": "ObjectPool", "_Entries": [{"_Template": "templates/dot.json", "_Preload": 10001}]})",
         "/_Entries/0/_Preload: found the number 10001 (expected an integer from 0 to 10000)"},
        {"pool entries", R"({"type": "ObjectPool", "_Entries": )" + Copies(257, R"({"_Template": null})") + "}",
         "/_Entries: found an array of 257 (expected 0 to 256 elements)"},
        {"levels", R"({"type": "LevelManager", "_Levels": )" + Copies(1001, "null") + "}",
         "/_Levels: found an array of 1001 (expected 0 to 1000 elements)"},
        {"level parts", R"({"type": "LevelDetailScript", "_Parts": )" + Copies(1001, "{}") + "}",
         "/_Parts: found an array of 1001 (expected 0 to 1000 elements)"},
        {"click list", R"({"type": "UiButton", "onClick": )" + Copies(4097, "{}") + "}",
         "/onClick: found an array of 4097 (expected 0 to 4096 elements)"},
        {"scroll list", R"({"type": "UiScroller", "onValueChanged": )" + Copies(4097, "{}") + "}",
         "/onValueChanged: found an array of 4097 (expected 0 to 4096 elements)"},
        {"piece layer", R"({"type": "GameController", "_ActivePieceLayer": 32})",
         "/_ActivePieceLayer: found the number 32 (expected an integer from 0 to 31)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log outlives each load, so without this the count below would include errors from
        // earlier cases.
        log.Clear();
        EXPECT_FALSE(LoadWith(c.component));
        // An assertion rather than an expectation, because the next line reads the last log line
        // and needs one to exist. A failure here ends the whole test, leaving later cases unrun.
        ASSERT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_NE(log.lines().back().text.find(c.expected), std::string::npos) << log.lines().back().text;
    }
}

// Guards against a bound that is off by one, which the refusals alone would miss if the limit
// became too strict. The pool case also stays under the total for a whole pool: 10000 copies of
// the single-node template make 10000 nodes.
TEST_F(DesignerLimits, CountsAtTheirBoundLoad) {
    const std::string components[] = {
        R"({"type": "ArtPart", "_Shape": "Ring", "_Segments": 1024, "_Points": 512})",
        R"({"type": "PartFinisher", "_GlitterSamples": 256})",
        R"({"type": "ParticleEmitter", "_MaxParticles": 100000, "_Burst": 100000, "_RateOverTime": 100000})",
        R"({"type": "ObjectPool", "_Entries": [{"_Template": "templates/dot.json", "_Preload": 10000}]})",
    };
    for (const std::string& c : components) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(LoadWith(c));
    }
}

// Each entry may preload its most, but a whole pool makes no more nodes up front than
// one file may hold: the entry that would pass that is cut short, with one error.
TEST_F(DesignerLimits, APoolPreloadsAtMostOneFileOfNodes) {
    // Each entry asks for 10000 copies of 2 nodes, which is 20000 nodes. Five entries reach 100000
    // exactly, so the sixth has no room left and makes 0 copies.
    const std::string entry = R"({"_Template": "templates/pair.json", "_Preload": 10000})";
    // This scene is written directly rather than through LoadWith, whose node is inactive: the
    // pool must run here to preload anything.
    assets_.Write("scenes/Pool.json", R"({"format": "shimmer/1", "nodes": [{"name": "P",
        "components": [{"type": "ObjectPool", "_PoolName": "Big", "_Entries": )" + Copies(6, entry) + "}]}]}");
    // Going past the pool's total is reported but does not refuse the scene, unlike a field
    // outside its own range.
    ASSERT_TRUE(engine().LoadSceneNow("Pool"));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "_Entries/5/_Preload: 10000 copies of 2 nodes would take the pool past "
                                              "100000 preloaded nodes; 0 are made"));
    const SceneNode* pair = &engine().assets().Template("templates/pair.json");
    // Counts copies, not nodes, over all entries sharing this template: 5 entries of 10000 give
    // 50000, with nothing from the sixth.
    EXPECT_EQ(Pools::Find("Big")->InstanceCount(*pair), 50000);
}

}  // namespace
}  // namespace shimmer
