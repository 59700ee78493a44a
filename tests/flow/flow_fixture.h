// A small game scene written to a temporary assets folder: a flow controller,
// a level manager with three level templates (one, three and two parts), the
// rate-prompt scheduler, the sound manager and the interface panels.
#pragma once

#include <fstream>
#include <string>

#include "flow/game_controller.h"
#include "flow/level_manager.h"
#include "platform/core/engine.h"
#include "platform/services/prefs.h"
#include "support/engine_fixture.h"

namespace shimmer::test {

// Builds a game out of text written by the test program, so that a flow test depends on none of
// the real scenes or levels. The constructor writes the files and then makes the engine again on
// top of them. StartScene loads a scene and runs the frame that places the level, and the
// accessors then look into whichever scene is running. A test that wants a certain saved level or
// another scene file stores or writes it before StartScene.
class FlowTest : public EngineTest {
protected:
    explicit FlowTest(double frameTime = 0.001, DevicePlatform platform = DevicePlatform::Desktop,
                      RunMode mode = RunMode::Play)
        : EngineTest(frameTime, platform, mode) {
        WriteAssets();
        // A new description holds only defaults, so the frame time, platform and mode already
        // given to the base are set here again.
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        desc.fixedFrameTime = frameTime;
        desc.platform = platform;
        desc.mode = mode;
        Remake(desc);
    }

    // Writes a file under the temporary assets folder.
    // Loads the game scene and runs its first frame (the level is placed in Start).
    void StartScene(const std::string& name = "Game") {
        // A failed load returns from this helper only: the frame is skipped, but the calling test
        // goes on.
        ASSERT_TRUE(engine().LoadSceneNow(name));
        Frames(1);
    }

    // Looked up at each call, so after a reload this gives the new scene's controller. A scene
    // with a GameController has to be loaded first.
    GameController& flow() { return *GameController::Instance; }
    LevelManager& levels() { return *LevelManager::Instance; }
    SceneNode* Find(const std::string& path) { return engine().activeScene().Find(path); }

    // The level template (with `parts` parts, each a box) at templates/levels/<name>.json.
    void WriteLevel(const std::string& name, int parts) {
        std::string list, children;
        // Only P0 starts in play, on layer 8 (the scene's _ActivePieceLayer); later parts start
        // inactive on layer 0, with their Mesh child on the same layer. For "Two" with 2 parts,
        // the list refers to @/Two/P0 and @/Two/P1.
        for (int i = 0; i < parts; ++i) {
            const std::string part = "P" + std::to_string(i);
            list += std::string(i ? ", " : "") + "{\"_PieceParent\": \"@/" + name + "/" + part + "\"}";
            children += std::string(i ? ", " : "") + "{\"name\": \"" + part + "\", \"layer\": " +
                        (i == 0 ? "8" : "0") + (i == 0 ? "" : ", \"active\": false") +
                        ", \"children\": [{\"name\": \"Mesh\", \"layer\": " + (i == 0 ? "8" : "0") +
                        ", \"components\": [{\"type\": \"BoxCollider\", \"size\": [1, 1, 0.1]}]}]}";
        }
        // The name serves as file name, root node and _Name, and goes into the JSON unescaped.
        assets_.Write("templates/levels/" + name + ".json",
              R"({"format": "shimmer/1", "nodes": [{"name": ")" + name +
                  R"(", "position": [0, 0, 2], "components": [{"type": "LevelDetailScript", "_Name": ")" + name +
                  R"(", "_Parts": [)" + list + R"(]}], "children": [)" + children + "]}]}");
    }

    void WriteAssets() {
        WriteLevel("One", 1);
        WriteLevel("Three", 3);
        WriteLevel("Two", 2);
        // The order of _Levels decides which template a saved level number means. The win and fail
        // panels and the four finish effects start inactive, so that a test can see them appear.
        // One test edits this text by searching for the scene's name and the _DonePieceLayer
        // entry, so their spelling and spacing matter.
        assets_.Write("scenes/Game.json", R"({"format": "shimmer/1", "name": "Game", "nodes": [
            {"name": "Game", "components": [{"type": "GameController", "_UIManager": "@/Canvas:UIManager",
              "_FinisParticles": "@/Finish", "_ActivePieceLayer": 8, "_DonePieceLayer": 9}]},
            {"name": "Levels", "components": [{"type": "LevelManager", "_Levels": [
              "templates/levels/One.json", "templates/levels/Three.json", "templates/levels/Two.json"]}]},
            {"name": "Rating", "components": [{"type": "AppRatingScript"}]},
            {"name": "Sound", "components": [{"type": "SoundManager"}]},
            {"name": "Canvas", "components": [{"type": "UIManager", "_StartScreen": "@/Canvas/Start",
              "_LevelCompletePanel": "@/Canvas/Win", "_LevelFailPanel": "@/Canvas/Fail",
              "_LevelNumberText": "@/Canvas/Number:UiLabel", "_LevelCompleteText": "@/Canvas/Win/Title:UiLabel",
              "_LevelProgressImg": "@/Canvas/Bar:UiImage", "_LevelProgressIndicator": "@/Canvas/Bar/Marker:UiRect",
              "_ProgressIndicatorExtent": {"min": -100, "max": 100},
              "_CurrentLevelInProgress": "@/Canvas/Bar/Level:UiLabel"}],
             "children": [{"name": "Start"}, {"name": "Number", "components": [{"type": "UiRect"}, {"type": "UiLabel"}]},
               {"name": "Bar", "components": [{"type": "UiRect"}, {"type": "UiImage"}], "children": [
                 {"name": "Marker", "components": [{"type": "UiRect"}]},
                 {"name": "Level", "components": [{"type": "UiRect"}, {"type": "UiLabel"}]}]},
               {"name": "Win", "active": false, "children": [
                 {"name": "Title", "components": [{"type": "UiRect"}, {"type": "UiLabel", "text": "WELL DONE"}]}]},
               {"name": "Fail", "active": false}]},
            {"name": "Finish", "children": [{"name": "E0", "active": false}, {"name": "E1", "active": false},
              {"name": "E2", "active": false}, {"name": "E3", "active": false}]}]})");
    }

    TempDir assets_;
};

}  // namespace shimmer::test
