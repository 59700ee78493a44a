// The Game scene's menus in whole runs of the program: the settings panel's
// links and its full reset behind a confirmation, the rating dialog at the
// level that asks, and the leaderboard on the win panel, driven by taps.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <nlohmann/json.hpp>

#include "flow/data_strings.h"
#include "platform/services/prefs.h"
#include "support/shimmer_process.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

// A tap at (x, y) that starts at `frame`.
std::string Tap(int frame, int x, int y) {
    const std::string at = R"(, "x": )" + std::to_string(x) + R"(, "y": )" + std::to_string(y) + "}";
    return R"(, {"frame": )" + std::to_string(frame) + R"(, "touch": "down")" + at + R"(, {"frame": )" +
           std::to_string(frame + 1) + R"(, "touch": "up")" + at;
}

// Where the controls are on the 540 x 960 screen.
constexpr int kSettings[] = {52, 912};
constexpr int kPrivacy[] = {270, 630}, kRate[] = {270, 530}, kSocial[] = {270, 430}, kReset[] = {270, 330},
              kClose[] = {270, 230}, kYes[] = {175, 410};
constexpr int kFifthStar[] = {430, 490}, kRateButton[] = {170, 360}, kLaterButton[] = {370, 360};

// The game time the run's closing line reports.
double GameSeconds(const std::string& output) {
    std::smatch m;
    if (!std::regex_search(output, m, std::regex(R"(([0-9.]+) s of game time)"))) return -1;
    return std::stod(m[1]);
}

class MetaApp : public ::testing::Test {
protected:
    test::ProcessResult Run(const std::string& actions, int frames) {
        const auto file = dir_.path() / "script.json";
        // The script starts with a no-op, so every action can open with a comma.
        std::ofstream(file) << R"([{"frame": 1, "call": "GUIManager.ResumeGame"})" << actions << "]";
        return test::RunShimmerProcess("--headless --save-dir " + SaveDir() + " --script " + file.string() +
                                       " --frames " + std::to_string(frames));
    }
    std::string SaveDir() const { return (dir_.path() / "save").string(); }
    int Stored(const char* key, int fallback) {
        PrefsStore prefs(SaveDir());
        return prefs.GetInt(key, fallback);
    }
    void Store(const char* key, int value) {
        PrefsStore prefs(SaveDir());
        prefs.SetInt(key, value);
        ASSERT_TRUE(prefs.Flush(std::chrono::milliseconds(3000)));
    }
    test::TempDir dir_;
};

TEST_F(MetaApp, TheSettingsPanelOpensTheLinksAndPausesUntilClosed) {
    struct Case {
        const char* what;
        const int* button;
        const char* line;
    } cases[] = {
        {"privacy policy", kPrivacy, "open URL https://shimmer.example.org/privacy"},
        {"social page", kSocial, "open URL instagram://user?username=shimmer.games"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(SaveDir());
        // The panel slides in for 0.3 s of real time (18 frames) before its buttons are tapped.
        const auto r = Run(Tap(5, kSettings[0], kSettings[1]) + Tap(30, c.button[0], c.button[1]), 40);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_LT(GameSeconds(r.output), 0.15) << "paused from the tap on frame 6: " << r.output;
    }
    // Rate us on a desktop build opens nothing; Close resumes the game.
    const auto r = Run(Tap(5, kSettings[0], kSettings[1]) + Tap(30, kRate[0], kRate[1]) + Tap(34, kClose[0], kClose[1]), 80);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("open URL"), std::string::npos) << r.output;
    EXPECT_GT(GameSeconds(r.output), 0.5) << "time runs again: " << r.output;
}

TEST_F(MetaApp, ResetProgressAsksFirstThenStartsAFreshRun) {
    Store(DataStrings::_Level, 4);
    Store(DataStrings::_Rank, 300);
    const auto r = Run(Tap(5, kSettings[0], kSettings[1]) + Tap(30, kReset[0], kReset[1]) + Tap(34, kYes[0], kYes[1]), 50);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Stored(DataStrings::_Level, 1), 1) << r.output;
    EXPECT_EQ(Stored(DataStrings::_Rank, -1), -1);

    // Without the confirmation nothing is lost.
    Store(DataStrings::_Level, 4);
    const auto kept = Run(Tap(5, kSettings[0], kSettings[1]) + Tap(30, kReset[0], kReset[1]), 50);
    ASSERT_EQ(kept.exitCode, 0) << kept.output;
    EXPECT_EQ(Stored(DataStrings::_Level, 1), 4);
}

TEST_F(MetaApp, TheRatingDialogAtLevelThreeMovesTheScheduleOn) {
    struct Case {
        const char* what;
        std::string taps;
        int stage;
        bool storePage;
    } cases[] = {
        {"later", Tap(10, kLaterButton[0], kLaterButton[1]), 2, false},
        {"five stars", Tap(10, kFifthStar[0], kFifthStar[1]) + Tap(14, kRateButton[0], kRateButton[1]), 3, true},
        {"no answer yet", "", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(SaveDir());
        Store(DataStrings::_Level, 3);
        const auto r = Run(c.taps, 30);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("rating popup: forced show"), std::string::npos) << r.output;
        EXPECT_EQ(Stored(DataStrings::_RatePopupState, 1), c.stage) << r.output;
        EXPECT_EQ(r.output.find("open URL market://details?id=games.shimmer.glitter") != std::string::npos,
                  c.storePage)
            << r.output;
    }
}

TEST_F(MetaApp, TheWinPanelShowsTheLeaderboardAtTheStoredRank) {
    const auto dump = dir_.path() / "win.json";
    const auto r = Run(R"(, {"frame": 10, "call": "GameController.GoToNextPart"},
        {"frame": 20, "call": "GameController.GoToNextPart"}, {"frame": 30, "call": "GameController.GoToNextPart"},
        {"frame": 40, "call": "GameController.GoToNextPart"}, {"frame": 200, "dump": ")" + dump.string() + "\"}",
                       201);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const int rank = Stored(DataStrings::_Rank, -1);
    EXPECT_GE(rank, 1000 - 39);
    EXPECT_LE(rank, 1000 - 20);
    const auto state = nlohmann::json::parse(std::ifstream(dump));
    auto text = [&](const std::string& path) {
        for (const auto& n : state["nodes"])
            if (n["path"] == path)
                for (const auto& comp : n["components"])
                    if (comp["type"] == "UiLabel") return comp["text"].get<std::string>();
        return std::string("(none)");
    };
    EXPECT_EQ(text("Canvas/LevelCompletePanel/Leaderboard/Rank"), "# " + std::to_string(rank));
    // The first row copy is the player's own, at the top once the list has run back.
    const std::string row = "Canvas/LevelCompletePanel/Leaderboard/List/Content/Row/";
    EXPECT_EQ(text(row + "Title"), "YOU");
    EXPECT_EQ(text(row + "Rank"), "# " + std::to_string(rank));
}

}  // namespace
}  // namespace shimmer
