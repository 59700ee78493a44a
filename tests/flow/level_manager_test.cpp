// The level catalogue: cycling templates, the saved level, the override, iOS,
// placement, and the naming tool of edit mode.
#include <gtest/gtest.h>

#include <climits>

#include "flow/data_strings.h"
#include "flow/flow_fixture.h"
#include "platform/core/asset_store.h"

namespace shimmer {
namespace {

using LevelManagerTest = test::FlowTest;

// Levels are counted from 1 outside and from 0 in the template list, so with three templates the
// result is (external - 1) modulo 3, taken as non-negative. External 4 gives 3 % 3 = 0. External 0
// is the edge case: a plain C++ remainder of -1 would be -1, an invalid index, where 2 is
// expected. With one template every number must give 0.
TEST_F(LevelManagerTest, ExternalLevelsCycleThroughTheTemplates) {
    StartScene();
    LevelManager& m = levels();
    ASSERT_EQ(m._MaxLevel, 3);
    const int expected[] = {2, 0, 1, 2, 0, 1, 2, 0};  // external 0..7
    for (int e = 0; e <= 7; ++e) EXPECT_EQ(m.InternalLevelFor(e), expected[e]) << "external " << e;
    m._MaxLevel = 1;
    for (int e : {0, 1, 2, 9}) EXPECT_EQ(m.InternalLevelFor(e), 0);
}

TEST_F(LevelManagerTest, EmptyStorePlaysLevelOneAsAChildWithTheTemplateTransform) {
    StartScene();
    EXPECT_EQ(levels()._ExternalLevel, 1);
    SceneNode* placed = levels()._ActiveLevel.Get();
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->parent(), Find("Levels"));
    // The placed level hangs under the manager's node but keeps the local offset written in its
    // template, so placing must not reset the transform.
    EXPECT_EQ(placed->localPosition(), Vector3(0, 0, 2));
    // The node in play is an instance, so changes made during play do not touch the template that
    // later rounds are made from.
    EXPECT_FALSE(placed->isTemplate());
    EXPECT_EQ(levels()._CurrentLevelInfo.Get(), placed->GetComponent<LevelDetailScript>());
}

// Moving on only changes the numbers: 4 is stored and maps to template (4 - 1) % 3 = 0, while the
// placed node stays the same one even after a frame. The new level is placed when the scene is
// loaded again, as the override test does with its reload.
TEST_F(LevelManagerTest, GoToNextLevelStoresButDoesNotReplaceTheLevel) {
    // Has to come before StartScene, because the manager reads the saved level when the scene
    // starts.
    Prefs::SetInt(DataStrings::_Level, 3);
    StartScene();
    SceneNode* placed = levels()._ActiveLevel.Get();
    levels().GoToNextLevel();
    EXPECT_EQ(levels()._ExternalLevel, 4);
    EXPECT_EQ(levels()._InternalLevel, 0);
    EXPECT_EQ(Prefs::GetInt(DataStrings::_Level, 1), 4);
    Frames(1);
    EXPECT_EQ(levels()._ActiveLevel.Get(), placed);
}

// The largest stored level does not wrap round to a negative number.
TEST_F(LevelManagerTest, LastLevelNumberIsPlayedAgain) {
    Prefs::SetInt(DataStrings::_Level, INT_MAX);
    StartScene();
    EXPECT_EQ(levels()._InternalLevel, levels().InternalLevelFor(INT_MAX));
    // Adding 1 to INT_MAX is signed overflow, which is undefined in C++. The manager must notice
    // the limit before it adds, keep the number, store it unchanged and warn.
    levels().GoToNextLevel();
    EXPECT_EQ(levels()._ExternalLevel, INT_MAX);
    EXPECT_EQ(Prefs::GetInt(DataStrings::_Level, 1), INT_MAX);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "last level number"));
}

TEST_F(LevelManagerTest, OverrideIsStoredAndWinsAgainAfterTheReload) {
    // The list order differs from the alphabet of play: One, Three, Two. Level 5 maps to (5 - 1) %
    // 3 = 1, which is Three.
    assets_.Write("scenes/Override.json", R"({"format": "shimmer/1", "nodes": [
        {"name": "Game", "components": [{"type": "GameController", "_ActivePieceLayer": 8}]},
        {"name": "Levels", "components": [{"type": "LevelManager", "_OverrideLevel": true, "levelToOverride": 5,
          "_Levels": ["templates/levels/One.json", "templates/levels/Three.json", "templates/levels/Two.json"]}]}]})");
    StartScene("Override");
    // The override is written to the store and not just used in memory, so it replaces whatever
    // progress was saved there.
    EXPECT_EQ(Prefs::GetInt(DataStrings::_Level, 1), 5);
    EXPECT_EQ(levels()._InternalLevel, 1);
    levels().GoToNextLevel();
    // Progress is still counted on from the override, so the store holds 6 just before the reload.
    // Reading 5 afterwards proves that the override was applied again and not that the old value
    // survived.
    EXPECT_EQ(Prefs::GetInt(DataStrings::_Level, 1), 6);
    engine().ReloadActiveScene();
    Frames(2);
    // levels() is asked again instead of keeping a reference from before, since the reload
    // replaces the scene's nodes and their components.
    EXPECT_EQ(levels()._ExternalLevel, 5);
}

TEST_F(LevelManagerTest, NegativeSavedLevelRestartsFromOne) {
    Prefs::SetInt(DataStrings::_Level, -4);
    StartScene();
    EXPECT_EQ(levels()._ExternalLevel, 1);
    // The fallback here is 0, unlike in the other tests. With 1 a missing key would look just like
    // the corrected value having been written back.
    EXPECT_EQ(Prefs::GetInt(DataStrings::_Level, 0), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "negative"));
}

TEST_F(LevelManagerTest, EmptyTemplateListPlacesNothingAndSaysSo) {
    assets_.Write("scenes/Empty.json", R"({"format": "shimmer/1", "nodes": [
        {"name": "Game", "components": [{"type": "GameController"}]},
        {"name": "Levels", "components": [{"type": "LevelManager"}]}]})");
    StartScene("Empty");
    EXPECT_FALSE(levels()._ActiveLevel);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "_Levels is empty"));
    // No check follows: these frames only have to run through with no level placed and no current
    // level info.
    Frames(5);
}

// A level that holds a LevelManager would place levels without end: the scene is refused
// at load, with the pointer of the entry; the same goes for a --set of such a list.
TEST_F(LevelManagerTest, ALevelListReachingAManagerIsRefusedAtLoad) {
    assets_.Write("templates/levels/Nested.json", R"({"format": "shimmer/1", "nodes": [{"name": "Nested",
        "components": [{"type": "LevelManager", "_Levels": ["templates/levels/One.json"]}]}]})");
    struct Case {
        const char* what;
        const char* levels;
        const char* expected;
    };
    // The pointers count from 0: Levels is the second node, hence /nodes/1, and the manager is its
    // first component. The first case lists a good template before the bad entry, so its error
    // must name index 1. In the second, Inner has no levels of its own and is still refused:
    // holding a manager is enough.
    const Case cases[] = {
        {"own node", R"(["templates/levels/One.json", "@/Levels"])",
         "/nodes/1/components/0/_Levels/1: the level \"Levels\" holds this LevelManager"},
        {"a node holding another manager", R"(["@/World"])",
         "/_Levels/0: the level \"World\" holds a LevelManager on \"World/Inner\""},
        {"a template with a manager", R"(["templates/levels/Nested.json"])",
         "/_Levels/0: the level \"Nested\" holds a LevelManager on \"Nested\""},
    };
    // A working scene has to be in play first, so that each refused load has something to leave
    // untouched. Its name, Game, is checked after every case.
    StartScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("Loop ") + c.what;
        // World and its inner manager are in all three scenes. They do harm only in the case that
        // lists World, so the other two also show that an unlisted manager elsewhere is accepted.
        assets_.Write("scenes/" + name + ".json", R"({"format": "shimmer/1", "nodes": [
            {"name": "Game", "components": [{"type": "GameController"}]},
            {"name": "Levels", "components": [{"type": "LevelManager", "_Levels": )" + std::string(c.levels) + R"(}]},
            {"name": "World", "children": [{"name": "Inner", "components": [{"type": "LevelManager"}]}]}]})");
        // Drops the errors of the case before, so the count of exactly one belongs to this load.
        // That count is asserted before the last line is read, which would be invalid on an empty
        // log.
        log.Clear();
        EXPECT_FALSE(engine().LoadSceneNow(name));
        ASSERT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_NE(log.lines().back().text.find(c.expected), std::string::npos) << log.lines().back().text;
        EXPECT_EQ(engine().activeScene().name(), "Game") << "the scene in play stays";
    }
}

// In play, every listed level is checked when the scene loads: each fault gives one error,
// the levels with none are played, in their order.
TEST_F(LevelManagerTest, LevelsThatDoNotLoadOrCannotBePlayedAreLeftOutOneErrorEach) {
    // The root node takes the file's name, so references such as "@/Flat/P" inside the parts
    // resolve within the level itself. The parts and children are inserted as raw JSON and must be
    // complete arrays.
    const auto level = [&](const std::string& name, const std::string& parts, const std::string& children) {
        assets_.Write("templates/levels/" + name + ".json", R"({"format": "shimmer/1", "nodes": [{"name": ")" + name +
                      R"(", "components": [{"type": "LevelDetailScript", "_Name": ")" + name + R"(", "_Parts": )" +
                      parts + "}], \"children\": " + children + "}]}");
    };
    const std::string box = R"("components": [{"type": "BoxCollider", "size": [1, 1, 0.1]}])";
    level("NoCollider", R"([{"_PieceParent": "@/NoCollider/P"}])", R"([{"name": "P", "layer": 8}])");
    // Zero width in x leaves a 0 x 1 face towards the camera: the collider exists, but has no area
    // to rub. It is a different fault from having no collider at all.
    level("Flat", R"([{"_PieceParent": "@/Flat/P"}])",
          R"([{"name": "P", "layer": 8, "components": [{"type": "BoxCollider", "size": [0, 1, 1]}]}])");
    level("OffLayer", R"([{"_PieceParent": "@/OffLayer/P"}])", R"([{"name": "P", "layer": 3, )" + box + "}]");
    // A later part may start on any layer: it is moved onto the active one in its turn.
    level("Unset", R"([{"_PieceParent": null}, {"_PieceParent": "@/Unset/P"}])", R"([{"name": "P", )" + box + "}]");
    level("NoParts", "[]", "[]");
    assets_.Write("templates/levels/BadField.json", R"({"format": "shimmer/1", "nodes": [{"name": "B", "layer": 99}]})");
    assets_.Write("templates/levels/Bare.json", R"({"format": "shimmer/1", "nodes": [{"name": "Bare"}]})");
    // Ten entries, eight of them faulty in different ways, with the two good ones at positions 1
    // and 9 so that faults lie before, between and after the start of the good list.
    assets_.Write("scenes/Mixed.json", R"({"format": "shimmer/1", "nodes": [
        {"name": "Game", "components": [{"type": "GameController", "_ActivePieceLayer": 8, "_DonePieceLayer": 9}]},
        {"name": "Levels", "components": [{"type": "LevelManager", "_Levels": ["templates/levels/Missing.json",
          "templates/levels/Two.json", "templates/levels/BadField.json", "templates/levels/NoCollider.json",
          "templates/levels/Flat.json", "templates/levels/OffLayer.json", "templates/levels/Unset.json",
          "templates/levels/NoParts.json", "templates/levels/Bare.json", "templates/levels/One.json"]}]}]})");
    // The index in a message is the position in the list as written, not in what is left after
    // dropping entries: NoCollider is reported as 3 although Missing and BadField before it were
    // left out. Files that cannot be read are named by their path instead.
    const char* expected[] = {
        "templates/levels/Missing.json: cannot open the file",
        "templates/levels/BadField.json: /nodes/0/layer: found the number 99 (expected an integer from 0 to 31) (so ",
        "_Levels/3 (\"NoCollider\"): _Parts/0 (\"NoCollider/P\") has no collider, so no touch can reach it",
        "_Levels/4 (\"Flat\"): _Parts/0 (\"Flat/P\") has no area facing the camera (its colliders span 0 x 1)",
        "_Levels/5 (\"OffLayer\"): _Parts/0 (\"OffLayer/P\"): \"OffLayer/P\" is on layer 3, not the active-piece layer 8",
        "_Levels/6 (\"Unset\"): _Parts/0/_PieceParent is not set",
        "_Levels/7 (\"NoParts\"): _Parts is empty",
        "_Levels/8 (\"Bare\"): its root has no LevelDetailScript",
    };
    ASSERT_TRUE(engine().LoadSceneNow("Mixed"));
    Frames(1);
    for (const char* e : expected) EXPECT_TRUE(log.Contains(LogLevel::Error, e)) << e;
    // Together with the loop above, the equal count shows that every fault is reported once and
    // that nothing else is logged as an error.
    EXPECT_EQ(log.Count(LogLevel::Error), static_cast<int>(std::size(expected)));
    ASSERT_EQ(levels()._Levels.size(), 2u);
    EXPECT_EQ(levels()._Levels[0]->name(), "Two");
    EXPECT_EQ(levels()._Levels[1]->name(), "One");
    // The cycle length follows the shortened list. With nothing saved, level 1 then maps to (1 -
    // 1) % 2 = 0, which is Two and not the missing first entry.
    EXPECT_EQ(levels()._MaxLevel, 2);
    ASSERT_TRUE(levels()._CurrentLevelInfo);
    EXPECT_EQ(levels()._CurrentLevelInfo->_Name, "Two");
}

class LevelManagerOnIOS : public test::FlowTest {
protected:
    LevelManagerOnIOS() : FlowTest(0.001, DevicePlatform::IOS) {}
};

// The scene asks for the override, but on this platform the manager clears the switch itself. The
// saved 2 is then both played and left as it was in the store, where an applied override would
// have written 5.
TEST_F(LevelManagerOnIOS, OverrideNeverApplies) {
    assets_.Write("scenes/Override.json", R"({"format": "shimmer/1", "nodes": [
        {"name": "Game", "components": [{"type": "GameController", "_ActivePieceLayer": 8}]},
        {"name": "Levels", "components": [{"type": "LevelManager", "_OverrideLevel": true, "levelToOverride": 5,
          "_Levels": ["templates/levels/One.json", "templates/levels/Three.json"]}]}]})");
    Prefs::SetInt(DataStrings::_Level, 2);
    StartScene("Override");
    EXPECT_FALSE(levels()._OverrideLevel);
    EXPECT_EQ(levels()._ExternalLevel, 2);
    EXPECT_EQ(Prefs::GetInt(DataStrings::_Level, 1), 2);
}

class LevelManagerInEditMode : public test::FlowTest {
protected:
    LevelManagerInEditMode() : FlowTest(0.001, DevicePlatform::Editor, RunMode::Edit) {}
};

// The tool is a one-shot switch: a frame sees _Rename set, names each template by its position
// counted from 1 and its present name, then clears the switch. The asset store also keeps account
// of both renamed templates.
TEST_F(LevelManagerInEditMode, NamingToolNamesTemplatesAndPlacesNoLevel) {
    WriteLevel("Rose", 1);
    WriteLevel("Star", 1);
    assets_.Write("scenes/Edit.json", R"({"format": "shimmer/1", "nodes": [
        {"name": "Levels", "components": [{"type": "LevelManager",
          "_Levels": ["templates/levels/Rose.json", "templates/levels/Star.json"]}],
         "children": [{"name": "a"}, {"name": "b"}]}]})");
    StartScene("Edit");
    EXPECT_FALSE(levels()._ActiveLevel) << "edit mode places no level";
    // Set only after the scene has started, so the renaming seen below is the work of the one
    // frame that follows.
    levels()._Rename = true;
    Frames(1);
    EXPECT_FALSE(levels()._Rename) << "the switch clears itself";
    EXPECT_EQ(levels()._Levels[0]->name(), "Level_1_Rose");
    EXPECT_EQ(levels()._Levels[1]->name(), "Level_2_Star");
    EXPECT_EQ(engine().assets().RenamedTemplates().size(), 2u);
}

// Editing, a level list with a template that does not load fails the scene as a whole,
// so that an edit run never writes the list back without it.
TEST_F(LevelManagerInEditMode, ATemplateThatDoesNotLoadFailsTheScene) {
    assets_.Write("scenes/Edit.json", R"({"format": "shimmer/1", "nodes": [
        {"name": "Levels", "components": [{"type": "LevelManager",
          "_Levels": ["templates/levels/One.json", "templates/levels/Missing.json"]}]}]})");
    // The same kind of fault in play costs only that entry and the scene still loads. Here the
    // load itself must return false, again with a single error that names the file.
    EXPECT_FALSE(engine().LoadSceneNow("Edit"));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "templates/levels/Missing.json: cannot open the file"));
}

}  // namespace
}  // namespace shimmer
