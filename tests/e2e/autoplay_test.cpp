// The bot plays the real game headless through the touch path.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sys/wait.h>

#include "flow/data_strings.h"
#include "platform/services/prefs.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

struct Result {
    int exitCode = -1;
    std::string out;
};

Result Shimmer(const std::string& args) {
    Result r;
    FILE* p = popen((std::string(SHIMMER_BINARY) + " " + args + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(Autoplay, PlaysThreeLevelsAndSavesTheLevelAfterThem) {
    test::TempDir dir;
    const auto save = dir.path() / "save";
    const Result r = Shimmer("--headless --autoplay --levels 3 --seed 1 --save-dir " + save.string());
    ASSERT_EQ(r.exitCode, 0) << r.out;
    for (int level = 1; level <= 3; ++level) {
        const std::regex line("level " + std::to_string(level) + ": [0-9]+ parts, [1-9][0-9]* glitter particles, [0-9]+ frames");
        EXPECT_TRUE(std::regex_search(r.out, line)) << "level " << level << "\n" << r.out;
    }
    PrefsStore prefs(save);
    EXPECT_EQ(prefs.GetInt(DataStrings::_Level, 1), 4);

    std::vector<std::string> events;
    std::ifstream in(save / "analytics.jsonl");
    for (std::string l; std::getline(in, l);) {
        const auto j = nlohmann::json::parse(l);
        events.push_back(j["event"].get<std::string>() + " " + j["progression"].get<std::string>());
    }
    const std::vector<std::string> expected = {"progression_start 1",    "progression_complete 1", "progression_start 2",
                                               "progression_complete 2", "progression_start 3",    "progression_complete 3"};
    EXPECT_EQ(events, expected) << "the bot stops once the third level has saved the fourth";
}

TEST(Autoplay, APartThatCannotBeFinishedFailsNamingLevelAndPart) {
    // The game's own assets, with a glitter target no part can reach.
    test::TempDir dir;
    const auto assets = dir.path() / "assets";
    std::filesystem::copy(SHIMMER_SOURCE_ASSETS, assets, std::filesystem::copy_options::recursive);
    auto scene = nlohmann::ordered_json::parse(std::ifstream(assets / "scenes/Game.json"));
    for (auto& node : scene["nodes"])
        if (node["name"] == "Finisher") node["components"][0]["_GlitterTarget"] = 1.5;
    std::ofstream(assets / "scenes/Game.json") << scene.dump(2);

    const Result r = Shimmer("--headless --autoplay --levels 1 --assets " + assets.string() + " --save-dir " +
                             (dir.path() / "save").string());
    EXPECT_EQ(r.exitCode, 3) << r.out;
    EXPECT_NE(r.out.find("autoplay failed: level 1 part 1 of 4 was not finished"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace shimmer
