// The bot plays the real game headless through the touch path.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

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

// The bot's level lines ("NUMBER NAME"), each checked to be followed by one line per part
// with the frames of its two stages; a fault is a test failure.
struct PlayedLevel {
    std::string level;
    int parts = 0;
};

std::vector<PlayedLevel> PlayedLevels(const std::string& out) {
    const std::regex levelLine(R"re(^level ([0-9]+) "([^"]+)": ([0-9]+) parts, [1-9][0-9]* glitter particles, [0-9]+ frames$)re");
    const std::regex partLine(R"re(^  part ([0-9]+) "[^"]+": glue [1-9][0-9]* frames, glitter [1-9][0-9]* frames, [0-9]+ particles$)re");
    std::vector<PlayedLevel> levels;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, levelLine)) continue;
        levels.push_back({m[1].str() + " " + m[2].str(), std::stoi(m[3].str())});
        for (int p = 1; p <= levels.back().parts; ++p) {
            std::smatch pm;
            const bool read = std::getline(lines, line) && std::regex_match(line, pm, partLine);
            EXPECT_TRUE(read) << line << "\n" << out;
            if (!read) return levels;
            EXPECT_EQ(std::stoi(pm[1].str()), p) << line;
        }
    }
    return levels;
}

TEST(Autoplay, PlaysThreeLevelsAndSavesTheLevelAfterThem) {
    test::TempDir dir;
    const auto save = dir.path() / "save";
    const Result r = Shimmer("--headless --autoplay --levels 3 --seed 1 --save-dir " + save.string());
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> levels;
    for (const PlayedLevel& l : PlayedLevels(r.out)) levels.push_back(l.level);
    EXPECT_EQ(levels, (std::vector<std::string>{"1 Flower", "2 Heart", "3 Star"})) << r.out;
    PrefsStore prefs(save);
    EXPECT_EQ(prefs.GetInt(DataStrings::_Level, 1), 4) << "the third level's Continue saved the fourth";
    EXPECT_EQ(prefs.GetInt(DataStrings::_RatePopupState, 1), 2) << "level 3's rating prompt answered with Later";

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

// One run through the whole catalogue of the Game scene: the bot finishes every piece, in
// the list's order, each with the parts its template lists, and the cycle then starts again.
TEST(Autoplay, FinishesEveryPieceOfTheCatalogue) {
    const std::filesystem::path assets(SHIMMER_SOURCE_ASSETS);
    const auto scene = nlohmann::json::parse(std::ifstream(assets / "scenes/Game.json"));
    std::vector<std::string> expected;
    std::vector<int> parts;
    for (const auto& node : scene["nodes"]) {
        if (node["name"] != "Levels") continue;
        for (const auto& file : node["components"][0]["_Levels"]) {
            const auto level = nlohmann::json::parse(std::ifstream(assets / file.get<std::string>()));
            const auto& detail = level["nodes"][0]["components"][0];
            expected.push_back(std::to_string(expected.size() + 1) + " " + detail["_Name"].get<std::string>());
            parts.push_back(static_cast<int>(detail["_Parts"].size()));
        }
    }
    ASSERT_GE(expected.size(), 12u);

    test::TempDir dir;
    const auto save = dir.path() / "save";
    const Result r = Shimmer("--headless --autoplay --levels " + std::to_string(expected.size() + 1) +
                             " --seed 1 --save-dir " + save.string());
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<PlayedLevel> played = PlayedLevels(r.out);
    ASSERT_EQ(played.size(), expected.size() + 1) << r.out;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(played[i].level, expected[i]);
        EXPECT_EQ(played[i].parts, parts[i]) << expected[i];
        EXPECT_TRUE(parts[i] >= 2 && parts[i] <= 6) << expected[i] << ": a piece of 2 to 6 parts";
    }
    EXPECT_EQ(played.back().level, std::to_string(expected.size() + 1) + expected[0].substr(1)) << "the cycle starts again";
}

TEST(Autoplay, TheFrameBudgetOfManyLevelsDoesNotOverflow) {
    // 100,000 levels of 60,000 frames each are more frames than an int holds.
    test::TempDir dir;
    const Result r = Shimmer("--headless --autoplay --levels 100000 --frames 5 --save-dir " + (dir.path() / "save").string());
    EXPECT_EQ(r.exitCode, 3) << r.out;
    EXPECT_NE(r.out.find("did not finish 100000 level(s) within 5 frames"), std::string::npos) << r.out;
}

TEST(Autoplay, APartItCannotFinishOrSeeFailsNamingLevelAndPart) {
    struct Case {
        const char* what;
        std::function<void(nlohmann::ordered_json& scene, nlohmann::ordered_json& head)> edit;
        const char* expected;
    };
    const Case cases[] = {
        {"a glitter target no part can reach",
         [](auto& scene, auto&) {
             for (auto& node : scene["nodes"])
                 if (node["name"] == "Finisher") node["components"][0]["_GlitterTarget"] = 1.5;
         },
         "level 1 part 1 \"Head\" of 4 was not finished within 4000 frames"},
        // Touches off the screen would still hit it through the camera: it must not count.
        {"the first part far to the side", [](auto&, auto& head) { head["position"] = {100, 0.6, 0}; },
         "level 1 part 1 \"Head\": the part is not on the screen"},
        {"the first part behind the camera", [](auto&, auto& head) { head["position"] = {0, 0.6, -20}; },
         "level 1 part 1 \"Head\": the part is not on the screen"},
        // Its rectangle alone would ask for gigabytes of strokes.
        {"the first part scaled to 3e38", [](auto&, auto& head) { head["scale"] = {3e38, 3e38, 3e38}; },
         "level 1 part 1 \"Head\": the part is not on the screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The game's own assets, changed as the case says.
        test::TempDir dir;
        const auto assets = dir.path() / "assets";
        std::filesystem::copy(SHIMMER_SOURCE_ASSETS, assets, std::filesystem::copy_options::recursive);
        auto scene = nlohmann::ordered_json::parse(std::ifstream(assets / "scenes/Game.json"));
        const auto flowerFile = assets / "templates/levels/flower.json";
        auto flower = nlohmann::ordered_json::parse(std::ifstream(flowerFile));
        auto& head = flower["nodes"][0]["children"][0];
        ASSERT_EQ(head["name"], "Head");
        c.edit(scene, head);
        std::ofstream(assets / "scenes/Game.json") << scene.dump(2);
        std::ofstream(flowerFile) << flower.dump(2);

        const Result r = Shimmer("--headless --autoplay --levels 1 --assets " + assets.string() + " --save-dir " +
                                 (dir.path() / "save").string());
        EXPECT_EQ(r.exitCode, 3) << r.out;
        EXPECT_NE(r.out.find(std::string("autoplay failed: ") + c.expected), std::string::npos) << r.out;
    }
}

// A reader on a pipe gets each level's line as the level ends, not when the
// program's output buffer happens to fill: stdout and stderr share the pipe, and
// the first level's line must come before anything the game logs after that level
// (stderr is written at once). The run is then killed, losing nothing.
TEST(Autoplay, LinesReachAPipeAsTheyArePrinted) {
    test::TempDir dir;
    const std::string save = (dir.path() / "save").string();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(SHIMMER_BINARY, SHIMMER_BINARY, "--headless", "--autoplay", "--levels", "1000", "--save-dir",
              save.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    const auto lineEnd = [&] {
        const size_t at = out.find("level 1 \"");
        return at == std::string::npos ? at : out.find('\n', at);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (lineEnd() == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[1024];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the run ended before the kill:\n" << out;
    ASSERT_NE(lineEnd(), std::string::npos) << "the first level's line never came:\n" << out;
    const std::string before = out.substr(0, lineEnd());
    // Log lines carry the frame they were written on; none written after the level
    // ended (the win panel's count-up vibrates about 100 frames later) may come first.
    std::smatch level;
    ASSERT_TRUE(std::regex_search(before, level, std::regex(R"(level 1 "[^"]*": .*, ([0-9]+) frames)"))) << before;
    const int ended = std::stoi(level[1]);
    const std::regex stamp(R"(\[ *([0-9]+)\] )");
    for (auto it = std::sregex_iterator(before.begin(), before.end(), stamp); it != std::sregex_iterator(); ++it)
        EXPECT_LE(std::stoi((*it)[1]), ended + 30)
            << "the line waited in a buffer while the game played on:\n" << before;
}

}  // namespace
}  // namespace shimmer
