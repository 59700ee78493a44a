// Scripted runs: actions are checked before the run, and run at their frames
// through the real paths (method calls by name, injected touches).
#include <gtest/gtest.h>

#include <fstream>

#include "app/script.h"
#include "flow/game_controller.h"
#include "platform/input/input.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Feeds script text to Script through a real file, since Load takes a path, and checks the two
// halves of its contract: a bad script is refused with a message that says where and why, and a
// good one acts on the engine at the given frames. Load comes first; after that RunFrame is called
// once per frame, just before the engine steps.
class ScriptTest : public test::EngineTest {
protected:
    // The stream is a temporary, closed and flushed at the end of its statement, before Load opens
    // the file. The fixed name is why the expected messages begin with "s.json:".
    bool Load(const std::string& text, std::string& error) {
        const auto file = dir_.path() / "s.json";
        std::ofstream(file) << text;
        return script.Load(file, error);
    }
    test::TempDir dir_;
    Script script;
};

TEST_F(ScriptTest, RejectsBadEntriesBeforeTheRun) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Arguments nested a million deep: copying such a value once overflowed the stack.
    const std::string deepArgs = R"([{"frame": 1, "call": "GameController.Restart", "args": )" +
                                 std::string(1000000, '[') + std::string(1000000, ']') + "}]";
    // Positions in the messages count from zero: /1/args/0 is the second entry's first argument.
    // The two huge coordinates fail at different stages: 1e300 fits a double and is refused as a
    // coordinate, while 1e400 exceeds the double range and already fails in the JSON parser.
    const Case cases[] = {
        {R"({"frame": 1})", "expected an array"},
        {deepArgs.c_str(), "s.json: arrays and objects nest deeper than 1024 levels"},
        {R"([{"frame": -1, "call": "GameController.Restart"}])", "\"frame\" must be a frame number from 0 to 100000000"},
        {R"([{"frame": 100000001, "call": "GameController.Restart"}])", "\"frame\" must be a frame number from 0 to 100000000"},
        {R"([{"frame": 1, "call": "GameController"}])", "is not \"Type.Method\""},
        {R"([{"frame": 1, "call": "GameController.Fly"}])", "GameController has no method \"Fly\""},
        {R"([{"frame": 1, "call": "GameController.Restart", "args": [1]}])", "takes 0 argument(s)"},
        {R"([{"frame": 1, "touch": "press", "x": 1, "y": 2}])", "\"touch\" must be"},
        {R"([{"frame": 1, "touch": "down", "x": 1}])", "needs \"x\" and \"y\""},
        {R"([{"frame": 1, "touch": "down", "x": 1, "y": 2, "call": "A.B"}])", "unknown key \"call\""},
        {R"([{"frame": 1, "touch": "down", "x": 1e300, "y": 2}])", "needs \"x\" and \"y\""},
        {"[{\"frame\": 1,", "s.json: parse error at line 1"},
        {R"([{"frame": 1, "touch": "down", "x": 1e400, "y": 2}])", "s.json: number overflow parsing '1e400'"},
        // Arguments of the wrong kind, found before the run rather than when their frame comes.
        {R"([{"frame": 0, "call": "GameController.Restart"},
            {"frame": 5, "call": "UIManager.TurnOffAfterTime", "args": [5]}])",
         "s.json: /1/args/0: found the number 5 (expected a reference"},
        {R"([{"frame": 5, "call": "GameController.GenerateGlitterParticle", "args": [[1, "2", 3]]}])",
         "s.json: /0/args/0/1: found the string \"2\""},
        {R"([{"frame": 5, "screenshot": "/nonexistent-folder/shot.png"}])",
         "s.json: /0: \"screenshot\": no folder /nonexistent-folder to write"},
        {R"([{"frame": 5, "dump": "/nonexistent-folder/state.json"}])",
         "s.json: /0: \"dump\": no folder /nonexistent-folder to write"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Load(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
        // The JSON library starts its exception texts with this tag; the message shown to the user
        // must not carry it.
        EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
    }
}

TEST_F(ScriptTest, RunsCallsAndTouchesAtTheirFrames) {
    // The script names GameController by type, so an instance has to exist for the call to reach.
    auto* flow = engine().CreateNode("game")->AddComponent<GameController>();
    std::string error;
    // The frame 2 call is listed before the frame 0 touch: entries run by their frame number, not
    // by their place in the array.
    ASSERT_TRUE(Load(R"([{"frame": 2, "call": "GameController.OnGamePaused"},
                         {"frame": 0, "touch": "down", "x": 270, "y": 480},
                         {"frame": 1, "touch": "drag", "x": 280, "y": 490},
                         {"frame": 2, "touch": "up", "x": 280, "y": 490}])",
                     error))
        << error;
    std::vector<TouchPhase> phases;
    // RunFrame precedes Step so that a touch injected for a frame is seen within it. Frame 3 has
    // no entry and must add no phase, which shows the finger is gone after its "up" at frame 2.
    for (int f = 0; f < 4; ++f) {
        script.RunFrame(f);
        engine().Step();
        if (Input::touchCount() > 0) phases.push_back(Input::GetTouch(0).phase);
    }
    EXPECT_EQ(phases, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended}));
    EXPECT_FLOAT_EQ(engine().timeScale(), 0.01f) << "the call ran";
    (void)flow;
}

}  // namespace
}  // namespace shimmer
