// The shimmer program run headless: a scripted level walk, and bad arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "flow/data_strings.h"
#include "platform/services/prefs.h"
#include "support/bad_disk.h"
#include "support/engine_fixture.h"
#include "support/shimmer_process.h"

namespace shimmer {
namespace {

using RunResult = test::ProcessResult;

// Starts the program as a separate process for each check and judges it by its exit code, its
// output and the files it leaves. The fixture gives each test its own temporary folder for
// scripts, saves and copied assets, so nothing carries over between tests. Tests that edit or add
// assets first copy the shipped tree into that folder. Within one test, runs that name the same
// save folder share progress, so their order can matter. The tests cover a scripted level, saves
// that cannot be written, bad input, levels that do not load, and edit runs.
RunResult RunShimmer(const std::string& args) { return test::RunShimmerProcess(args); }

class HeadlessApp : public ::testing::Test {
protected:
    // Each call writes the same script.json, so a second call in one test would replace the first
    // script. The stream is a temporary that closes at the end of its statement, so the file is
    // complete before its path is returned.
    std::string WriteScript(const std::string& text) {
        const auto file = dir_.path() / "script.json";
        std::ofstream(file) << text;
        return file.string();
    }
    // This only builds the path and does not create the folder.
    std::string SaveDir() const { return (dir_.path() / "save").string(); }
    test::TempDir dir_;
};

TEST_F(HeadlessApp, ScriptedWalkCompletesTheLevelAndSavesTheNext) {
    const std::string script = WriteScript(
        R"([{"frame": 10, "call": "GameController.GoToNextPart"},
            {"frame": 20, "call": "GameController.GoToNextPart"},
            {"frame": 30, "call": "GameController.GoToNextPart"},
            {"frame": 40, "call": "GameController.GoToNextPart"},
            {"frame": 200, "call": "UIManager.OnLevelContinue"}])");
    // 400 frames leave 200 after the continue call for the next level to load and report its
    // start.
    const RunResult r = RunShimmer("--headless --save-dir " + SaveDir() + " --script " + script + " --frames 400");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("saved level 2"), std::string::npos) << r.output;

    PrefsStore prefs(SaveDir());
    // The fallback is 1, so a level that was never stored fails this check instead of passing by
    // default.
    EXPECT_EQ(prefs.GetInt(DataStrings::_Level, 1), 2);
    // The log holds one JSON object per line, so it is parsed line by line and not as one
    // document.
    std::ifstream in(std::filesystem::path(SaveDir()) / "analytics.jsonl");
    std::vector<std::string> events;
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line);
        events.push_back(j["event"].get<std::string>() + " " + j["progression"].get<std::string>());
    }
    // Comparing the whole list pins the order and also catches an event sent twice. The last entry
    // shows that level 2 really began after the continue call.
    EXPECT_EQ(events, (std::vector<std::string>{"progression_start 1", "progression_complete 1", "progression_start 2"}));
}

// Lines of `text` that contain `needle`.
int CountLines(const std::string& text, const std::string& needle) {
    int n = 0;
    // The search resumes just past each match. The needle must not be empty, or the position would
    // never advance and the loop would not end.
    for (size_t at = 0; (at = text.find(needle, at)) != std::string::npos; at += needle.size()) ++n;
    return n;
}

// Another program's connection holding the write lock of a store's file.
class WriteLock {
public:
    // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
    // write. A failure is kept as text, since the caller turns it into a skipped case.
    explicit WriteLock(const std::filesystem::path& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK ||
            sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            error_ = sqlite3_errmsg(db_);
    }
    // The rollback gives up the lock before the connection is closed.
    ~WriteLock() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    const std::string& error() const { return error_; }

private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

// A save folder that cannot be written: play goes on from the saved level, one
// warning says why progress cannot be saved, the closing line says so, and the
// run exits 4. The level just finished is not played again within the run. No
// line after the warning says that progress is saved; when the store finds out
// at the opening, the start line says it is read and cannot be saved.
TEST_F(HeadlessApp, SaveThatCannotBeWrittenPlaysOnAndExitsFour) {
    // Each case saves level 2 into the folder, then spoils it; a non-empty text says why it cannot.
    struct Case {
        const char* name;
        // Returns an empty string once the folder is spoiled, or the reason it could not be.
        // Whatever must outlive the call, such as the lock or the disk, goes into keep; a
        // shared_ptr<void> still runs the destructor of the real type.
        std::function<std::string(const std::filesystem::path& save, std::shared_ptr<void>& keep)> spoil;
        const char* reason;
        bool knownAtStart;  // the store finds it at its opening (a lock or a full disk shows at the first save)
    };
    // The store is a temporary, destroyed at the end of the statement, so this connection is gone
    // before the folder is spoiled.
    const auto saveLevelTwo = [](const std::filesystem::path& save) {
        PrefsStore(save).SetInt(DataStrings::_Level, 2);
    };
    const Case cases[] = {
        {"read-only folder",
         [&](const auto& save, auto& keep) {
             saveLevelTwo(save);
             // The level is saved first, because nothing can be written once the folder is
             // read-only.
             auto disk = std::make_shared<test::BadDisk>(save, test::BadDisk::Kind::ReadOnly);
             keep = disk;
             return disk->error();
         },
         "read-only", true},
        {"file locked by another program",
         [&](const auto& save, auto& keep) {
             saveLevelTwo(save);
             auto lock = std::make_shared<WriteLock>(save / "prefs.sqlite");
             keep = lock;
             return lock->error();
         },
         "locked", false},
        {"full disk",
         [&](const auto& save, auto& keep) {
             // Here the disk comes first, so that the saved level lies on it, and it is filled
             // last, because a full disk would have no room for that save.
             auto disk = std::make_shared<test::BadDisk>(save, test::BadDisk::Kind::Tiny);
             keep = disk;
             if (!disk->error().empty()) return disk->error();
             saveLevelTwo(save);
             return disk->Fill() ? std::string() : std::string("cannot fill it");
         },
         "full", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::filesystem::path save = dir.path() / "save";
        std::filesystem::create_directories(save);
        // Declared after dir, so it is destroyed first: the lock or disk is released before the
        // temporary folder is removed. It must stay alive through both runs below.
        std::shared_ptr<void> keep;
        // A machine that cannot set up one condition skips just that case. GTEST_SKIP would return
        // from the test and drop the remaining cases too.
        if (const std::string skip = c.spoil(save, keep); !skip.empty()) {
            std::printf("[  SKIPPED ] %s: %s\n", c.name, skip.c_str());
            continue;
        }

        const RunResult frames = RunShimmer("--headless --frames 30 --save-dir " + save.string());
        // A text that is not found gives npos, the largest size_t. A missing warning would
        // therefore pass the order check below, and the count of exactly one warning further down
        // catches it.
        const auto saidSaved = frames.output.find("progress is saved in"),
                   warned = frames.output.find("progress cannot be saved");
        EXPECT_TRUE(saidSaved == std::string::npos || saidSaved < warned) << frames.output;
        if (c.knownAtStart) {
            EXPECT_EQ(saidSaved, std::string::npos) << frames.output;
            // This start line is worded differently from the warning, so it does not add to the
            // count of "progress cannot be saved".
            EXPECT_EQ(CountLines(frames.output, "shimmer: progress is read from " + save.string() +
                                                    " and cannot be saved there ("),
                      1)
                << frames.output;
        }
        EXPECT_EQ(frames.exitCode, 4) << frames.output;
        // Level 2 comes from the save made before the folder was spoiled, which shows that reading
        // still works.
        EXPECT_NE(frames.output.find("scene Game, level 2 not saved"), std::string::npos) << frames.output;
        EXPECT_EQ(CountLines(frames.output, "progress cannot be saved"), 1) << frames.output;
        EXPECT_NE(frames.output.find(c.reason), std::string::npos) << frames.output;

        // The first run could store nothing, so the bot starts at level 2 again. Finishing it
        // moves play on to level 3 in memory only, hence "level 3 not saved" below.
        const RunResult bot = RunShimmer("--headless --autoplay --levels 1 --save-dir " + save.string());
        EXPECT_EQ(bot.exitCode, 4) << bot.output;
        // The quote after the number begins the level's name, which keeps this from matching
        // "level 2 not saved".
        EXPECT_NE(bot.output.find("level 2 \""), std::string::npos) << "the saved level is played\n" << bot.output;
        EXPECT_NE(bot.output.find("level 3 not saved"), std::string::npos) << bot.output;
        EXPECT_EQ(CountLines(bot.output, "progress cannot be saved"), 1) << bot.output;
    }
}

TEST_F(HeadlessApp, AScriptLengthensTheRunToItsLastAction) {
    const std::string script = WriteScript(R"([{"frame": 40, "call": "GameController.GoToNextPart"}])");
    // One frame is asked for, but the action is at frame 40. Frames count from 0, so reaching it
    // takes 41.
    const RunResult r = RunShimmer("--headless --frames 1 --save-dir " + SaveDir() + " --script " + script);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("shimmer: 41 frames"), std::string::npos) << r.output;
}

TEST_F(HeadlessApp, FreshPlaysFromAnEmptyTemporarySaveAndRemovesIt) {
    const RunResult r = RunShimmer("--headless --fresh --frames 1");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string said = "playing from an empty save in ";
    const size_t at = r.output.find(said);
    ASSERT_NE(at, std::string::npos) << r.output;
    const size_t from = at + said.size();
    // Cuts the folder out of the sentence, from the end of the known words to the next space, so
    // the temporary path must not contain a space.
    const std::filesystem::path folder = r.output.substr(from, r.output.find(' ', from) - from);
    EXPECT_NE(folder.string().find("shimmer-fresh-"), std::string::npos) << folder;
    // The process has ended by now, so the folder must have been removed by the run itself.
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

TEST_F(HeadlessApp, BadArgumentsAndFilesAreClearErrors) {
    struct Case {
        std::string args;
        int code;
        std::string message;
    };
    const std::string badType = WriteScript(R"([{"frame": 1, "call": "Nobody.Nothing"}])");
    // Written under its own name because WriteScript would overwrite the script that badType
    // points to.
    const auto badArgsFile = dir_.path() / "args.json";
    std::ofstream(badArgsFile) << R"([{"frame": 5, "call": "UIManager.TurnOffAfterTime", "args": [5]}])";
    const std::string badArgs = badArgsFile.string();
    const auto overflow = dir_.path() / "overflow.json";
    // 1e400 is valid JSON but beyond the largest double, about 1.8e308, so the parser reports an
    // overflow.
    std::ofstream(overflow) << R"([{"frame": 1e400, "call": "GameController.GoToNextPart"}])";
    const auto assets = dir_.path() / "assets";  // an edit run writes back: never the source tree
    std::filesystem::copy(SHIMMER_SOURCE_ASSETS, assets, std::filesystem::copy_options::recursive);
    // Names read from a file that hold a NUL byte or a line break: the error stays whole and on one line.
    std::ofstream(assets / "scenes/Nul.json") << R"({"format": "shimmer/1", "nodes": [{"name": "a", "template": "templates/x\u0000y.json"}]})";
    // In a raw string the \n stays as two characters, and the JSON parser turns it into a real
    // line break. The expected message shows it escaped again as \n, which keeps the error on one
    // line.
    std::ofstream(assets / "scenes/Break.json") << R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "No\nType"}]}]})";
    // Nul and Break exist only in the copied assets, so their cases must name that folder.
    const std::string inCopy = " --frames 1 --save-dir " + SaveDir() + " --assets " + assets.string();
    // In this table, bad options, scripts and --set values exit with 2, while a scene that cannot
    // be loaded exits with 1.
    const std::vector<Case> cases = {
        {"--headless --frames many", 2, "--frames: Value many not in range"},
        {"--headless --bogus", 2, "not expected: --bogus"},
        {"--headless --save-dir ''", 2, "--save-dir: an empty value is not allowed"},
        {"--edit Game --autoplay", 2, "--autoplay does not apply to an edit run"},
        {"--headless --frames 1 --save-dir " + SaveDir() + " --script " + badType, 2,
         "unknown component type \"Nobody\""},
        {"--headless --frames 1 --save-dir " + SaveDir() + " --script /nonexistent.json", 2, "cannot open the file"},
        {"--headless --frames 1 --save-dir " + SaveDir() + " --scene Nowhere", 1, "scenes/Nowhere.json: cannot open"},
        // The message names the whole assets folder, even one given with a trailing slash.
        {"--headless --frames 1 --save-dir " + SaveDir() + " --assets " + SHIMMER_SOURCE_ASSETS + "/ --scene Nowhere", 1,
         std::string(SHIMMER_SOURCE_ASSETS) + "/scenes/Nowhere.json: cannot open"},
        {"--headless --save-dir " + SaveDir() + " --script " + badArgs, 2, "/0/args/0: found the number 5"},
        {"--headless --frames 1 --save-dir " + SaveDir() + " --script " + overflow.string(), 2,
         "number overflow parsing '1e400'"},
        {"--edit Game --frames 0 --save-dir " + SaveDir() + " --assets " + assets.string() +
             " --set Levels:LevelManager.levelToOverride=1e400", 2, "number overflow parsing '1e400'"},
        {"--headless --scene Nul" + inCopy, 1, "\"templates/x\\0y.json\": a path may not hold a NUL byte"},
        {"--headless --scene Break" + inCopy, 1, "/nodes/0/components/0/type: unknown component type \"No\\nType\""},
    };
    for (const Case& c : cases) {
        const RunResult r = RunShimmer(c.args);
        // EXPECT lets the remaining cases run after a failure, and the arguments are printed to
        // tell which one failed.
        EXPECT_EQ(r.exitCode, c.code) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
}

// A level template that does not load is left out and the others are played; with none
// left the run exits 1.
TEST_F(HeadlessApp, PlaysTheLevelsThatLoadAndExitsOneWhenNoneDoes) {
    const auto assets = dir_.path() / "assets";
    std::filesystem::copy(SHIMMER_SOURCE_ASSETS, assets, std::filesystem::copy_options::recursive);
    // This is well-formed JSON whose _Shape is a number the loader rejects, so it fails later than
    // the missing file does and is reported by its place in the document.
    std::ofstream(assets / "templates/levels/broken.json") << R"({"format": "shimmer/1", "nodes": [{"name": "B",
        "components": [{"type": "ArtPart", "_Shape": 12345}]}]})";
    const auto withLevels = [&](const std::string& name, const nlohmann::json& levels) {
        // ordered_json keeps the keys in file order, so the derived scene differs from Game in its
        // level list and layout only.
        nlohmann::ordered_json scene = nlohmann::ordered_json::parse(std::ifstream(assets / "scenes/Game.json"));
        for (auto& n : scene["nodes"])
            if (n["name"] == "Levels") n["components"][0]["_Levels"] = levels;
        std::ofstream(assets / "scenes" / (name + ".json")) << scene.dump(2);
    };
    // The two bad templates stand before the good one. Heart is then reported as level 1, which
    // shows that levels are numbered after the bad ones are dropped.
    withLevels("Some", {"templates/levels/missing.json", "templates/levels/broken.json", "templates/levels/heart.json"});
    withLevels("None", {"templates/levels/missing.json", "templates/levels/broken.json"});
    const std::string common = " --assets " + assets.string() + " --save-dir " + SaveDir();
    const RunResult some = RunShimmer("--headless --autoplay --levels 1 --scene Some" + common);
    // Templates that were left out do not fail the run; they are only named in the output, each
    // with its reason.
    EXPECT_EQ(some.exitCode, 0) << some.output;
    EXPECT_NE(some.output.find("level 1 \"Heart\""), std::string::npos) << some.output;
    EXPECT_NE(some.output.find("templates/levels/missing.json: cannot open the file"), std::string::npos) << some.output;
    EXPECT_NE(some.output.find("templates/levels/broken.json: /nodes/0/components/0/_Shape"), std::string::npos)
        << some.output;
    const RunResult none = RunShimmer("--headless --frames 5 --scene None" + common);
    EXPECT_EQ(none.exitCode, 1) << none.output;
    EXPECT_NE(none.output.find("the scene None has no level to play"), std::string::npos) << none.output;
}

// The README's example, on the shipped scene: the naming tool names as many templates as
// the manager's node has children (the Game scene keeps one slot per template).
TEST_F(HeadlessApp, EditRunAppliesTheNamingToolAndWritesBack) {
    const auto assets = dir_.path() / "assets";
    // An edit run writes back into its assets folder, so it works on a copy and the source tree
    // stays as it is.
    std::filesystem::copy(SHIMMER_SOURCE_ASSETS, assets, std::filesystem::copy_options::recursive);
    const RunResult r = RunShimmer("--edit Game --set Levels:LevelManager._Rename=true --assets " + assets.string() +
                                   " --save-dir " + SaveDir());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Reads the file again at each call, so the checks see what is on disk after the run.
    const auto root = [&](const char* file) {
        return nlohmann::json::parse(std::ifstream(assets / "templates/levels" / file))["nodes"][0]["name"];
    };
    EXPECT_EQ(root("flower.json"), "Level_1_Flower");
    EXPECT_EQ(root("heart.json"), "Level_2_Heart");
    EXPECT_EQ(root("star.json"), "Level_3_Star");
    EXPECT_NE(r.output.find("wrote " + (assets / "templates/levels/star.json").string()), std::string::npos) << r.output;
    // What was written back still plays, parts and all.
    const RunResult play = RunShimmer("--headless --autoplay --levels 1 --assets " + assets.string() + " --save-dir " +
                                      (dir_.path() / "play").string());
    EXPECT_EQ(play.exitCode, 0) << play.output;
    const auto scene = nlohmann::json::parse(std::ifstream(assets / "scenes/Game.json"));
    // The field must be absent from the file, not just stored as false; otherwise a later run
    // could find the switch there again.
    EXPECT_FALSE(scene["nodes"][2]["components"][0].contains("_Rename")) << "the switch cleared itself";

    // The misspelled field must be named in an error, not silently ignored.
    const RunResult bad = RunShimmer("--edit Game --set Levels:LevelManager._Renam=true --assets " + assets.string() +
                                     " --save-dir " + SaveDir());
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.output.find("LevelManager has no field \"_Renam\""), std::string::npos) << bad.output;
}

// An edit run that changes nothing leaves every shipped file as it was, byte for byte.
TEST_F(HeadlessApp, NoOpEditRunLeavesEveryFileAsItWas) {
    const auto assets = dir_.path() / "assets";
    std::filesystem::copy(SHIMMER_SOURCE_ASSETS, assets, std::filesystem::copy_options::recursive);
    const auto bytes = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const RunResult noop = RunShimmer("--edit Game --assets " + assets.string() + " --save-dir " + SaveDir());
    ASSERT_EQ(noop.exitCode, 0) << noop.output;
    // Walking the copy also catches a file that the run added: it has no original, which reads as
    // empty, so any content makes the comparison fail.
    for (const auto& e : std::filesystem::recursive_directory_iterator(assets)) {
        if (!e.is_regular_file()) continue;
        // The path inside the copy, such as scenes/Game.json, is what finds the matching file in
        // the source tree.
        const auto rel = e.path().lexically_relative(assets);
        EXPECT_EQ(bytes(e.path()), bytes(std::filesystem::path(SHIMMER_SOURCE_ASSETS) / rel)) << rel;
    }
}

}  // namespace
}  // namespace shimmer
