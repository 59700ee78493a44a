// The game flow: parts walked on the active and done layers, the level-complete
// and level-failed timelines, pause, restart, and the rate-prompt schedule.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "flow/data_strings.h"
#include "flow/flow_fixture.h"
#include "interface/ui_manager.h"
#include "platform/services/rating_popup.h"
#include "platform/core/time.h"

namespace shimmer {
namespace {

// Drives the flow controller through whole levels in simulated time and checks what a player or
// the store would see. A test saves a level number, loads the scene, then finishes parts with
// GoToNextPart or starts a sequence by name, and steps the engine up to the moment of interest.
// Results are read from the scene's nodes, the preferences and the analytics file, which carry
// over from one scene load to the next within a test. Nodes belong to the scene they were found
// in, so they are looked up again after a reload.
class GameControllerTest : public test::FlowTest {
protected:
    // Plays level `level` (1 = template One, 2 = Three, 3 = Two).
    void PlayLevel(int level) {
        // Stored before the load, because the scene's first frame places the level by this number.
        Prefs::SetInt(DataStrings::_Level, level);
        StartScene();
    }

    // Counts over the whole test, across reloads, by event name alone. A file that does not exist
    // yet gives 0, and a line that is not JSON throws.
    int AnalyticsLines(const std::string& event) {
        std::ifstream in(saveDir() / "analytics.jsonl");
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (nlohmann::json::parse(line)["event"] == event) ++n;
        return n;
    }
};

TEST_F(GameControllerTest, SceneLoadPlacesTheSavedLevelAndStartsIt) {
    PlayLevel(2);
    // The saved number counts from 1 and the template index from 0: saved level 2 is index 1, the
    // template Three.
    EXPECT_EQ(levels()._ExternalLevel, 2);
    EXPECT_EQ(levels()._InternalLevel, 1);
    ASSERT_TRUE(flow()._CurrentLevelInfo);
    EXPECT_EQ(flow()._CurrentLevelInfo->_Name, "Three");
    EXPECT_EQ(flow()._State, GameState::Gameplay);
    EXPECT_EQ(flow().currentPart, 0);
    EXPECT_FALSE(Find("Canvas/Start")->activeSelf()) << "the interface hid its start screen";
    EXPECT_EQ(AnalyticsLines("progression_start"), 1);
    EXPECT_EQ(Time::targetFrameRate(), 60);
}

TEST_F(GameControllerTest, PartsMoveFromTheActiveLayerToTheDoneLayer) {
    PlayLevel(2);  // three parts
    SceneNode* level = levels()._ActiveLevel.Get();
    ASSERT_NE(level, nullptr);
    // P1 and P2 are still inactive here, so Find has to reach inactive nodes as well.
    SceneNode* p[3] = {level->Find("P0"), level->Find("P1"), level->Find("P2")};
    flow().GoToNextPart();
    EXPECT_EQ(flow().currentPart, 1);
    EXPECT_EQ(p[0]->layer(), 9);
    EXPECT_EQ(p[0]->Find("Mesh")->layer(), 9) << "descendants too";
    EXPECT_TRUE(p[1]->activeSelf());
    EXPECT_EQ(p[1]->layer(), 8);
    EXPECT_EQ(p[1]->Find("Mesh")->layer(), 8);
    // Parts are revealed one at a time: P2 stays hidden until P1 is done.
    EXPECT_FALSE(p[2]->activeSelf());
    flow().GoToNextPart();
    // After two calls P2, the last part, is in play, so the level is not over yet.
    EXPECT_EQ(flow()._State, GameState::Gameplay);
    flow().GoToNextPart();
    EXPECT_EQ(flow()._State, GameState::Completed) << "the third part completes the level";
    EXPECT_EQ(p[2]->layer(), 9);
    flow().GoToNextPart();
    // currentPart stops at the number of parts, one past the last index, and the completion is not
    // reported a second time.
    EXPECT_EQ(flow().currentPart, 3) << "a fourth call does nothing";
    EXPECT_EQ(AnalyticsLines("progression_complete"), 1);
}

// The smallest level: its first part is also its last, so no next part is there to be activated.
TEST_F(GameControllerTest, OnePartLevelCompletesOnTheFirstCall) {
    PlayLevel(1);
    flow().GoToNextPart();
    EXPECT_EQ(flow()._State, GameState::Completed);
}

TEST_F(GameControllerTest, LevelCompleteSavesTheNextLevelAndReloads) {
    PlayLevel(1);
    // Loads are compared with this count, since starting the level has already loaded a scene.
    const int loads = engine().sceneLoadCount();
    log.Clear();
    flow().GoToNextPart();
    // At 0, inside the call: the state, the analytics event and the success haptic.
    EXPECT_EQ(flow()._State, GameState::Completed);
    EXPECT_EQ(AnalyticsLines("progression_complete"), 1);
    EXPECT_EQ(HapticCount(HapticKind::Success), 1u);
    // The reload is due at 3.2 seconds: 3.1 stops just short of it, and the 0.2 below goes just
    // past it.
    RunFor(3.1);
    EXPECT_EQ(engine().sceneLoadCount(), loads);
    EXPECT_TRUE(Find("Canvas/Win")->activeSelf());
    RunFor(0.2);
    EXPECT_EQ(engine().sceneLoadCount(), loads + 1);
    EXPECT_EQ(Prefs::GetInt(DataStrings::_Level, 1), 2) << "the next level was saved before the reload";
    // The reload alone does not place the level; that takes the new scene's first frame.
    Frames(1);
    EXPECT_EQ(levels()._ExternalLevel, 2) << "the new scene plays it";
    EXPECT_EQ(flow()._State, GameState::Gameplay) << "a new controller";
    EXPECT_EQ(AnalyticsLines("progression_start"), 2);
}

// A scene that waits for Continue keeps its win panel up for as long as the
// player likes (to buy upgrades); Continue then saves the next level and reloads.
TEST_F(GameControllerTest, AWinPanelThatWaitsMovesOnOnlyAtContinue) {
    std::ifstream in(assets_.path() / "scenes/Game.json");
    std::string scene(std::istreambuf_iterator<char>(in), {});
    // The first pair renames the scene, and its text reaches to "nodes" so as not to match the
    // node that is also called Game. The second includes the closing brace, so that the flag lands
    // inside the GameController component.
    for (auto [from, to] : {std::pair<std::string, std::string>{R"("name": "Game", "nodes")", R"("name": "Waiting", "nodes")"},
                            {R"("_DonePieceLayer": 9})", R"("_DonePieceLayer": 9, "_WaitForContinue": true})"}}) {
        const size_t at = scene.find(from);
        // Stops here with the text that was not found when the fixture's scene is worded
        // differently.
        ASSERT_NE(at, std::string::npos) << from;
        scene.replace(at, from.size(), to);
    }
    assets_.Write("scenes/Waiting.json", scene);
    // Not PlayLevel, which would load the scene Game.
    Prefs::SetInt(DataStrings::_Level, 1);
    StartScene("Waiting");
    const int loads = engine().sceneLoadCount();
    flow().GoToNextPart();
    // Far beyond the 3.2 seconds after which a panel that does not wait would have moved on.
    RunFor(60);
    EXPECT_EQ(engine().sceneLoadCount(), loads) << "a minute later the panel is still up";
    EXPECT_TRUE(Find("Canvas/Win")->activeSelf());
    EXPECT_EQ(AnalyticsLines("progression_complete"), 1) << "the completion is stored at once all the same";
    // The level number is still the old one: the next is saved at Continue, not at completion.
    EXPECT_EQ(Prefs::GetInt(DataStrings::_Level, 1), 1);
    engine().activeScene().Find("Canvas")->GetComponent<UIManager>()->OnLevelContinue();
    Frames(1);
    EXPECT_EQ(engine().sceneLoadCount(), loads + 1);
    EXPECT_EQ(Prefs::GetInt(DataStrings::_Level, 1), 2);
}

// The same timeline measured from the start: each observable's first frame.
TEST_F(GameControllerTest, LevelCompleteMomentsFromTheStart) {
    PlayLevel(1);
    const int loads = engine().sceneLoadCount();
    SceneNode* finish = Find("Finish");
    SceneNode* win = Find("Canvas/Win");
    const double start = engine().gameTime();
    flow().GoToNextPart();
    // -1 stands for not seen yet, so that only the first frame of each is recorded, and one that
    // never comes fails the checks below.
    std::vector<double> effectAt(4, -1);
    double winAt = -1, reloadAt = -1;
    // The 5 second limit ends the loop when no reload comes.
    while (reloadAt < 0 && engine().gameTime() - start < 5) {
        engine().Step();
        const double t = engine().gameTime() - start;
        // Checked before the nodes are touched: finish and win belong to the scene that the reload
        // replaces.
        if (engine().sceneLoadCount() != loads) {
            reloadAt = t;
            break;
        }
        for (int k = 0; k < 4; ++k)
            if (effectAt[k] < 0 && finish->GetChild(static_cast<size_t>(k))->activeSelf()) effectAt[k] = t;
        if (winAt < 0 && win->activeSelf()) winAt = t;
    }
    const double tol = 0.004;  // each wait may end up to a frame late, and the effects' waits add up
    // The effects are due at 0.5, 0.575, 0.65 and 0.725 seconds.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(effectAt[k], 0.5 + 0.075 * k, tol) << "effect " << k;
    EXPECT_NEAR(winAt, 1.7, tol);
    EXPECT_NEAR(reloadAt, 3.2, tol);
}

// The first call already completes the one-part level, so the sequence started by name has to end
// without effect, or the event would be written twice.
TEST_F(GameControllerTest, CompletingTwiceRunsTheSequenceOnce) {
    PlayLevel(1);
    const int loads = engine().sceneLoadCount();
    flow().GoToNextPart();
    flow().StartRoutine("OnLevelComplete");
    RunFor(3.3);
    EXPECT_EQ(engine().sceneLoadCount(), loads + 1);
    EXPECT_EQ(AnalyticsLines("progression_complete"), 1);
    EXPECT_EQ(Prefs::GetInt(DataStrings::_Level, 1), 2);
}

TEST_F(GameControllerTest, PauseStretchesTheSequenceAHundredfold) {
    // Frames of 10 ms instead of the fixture's 1 ms, because the test covers over five minutes of
    // real time.
    Remake([&] {
        EngineDesc d;
        d.assetsDir = assets_.path();
        d.fixedFrameTime = 0.01;
        return d;
    }());
    PlayLevel(1);
    const int loads = engine().sceneLoadCount();
    flow().OnGamePaused();
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.01f);
    const double realStart = engine().realTime();
    flow().GoToNextPart();
    while (engine().sceneLoadCount() == loads && engine().realTime() - realStart < 400) engine().Step();
    // 3.2 seconds of game time at a scale of 0.01 take 3.2 / 0.01 = 320 real seconds.
    EXPECT_NEAR(engine().realTime() - realStart, 320, 0.5);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f) << "Restart leaves normal speed";
}

TEST_F(GameControllerTest, LevelFailedShowsThePanelAfterADelayOnce) {
    PlayLevel(2);
    log.Clear();
    flow().StartRoutine("OnLevelFailed");
    flow().StartRoutine("OnLevelFailed");
    // No frame has run since the calls, so the state is set before the sequence's first wait.
    EXPECT_EQ(flow()._State, GameState::Failed);
    SceneNode* fail = Find("Canvas/Fail");
    // The panel is due at 1.2 seconds: 1.19 is just before it, and 1.19 + 0.02 = 1.21 just after.
    RunFor(1.19);
    EXPECT_FALSE(fail->activeSelf());
    RunFor(0.02);
    EXPECT_TRUE(fail->activeSelf());
    EXPECT_EQ(HapticCount(HapticKind::Failure), 1u);
    EXPECT_EQ(AnalyticsLines("progression_complete"), 0) << "no event for a failed level";
}

TEST_F(GameControllerTest, MissingInterfaceAndSoundAreLoggedNotFatal) {
    assets_.Write("scenes/Bare.json", R"({"format": "shimmer/1", "name": "Bare", "nodes": [
        {"name": "Game", "components": [{"type": "GameController", "_ActivePieceLayer": 8, "_DonePieceLayer": 9}]},
        {"name": "Levels", "components": [{"type": "LevelManager", "_Levels": ["templates/levels/One.json"]}]}]})");
    StartScene("Bare");
    EXPECT_EQ(AnalyticsLines("progression_start"), 1) << "the level starts without an interface";
    flow().StartRoutine("OnLevelFailed");
    // Long enough to get past the 1.2 second delay, to where the panel would be shown.
    RunFor(1.3);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "_UIManager is not set"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no SoundManager"));
    flow().StartGame();  // the interface would call it; the rate check needs the scheduler
    EXPECT_TRUE(log.Contains(LogLevel::Error, "AppRatingScript"));
    EXPECT_EQ(flow().currentPart, 0);
}

// One stored stage and what a row of level starts should do with it. Both lists are read by the
// same index, so counterAfter needs an entry for each one in shownAtStart.
struct RateCase {
    const char* what;
    int stage;  // stored "RatePopupState"; 0 = nothing stored
    std::vector<bool> shownAtStart;  // per level start 1, 2, 3, ...
    std::vector<int> counterAfter;   // stored "LevelPassedSinceLastPopup" after each start
};
// A case shows as its description in test output.
void PrintTo(const RateCase& c, std::ostream* out) { *out << c.what; }

class RatePrompt : public GameControllerTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RatePrompt, Schedule) {
    const RateCase& c = GetParam();
    // Stage 0 leaves the key out, which tests the behaviour of a store that has never held it.
    if (c.stage) Prefs::SetInt(DataStrings::_RatePopupState, c.stage);
    // Start i + 1 plays that level number, so six starts go beyond the three templates and rely on
    // a level being placed there too.
    for (size_t i = 0; i < c.shownAtStart.size(); ++i) {
        SCOPED_TRACE("level start " + std::to_string(i + 1));
        // The count goes on from start to start, so each is judged by the difference.
        const int before = RatingPopup::ForcedShowCount();
        PlayLevel(static_cast<int>(i) + 1);
        EXPECT_EQ(RatingPopup::ForcedShowCount() - before, c.shownAtStart[i] ? 1 : 0);
        // The default of -1 tells a counter that was never stored from one reset to 0.
        EXPECT_EQ(Prefs::GetInt(DataStrings::_LevelPassedSinceLastPopup, -1), c.counterAfter[i]);
    }
}

// With an empty store the counter runs 1, 2, is reset to 0 by the prompt at level 3, and reaches 3
// again at level 6 without a prompt. Test names are made from the stage and must be unique, so a
// second case with the same stage needs another naming.
INSTANTIATE_TEST_SUITE_P(
    GameController, RatePrompt,
    ::testing::Values(RateCase{"empty store: level 3 only", 0, {false, false, true, false, false, false},
                               {1, 2, 0, 1, 2, 3}},
                      RateCase{"stage 2: every second start", 2, {false, true, false, true, false, true},
                               {1, 0, 1, 0, 1, 0}},
                      RateCase{"stage 3: never", 3, {false, false, false, false}, {1, 2, 3, 4}}),
    [](const auto& info) { return "Stage" + std::to_string(info.param.stage); });

// Counters read from the store stop at the largest int instead of wrapping.
TEST_F(GameControllerTest, StoredCountersAtTheirLargestDoNotWrap) {
    // Stage 3 never prompts, so nothing resets the counter and this start would add one to
    // INT_MAX.
    Prefs::SetInt(DataStrings::_RatePopupState, 3);
    Prefs::SetInt(DataStrings::_LevelPassedSinceLastPopup, INT_MAX);
    PlayLevel(2);
    EXPECT_EQ(Prefs::GetInt(DataStrings::_LevelPassedSinceLastPopup, 0), INT_MAX);

    Prefs::SetInt(DataStrings::_RatePopupState, 1);
    Prefs::SetInt("RatingPopup.Shown", INT_MAX);
    PlayLevel(3);  // the first show opens the pop-up, which counts its shows
    EXPECT_EQ(Prefs::GetInt("RatingPopup.Shown", 0), INT_MAX);
}

TEST_F(GameControllerTest, RetryingLevelThreeShowsThePromptAgain) {
    PlayLevel(3);
    // Taken after the first start of level 3, so that only the prompt of the retry is counted.
    const int before = RatingPopup::ForcedShowCount();
    flow().OnLevelRetry();
    // One frame for the reload and one for the new scene's start, where the prompt is decided.
    Frames(2);
    EXPECT_EQ(RatingPopup::ForcedShowCount() - before, 1);
}

}  // namespace
}  // namespace shimmer
