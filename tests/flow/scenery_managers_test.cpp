// Environment, fog and path of a level: the group walk, what SetUpEnv applies
// for the saved level, forcing a group, and scenes set up wrongly.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <nlohmann/json.hpp>

#include "flow/data_strings.h"
#include "flow/env_manager.h"
#include "flow/flow_fixture.h"
#include "flow/fog_manager.h"
#include "flow/path_manager.h"
#include "platform/render/render_system.h"
#include "platform/render/scene_fog.h"

namespace shimmer {
namespace {

TEST(SceneryGroups, TheWalkFoldsEachLevelOntoTheCycle) {
    struct Case {
        const char* what;
        std::vector<int> counts;
        std::vector<int> levels;    // from 1, as the player sees them
        std::vector<int> expected;  // group of each
    };
    const Case cases[] = {
        // Level 16 folds onto 15, equal to the last running sum: it falls through to the
        // fallback, which is also where the next cycle begins.
        {"groups of 5 and 10", {5, 10}, {1, 5, 6, 15, 16, 21, 30, 31}, {0, 0, 1, 1, 0, 1, 1, 0}},
        {"a single group", {4}, {1, 4, 5, 9, 1000}, {0, 0, 0, 0, 0}},
        {"three groups of 3", {3, 3, 3}, {1, 3, 4, 6, 7, 9, 10, 13}, {0, 0, 1, 1, 2, 2, 0, 1}},
        // A group of no levels is never chosen by the walk (only by forcing).
        {"an empty group between", {2, 0, 2}, {1, 2, 3, 4, 5}, {0, 0, 2, 2, 0}},
        // No levels at all: the level is not folded, no sum passes it, group 0.
        {"groups of no levels", {0, 0}, {1, 2, 50}, {0, 0, 0}},
        // Level 0 (index -1) keeps its sign through the fold and lands in the first group.
        {"level 0", {5, 10}, {0}, {0}},
        {"the largest level", {5, 10}, {INT_MAX}, {1}},  // index 2147483646 folds onto 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int total = SumGroupLevels(c.counts);
        for (size_t i = 0; i < c.levels.size(); ++i)
            EXPECT_EQ(GroupIndexFor(c.counts, total, c.levels[i] - 1), c.expected[i]) << "level " << c.levels[i];
    }
}

// A scene holding the flow fixture's game, the three managers with groups of 5,
// 10 and 0 levels, three environment and path templates and three fog nodes.
class SceneryTest : public test::FlowTest {
public:
    SceneryTest() {
        auto scene = nlohmann::ordered_json::parse(ReadAsset("scenes/Game.json"));
        nlohmann::ordered_json envGroups = nlohmann::ordered_json::array(), fogGroups = envGroups,
                               pathGroups = envGroups;
        const int counts[] = {5, 10, 0};
        for (int g = 0; g < 3; ++g) {
            const std::string n = std::to_string(g);
            // Placed away from the origin and turned, so that placing them shows it resets both.
            for (const char* kind : {"Env", "Path"})
                assets_.Write(std::string("templates/") + kind + n + ".json",
                              R"({"format": "shimmer/1", "nodes": [{"name": ")" + std::string(kind) + n +
                                  R"(", "position": [1, 2, 3], "rotation": [0, 90, 0], "children": [{"name": "Bush"}]}]})");
            envGroups.push_back({{"_LevelsCount", counts[g]}, {"_Env", "templates/Env" + n + ".json"}});
            pathGroups.push_back({{"_LevelsCount", counts[g]}, {"_Path", "templates/Path" + n + ".json"}});
            fogGroups.push_back({{"_LevelsCount", counts[g]}, {"_Fog", "@/Fogs/Fog" + n}});
        }
        scene["nodes"].push_back({{"name", "Fogs"}, {"children", nlohmann::ordered_json::array()}});
        for (int g = 0; g < 3; ++g)
            scene["nodes"].back()["children"].push_back(
                {{"name", "Fog" + std::to_string(g)},
                 {"active", false},
                 {"components", {{{"type", "SceneFog"}, {"_Color", {0.1 * g, 0.2, 0.3, 1}}}}}});
        scene["nodes"].push_back({{"name", "Scenery"},
                                  {"components",
                                   {{{"type", "EnvManager"}, {"_EnvGroups", envGroups}},
                                    {{"type", "FogManager"}, {"_EnvGroups", fogGroups}},
                                    {{"type", "PathManager"}, {"_PathGroups", pathGroups}}}}});
        assets_.Write("scenes/Scenery.json", scene.dump(2));
    }

    std::string ReadAsset(const std::string& rel) {
        std::ifstream in(assets_.path() / rel);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Loads the scene at the saved `level` and runs its first frame (every Start).
    void StartAt(int level) {
        Prefs::SetInt(DataStrings::_Level, level);
        StartScene("Scenery");
    }
    EnvManager& env() { return *Find("Scenery")->GetComponent<EnvManager>(); }
    FogManager& fog() { return *Find("Scenery")->GetComponent<FogManager>(); }
    PathManager& path() { return *Find("Scenery")->GetComponent<PathManager>(); }
    void SetUpAll() {
        env().SetUpEnv();
        fog().SetUpEnv();
        path().SetUpEnv();
    }
    // The index of the single active fog node, -1 for none, -2 for more than one.
    int ActiveFog() {
        int found = -1;
        for (int g = 0; g < 3; ++g)
            if (Find("Fogs/Fog" + std::to_string(g))->activeSelf()) found = found == -1 ? g : -2;
        return found;
    }
    // The placed copy's group, after checking it stands at the origin, unturned, at the top.
    int PlacedGroup(SceneNode* placed, const std::string& kind) {
        if (!placed) return -1;
        EXPECT_EQ(placed->parent(), nullptr) << kind;
        EXPECT_EQ(placed->position(), Vector3(0.0f)) << kind;
        EXPECT_LT(glm::length(placed->eulerAngles()), 1e-3f) << kind;
        EXPECT_EQ(placed->name().rfind(kind, 0), 0u) << placed->name();
        return std::stoi(placed->name().substr(kind.size()));
    }
};

TEST_F(SceneryTest, EachManagerSumsItsOwnGroupsAndWalksThem) {
    StartAt(1);
    const int levels[] = {1, 5, 6, 15, 16, 21};
    const int expected[] = {0, 0, 1, 1, 0, 1};
    EXPECT_EQ(env().totalLevels, 15);
    EXPECT_EQ(fog().totalLevels, 15);
    EXPECT_EQ(path().totalLevels, 15);
    for (size_t i = 0; i < std::size(levels); ++i) {
        SCOPED_TRACE(levels[i]);
        EXPECT_EQ(env().GetGroupIndex(levels[i] - 1), expected[i]);
        EXPECT_EQ(fog().GetGroupIndex(levels[i] - 1), expected[i]);
        EXPECT_EQ(path().GetGroupIndex(levels[i] - 1), expected[i]);
    }
}

TEST_F(SceneryTest, SetUpEnvAppliesTheGroupOfTheSavedLevel) {
    struct Case {
        int level;
        int force;
        int expected;
    };
    const Case cases[] = {
        {1, 0, 0}, {5, 0, 0}, {6, 0, 1}, {15, 0, 1}, {16, 0, 0}, {21, 0, 1},
        // Forcing wins whatever the level, even for a group the walk never reaches.
        {1, 2, 2}, {6, 2, 2}, {16, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", forced " + std::to_string(c.force));
        StartAt(c.level);
        EXPECT_EQ(ActiveFog(), -1) << "no fog before SetUpEnv";
        EXPECT_EQ(env().placed(), nullptr);
        env()._ForceGroup = fog()._ForceGroup = path()._ForceGroup = c.force;
        SetUpAll();
        EXPECT_EQ(PlacedGroup(env().placed(), "Env"), c.expected);
        EXPECT_EQ(PlacedGroup(path().placed(), "Path"), c.expected);
        EXPECT_EQ(ActiveFog(), c.expected);
        // The renderer draws the fog switched on.
        RenderSystem* render = RenderSystem::Current();
        ASSERT_NE(render, nullptr);
        render->BuildFrame();
        EXPECT_TRUE(render->frame().fog);
        EXPECT_FLOAT_EQ(render->frame().fogColor.r, 0.1f * static_cast<float>(c.expected));
        EXPECT_FALSE(log.Contains(LogLevel::Error, "on \"Scenery\""));
    }
}

TEST_F(SceneryTest, AWrongSetUpLogsOneLineAndPlacesNothing) {
    struct Case {
        const char* what;
        std::function<void(SceneryTest&)> spoil;
        const char* expected;  // in each manager's line
    };
    const Case cases[] = {
        {"a forced group past the end",
         [](SceneryTest& t) { t.env()._ForceGroup = t.fog()._ForceGroup = t.path()._ForceGroup = 3; },
         "_ForceGroup 3 is not a group of"},
        {"a negative forced group",
         [](SceneryTest& t) { t.env()._ForceGroup = t.fog()._ForceGroup = t.path()._ForceGroup = -1; },
         "_ForceGroup -1 is not a group of"},
        {"no groups",
         [](SceneryTest& t) {
             t.env()._EnvGroups.clear();
             t.fog()._EnvGroups.clear();
             t.path()._PathGroups.clear();
         },
         "is empty"},
        {"the chosen group's scenery not set",
         [](SceneryTest& t) {
             t.env()._EnvGroups[0]._Env = nullptr;
             t.fog()._EnvGroups[0]._Fog = nullptr;
             t.path()._PathGroups[0]._Path = nullptr;
         },
         "is not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartAt(1);
        log.Clear();
        c.spoil(*this);
        SetUpAll();
        EXPECT_EQ(env().placed(), nullptr);
        EXPECT_EQ(path().placed(), nullptr);
        EXPECT_EQ(ActiveFog(), -1);
        ASSERT_EQ(log.Count(LogLevel::Error), 3);
        for (const auto& line : log.lines()) EXPECT_NE(line.text.find(c.expected), std::string::npos) << line.text;
        EXPECT_TRUE(log.Contains(LogLevel::Error, "EnvManager on \"Scenery\""));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "FogManager on \"Scenery\""));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "PathManager on \"Scenery\""));
    }
}

TEST_F(SceneryTest, AGroupOverTheBoundDoesNotLoad) {
    auto scene = nlohmann::ordered_json::parse(ReadAsset("scenes/Scenery.json"));
    scene["nodes"].back()["components"][0]["_EnvGroups"][0]["_LevelsCount"] = 2000000000;
    assets_.Write("scenes/Scenery.json", scene.dump(2));
    EXPECT_FALSE(engine().LoadSceneNow("Scenery"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "_EnvGroups/0/_LevelsCount")) << (log.lines().empty() ? "" : log.lines().back().text);
}

}  // namespace
}  // namespace shimmer
