// The Game scene's interface in whole runs of the program: a script's touch
// on Continue stores the next level, and the win panel's headline is drawn
// inside its rectangle.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "flow/data_strings.h"
#include "platform/render/texture.h"
#include "platform/services/prefs.h"
#include "support/shimmer_process.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

// Finishes the four parts of level 1 by frame 40: the win panel is up from
// about frame 142 and waits there for Continue.
constexpr const char* kFinishLevel = R"(
    {"frame": 10, "call": "GameController.GoToNextPart"},
    {"frame": 20, "call": "GameController.GoToNextPart"},
    {"frame": 30, "call": "GameController.GoToNextPart"},
    {"frame": 40, "call": "GameController.GoToNextPart"})";

// Google Test builds a new fixture for each test, so tests share no files. Runs within one test do
// share the directory, which is why the loops below clear the save directory themselves.
class InterfaceApp : public ::testing::Test {
protected:
    // The actions go straight after the last finishing call, so a non-empty string must open with
    // a comma; an empty one leaves a valid array. The temporary stream closes at the end of its
    // statement, so the script is complete on disk before the program reads it.
    std::string Script(const std::string& actions) {
        const auto file = dir_.path() / "script.json";
        std::ofstream(file) << "[" << kFinishLevel << actions << "]";
        return file.string();
    }
    std::string SaveDir() const { return (dir_.path() / "save").string(); }
    std::string File(const char* name) const { return (dir_.path() / name).string(); }
    // The component of `type` on the node at `path` in a dump.
    static nlohmann::json Component(const nlohmann::json& dump, const std::string& path, const std::string& type) {
        for (const auto& n : dump["nodes"])
            if (n["path"] == path)
                for (const auto& c : n["components"])
                    if (c["type"] == type) return c;
        // A non-fatal failure, because the fatal assertions cannot be used in a function that
        // returns a value. The caller gets an empty object and carries on.
        ADD_FAILURE() << "no " << type << " at " << path;
        return nlohmann::json::object();
    }
    test::TempDir dir_;
};

TEST_F(InterfaceApp, ATouchOnContinueStoresTheNextLevel) {
    const std::string dump = File("win.json");
    // One run of the program: the touches to add after the level is won, the level that must be
    // stored at the end, and how many frames to run.
    struct Case {
        const char* what;
        std::string touches;
        int savedLevel;
        int frames;
    };
    // The button spans x 120 to 420 and y 272 to 368. Both taps are at y 320, so x alone decides:
    // 270 hits and 60 misses. The run without touches lasts 600 frames, to show that the panel
    // does not move on by itself.
    const Case cases[] = {
        {"a tap on Continue", R"(, {"frame": 190, "touch": "down", "x": 270, "y": 320},
                                  {"frame": 192, "touch": "up", "x": 270, "y": 320})",
         2, 200},
        {"a tap beside it", R"(, {"frame": 190, "touch": "down", "x": 60, "y": 320},
                                 {"frame": 192, "touch": "up", "x": 60, "y": 320})",
         1, 200},
        {"no touch: the panel waits, for as long as it takes", "", 1, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case stores level 2; left in place, it would be the starting level of the next
        // case.
        std::filesystem::remove_all(SaveDir());
        // The panel is up from about frame 142 and has slid into place half a second later.
        const std::string script = Script(R"(, {"frame": 185, "dump": ")" + dump + "\"}" + c.touches);
        const test::ProcessResult r =
            test::RunShimmerProcess("--headless --save-dir " + SaveDir() + " --script " + script + " --frames " +
                                    std::to_string(c.frames));
        // Stops the test on a failed run. The dump lies outside the save directory, so one from an
        // earlier case could otherwise be read as this run's.
        ASSERT_EQ(r.exitCode, 0) << r.output;
        PrefsStore prefs(SaveDir());
        // The fallback is 1, so a run that stored no level counts as still being on level 1.
        EXPECT_EQ(prefs.GetInt(DataStrings::_Level, 1), c.savedLevel) << r.output;

        // Where the script touched: the Continue button's rectangle on the screen.
        const auto state = nlohmann::json::parse(std::ifstream(dump));
        const auto rect = Component(state, "Canvas/LevelCompletePanel/ContinueButton", "UiRect")["screenRect"];
        // JSON values compare by content: key order does not matter, and 272 equals 272.0.
        EXPECT_EQ(rect, nlohmann::json::parse(R"({"x": 120, "y": 272, "width": 300, "height": 96})"));
    }
}

TEST_F(InterfaceApp, TheWinPanelHeadlineIsDrawnInsideItsRectangle) {
    const std::string shot = File("win.png"), dump = File("win.json");
    // Picture and dump are taken on the same frame, so the rectangle describes the headline as it
    // was drawn.
    const std::string script =
        Script(R"(, {"frame": 185, "screenshot": ")" + shot + R"("}, {"frame": 185, "dump": ")" + dump + "\"}");
    const test::ProcessResult r = test::RunShimmerProcess(
        "--headless --render --save-dir " + SaveDir() + " --script " + script + " --frames 186",
        "SDL_VIDEODRIVER=offscreen");
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const auto state = nlohmann::json::parse(std::ifstream(dump));
    const auto label = Component(state, "Canvas/LevelCompletePanel/Title", "UiLabel");
    EXPECT_EQ(label["text"], "YOU WIN!") << "the authored headline is replaced";
    const auto rect = Component(state, "Canvas/LevelCompletePanel/Title", "UiRect")["screenRect"];

    std::string error;
    const auto picture = Texture::LoadAsset(shot, error);
    ASSERT_NE(picture, nullptr) << error;
    const int w = picture->width(), h = picture->height();
    // The rectangle is in screen pixels, so the picture must have the expected screen size before
    // the two are compared.
    ASSERT_EQ(w, 540);
    ASSERT_EQ(h, 960);
    // The headline's gold (#FFD75E) against the dimmed scene; the Continue button is a deeper gold.
    // Rows run from the bottom up.
    auto gold = [&](int x, int yUp) {
        // Four bytes a pixel, rows packed without gaps: (270, 700) starts at byte (700 * 540 +
        // 270) * 4 = 1513080. The headline's 255, 215, 94 passes the limits below with some room
        // for blended edges.
        const unsigned char* p = picture->pixels().data() + (static_cast<size_t>(yUp) * w + x) * 4;
        return p[0] > 235 && p[1] > 195 && p[2] > 60 && p[2] < 130;
    };
    const int x0 = rect["x"].get<int>(), y0 = rect["y"].get<int>();
    const int x1 = x0 + rect["width"].get<int>(), y1 = y0 + rect["height"].get<int>();
    int inside = 0, outside = 0;
    // The conditional picks which counter to increment. The right and upper bounds are exclusive,
    // so a rectangle of width w covers exactly w columns.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (gold(x, y)) ++(x >= x0 && x < x1 && y >= y0 && y < y1 ? inside : outside);
    // Without this minimum, a headline that was not drawn at all would pass the check on the
    // outside count.
    EXPECT_GT(inside, 2000) << "the glyphs of \"YOU WIN!\" at 84 units";
    EXPECT_EQ(outside, 0) << "and nothing of that colour elsewhere";
}

// The finger hint of the first level is up from the start until the first
// touch, wherever it lands; later levels never show it.
TEST_F(InterfaceApp, TheFingerHintShowsOnLevelOneUntilTheFirstTouch) {
    const std::string before = File("before.json"), after = File("after.json");
    const auto file = dir_.path() / "hint.json";
    // Written without Script(), whose calls would finish the level. The dumps at frames 5 and 12
    // enclose the touch at 8 to 10.
    std::ofstream(file) << R"([{"frame": 5, "dump": ")" << before
                        << R"("}, {"frame": 8, "touch": "down", "x": 40, "y": 40}, {"frame": 10, "touch": "up", "x": 40, "y": 40},
                            {"frame": 12, "dump": ")" << after << "\"}]";
    auto hintShown = [&](const std::string& dump) {
        const auto state = nlohmann::json::parse(std::ifstream(dump));
        for (const auto& n : state["nodes"])
            if (n["path"] == "Canvas/TutorialHint") return n["activeSelf"].get<bool>();
        ADD_FAILURE() << "no Canvas/TutorialHint in " << dump;
        return false;
    };
    for (int level : {1, 2}) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::filesystem::remove_all(SaveDir());
        {
            // The inner block destroys this store before the program opens the same directory, and
            // the flush must succeed first or the run could start on the wrong level.
            PrefsStore prefs(SaveDir());
            prefs.SetInt(DataStrings::_Level, level);
            ASSERT_TRUE(prefs.Flush(std::chrono::milliseconds(3000)));
        }
        const test::ProcessResult r = test::RunShimmerProcess("--headless --save-dir " + SaveDir() + " --script " +
                                                              file.string() + " --frames 14");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(hintShown(before), level == 1);
        EXPECT_FALSE(hintShown(after));
    }
}

TEST_F(InterfaceApp, TheSwitchesAndThePauseButtonAreWired) {
    // Taps (screen pixels from the bottom left) and the state dumped after each.
    struct Step {
        int frame;
        float x, y;
        const char* node;
        bool shown;
    };
    // These strings must outlive the steps, which keep only pointers into them.
    const std::string sound = "MetaCanvas/SettingsPanel/Sound/";
    const std::string music = sound + "Music/MusicMuted", effects = sound + "Effects/SFXMuted",
                      vibration = sound + "Vibration/VibrationMuted";
    // Order matters: each tap acts on the state the earlier ones left, and the switches need the
    // open panel. The first switch is tapped 30 frames after the panel opens, leaving time for the
    // slide.
    const Step steps[] = {
        {10, 52, 912, "MetaCanvas/SettingsPanel", true},  // the settings open (sliding in), with the switches
        {40, 140, 740, music.c_str(), true},              // music off
        {50, 270, 740, effects.c_str(), true},            // effects off
        {60, 400, 740, vibration.c_str(), true},          // vibration off
        {70, 140, 740, music.c_str(), false},             // music on again
        {80, 270, 230, "MetaCanvas/SettingsPanel", false},  // closed
        {100, 478, 898, "Canvas/ResumePanel", true},      // pause
        {120, 270, 320, "Canvas/ResumePanel", false},     // resume
    };
    std::string actions;
    for (const Step& s : steps) {
        const std::string at = R"(, "x": )" + std::to_string(s.x) + R"(, "y": )" + std::to_string(s.y) + "}";
        actions += R"(, {"frame": )" + std::to_string(s.frame) + R"(, "touch": "down")" + at;
        actions += R"(, {"frame": )" + std::to_string(s.frame + 2) + R"(, "touch": "up")" + at;
        // Down, up and dump fall at +0, +2 and +8, so the step at 40 is dumped at 48, before the
        // next touch at 50.
        actions += R"(, {"frame": )" + std::to_string(s.frame + 8) + R"(, "dump": ")" +
                   File(("step" + std::to_string(s.frame) + ".json").c_str()) + "\"}";
    }
    const auto file = dir_.path() / "switches.json";
    // Each action opens with a comma, so the first character is dropped to make a valid array.
    std::ofstream(file) << "[" << actions.substr(1) << "]";
    const test::ProcessResult r =
        test::RunShimmerProcess("--headless --save-dir " + SaveDir() + " --script " + file.string() + " --frames 140");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.frame) + " " + s.node);
        const auto state = nlohmann::json::parse(std::ifstream(File(("step" + std::to_string(s.frame) + ".json").c_str())));
        // Without this flag, a node missing from the dump would skip the check and pass.
        bool found = false;
        for (const auto& n : state["nodes"])
            if (n["path"] == s.node) {
                found = true;
                EXPECT_EQ(n["activeSelf"].get<bool>(), s.shown);
            }
        EXPECT_TRUE(found);
    }
    PrefsStore prefs(SaveDir());
    // Music was switched twice and ends at 1; effects and vibration were switched once and end at
    // 0. The fallback of -1 exposes a setting that was never stored.
    EXPECT_EQ(prefs.GetInt(DataStrings::_MusicVolume, -1), 1);
    EXPECT_EQ(prefs.GetInt(DataStrings::_SFXVolume, -1), 0);
    EXPECT_EQ(prefs.GetInt(DataStrings::_Vibrations, -1), 0);
}

}  // namespace
}  // namespace shimmer
