// Money in whole runs of the program: a scripted level pays its reward into the
// counter and the store, the win panel counts it up, and the bot buys the
// upgrades it can afford on the win panel.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "flow/data_strings.h"
#include "platform/services/prefs.h"
#include "support/shimmer_process.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

class EconomyApp : public ::testing::Test {
protected:
    std::string Script(const std::string& actions) {
        const auto file = dir_.path() / "script.json";
        std::ofstream(file) << "[" << actions << "]";
        return file.string();
    }
    std::string SaveDir() const { return (dir_.path() / "save").string(); }
    std::string File(const char* name) const { return (dir_.path() / name).string(); }
    static std::string Text(const nlohmann::json& dump, const std::string& path) {
        for (const auto& n : dump["nodes"])
            if (n["path"] == path)
                for (const auto& c : n["components"])
                    if (c["type"] == "UiLabel") return c["text"];
        ADD_FAILURE() << "no label at " << path;
        return {};
    }
    test::TempDir dir_;
};

TEST_F(EconomyApp, AScriptedLevelPaysItsRewardIntoTheCounterAndTheStore) {
    const std::string early = File("early.json"), late = File("late.json");
    // The level is finished by frame 40; the panel is up from about frame 142 and
    // the count-up of 10 coins takes a second; the reload comes at about 232.
    const std::string script = Script(R"(
        {"frame": 10, "call": "GameController.GoToNextPart"}, {"frame": 20, "call": "GameController.GoToNextPart"},
        {"frame": 30, "call": "GameController.GoToNextPart"}, {"frame": 40, "call": "GameController.GoToNextPart"},
        {"frame": 45, "dump": ")" + early + R"("}, {"frame": 215, "dump": ")" + late + "\"}");
    const test::ProcessResult r =
        test::RunShimmerProcess("--headless --save-dir " + SaveDir() + " --script " + script + " --frames 220");
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const auto atCompletion = nlohmann::json::parse(std::ifstream(early));
    EXPECT_EQ(Text(atCompletion, "Canvas/Hud/Coins/Amount"), "10") << "paid at completion, before the panel";
    const auto onPanel = nlohmann::json::parse(std::ifstream(late));
    EXPECT_EQ(Text(onPanel, "Canvas/LevelCompletePanel/Title"), "YOU WIN!");
    EXPECT_EQ(Text(onPanel, "Canvas/LevelCompletePanel/Reward/Total"), "10");
    EXPECT_EQ(Text(onPanel, "Canvas/Hud/Coins/Amount"), "10");
    PrefsStore prefs(SaveDir());
    EXPECT_EQ(prefs.GetInt(DataStrings::_Money, 0), 10);
}

TEST_F(EconomyApp, TheBotBuysWhatItCanAffordOnTheWinPanel) {
    const test::ProcessResult r =
        test::RunShimmerProcess("--headless --autoplay --levels 2 --save-dir " + SaveDir());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    PrefsStore prefs(SaveDir());
    // Level 1 pays 10 and both first levels cost 0; level 2 pays round(10 × 1.2) = 12,
    // and the run ends at its completion, before its panel.
    EXPECT_EQ(prefs.GetInt(DataStrings::_SpeedLevel, 0), 1);
    EXPECT_EQ(prefs.GetInt(DataStrings::_MultiplierLevel, 0), 1);
    EXPECT_EQ(prefs.GetInt(DataStrings::_Money, 0), 22);
}

}  // namespace
}  // namespace shimmer
