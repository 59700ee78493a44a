// The command line: what each kind of run accepts, and the clear refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace shimmer {
namespace {

// Parses a command line given as separate words (no shell quoting to get wrong).
bool Parse(std::vector<std::string> words, AppOptions& out, std::string& error) {
    // ParseOptions gets the same shape main() does, with the program name at index 0. The insert
    // has to come before the loop: it can reallocate the vector, and c_str() pointers taken
    // earlier would dangle. The words are a by-value copy that lives until the return, so argv
    // stays valid for the whole parse.
    words.insert(words.begin(), "shimmer");
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), out, error);
}

// Each command line parses into its own AppOptions, so a field set by one run cannot satisfy a
// check made on another.
TEST(Options, ReadsEachKindOfRun) {
    AppOptions play;
    std::string error;
    // 4294967295 is 2^32 - 1, the largest seed accepted; the refusal table below tries 4294967296,
    // one more.
    ASSERT_TRUE(Parse({"--headless", "--autoplay", "--levels", "5", "--frames", "10", "--seed", "4294967295",
                       "--save-dir", "s", "--assets", "a", "--audio-out", "o.wav"},
                      play, error))
        << error;
    EXPECT_TRUE(play.headless && play.autoplay && !play.edit);
    EXPECT_EQ(play.levels, 5);
    EXPECT_EQ(play.frames, 10);
    EXPECT_EQ(play.seed, 4294967295u);
    EXPECT_EQ(play.saveDir, "s");
    EXPECT_EQ(play.audioOut, "o.wav");

    AppOptions edit;
    // Both spellings of --set are used, as two words and joined by "=". Only the first "=" of the
    // joined form separates the option from its value, so --set=B:T.g="x y" yields B:T.g="x y"
    // with its own "=", quotes and space intact. The values must come out in command-line order.
    ASSERT_TRUE(Parse({"--edit", "Catalogue", "--set", "A:T.f=1", "--set=B:T.g=\"x y\"", "--frames", "3"}, edit, error))
        << error;
    EXPECT_TRUE(edit.edit);
    EXPECT_EQ(edit.scene, "Catalogue");
    EXPECT_EQ(edit.sets, (std::vector<std::string>{"A:T.f=1", "B:T.g=\"x y\""}));

    AppOptions fresh;
    ASSERT_TRUE(Parse({"--headless", "--fresh", "--script", "s.json"}, fresh, error)) << error;
    EXPECT_TRUE(fresh.fresh);
    EXPECT_FALSE(fresh.frames) << "no --frames: the run picks its own length";

    AppOptions help, version;
    // A request for help or the version is a successful parse, so a caller has to look at these
    // flags after a true result.
    ASSERT_TRUE(Parse({"--headless", "--help"}, help, error));
    EXPECT_TRUE(help.help);
    ASSERT_TRUE(Parse({"--version"}, version, error));
    EXPECT_TRUE(version.version);
}

TEST(Options, AWindowOpensOnTheLoadingScreenUnlessTheRunSaysWhere) {
    struct Case {
        std::vector<std::string> words;
        const char* first;
    };
    // The first row is an empty word list, a start with no options at all. The --frames row shows
    // that a frame limit alone does not move the start to the game scene, while a script or the
    // bot does.
    const Case cases[] = {
        {{}, "Loading"},
        {{"--frames", "30"}, "Loading"},
        {{"--scene", "Game"}, "Game"},
        {{"--scene", "Other"}, "Other"},
        // A script's frames and the bot's count from the game scene's first frame.
        {{"--script", "s.json"}, "Game"},
        {{"--autoplay"}, "Game"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure, since the same assertions serve all of them.
        SCOPED_TRACE(::testing::PrintToString(c.words));
        AppOptions options;
        std::string error;
        ASSERT_TRUE(Parse(c.words, options, error)) << error;
        EXPECT_EQ(WindowedFirstScene(options), c.first);
    }
}

// A row passes only if the parse returns false and the error contains the expected text, so a
// refusal for some other reason still fails.
TEST(Options, RefusesWhatDoesNotApplyOrIsEmpty) {
    struct Case {
        std::vector<std::string> words;
        const char* expected;
    };
    // The expected texts are fragments. Some rows break two rules at once and fix which complaint
    // must appear: --save-dir= with --fresh has to report the empty value, --edit Game --levels 5
    // the edit run rather than the absent --autoplay, and --levels 0 the range.
    const Case cases[] = {
        // An empty folder would quietly mean the default, the player's real save.
        {{"--headless", "--save-dir", ""}, "--save-dir: an empty value is not allowed"},
        {{"--headless", "--assets", ""}, "--assets: an empty value is not allowed"},
        {{"--headless", "--script", ""}, "--script: an empty value is not allowed"},
        {{"--edit", ""}, "--edit: an empty value is not allowed"},
        {{"--headless", "--save-dir=", "--fresh"}, "--save-dir: an empty value is not allowed"},
        // A forgotten value: the next option is not taken for it (a save folder named "--fresh").
        {{"--headless", "--save-dir", "--fresh"}, "--save-dir: found the option --fresh where a value belongs"},
        {{"--headless", "--script", "--autoplay"}, "--script: found the option --autoplay where a value belongs"},
        {{"--edit", "--set", "A:T.f=1"}, "--edit: found the option --set where a value belongs"},
        // Options of the other kind of run.
        {{"--edit", "Game", "--autoplay"}, "--autoplay does not apply to an edit run"},
        {{"--edit", "Game", "--scene", "Other"}, "--scene does not apply to an edit run"},
        {{"--edit", "Game", "--audio-out", "a.wav"}, "--audio-out does not apply to an edit run"},
        {{"--edit", "Game", "--fresh"}, "--fresh does not apply to an edit run"},
        {{"--headless", "--set", "A:T.f=1"}, "--set works only in an edit run"},
        // Options that need, or exclude, another.
        // The bot's level count alone, in a window or headless: the message says what to add.
        {{"--levels", "5"}, "--levels requires --autoplay: add it to have the bot play 5 level(s) (--autoplay --levels 5)"},
        {{"--headless", "--levels=2"}, "add it to have the bot play 2 level(s) (--autoplay --levels 2)"},
        {{"--edit", "Game", "--levels", "5"}, "--levels does not apply to an edit run"},
        {{"--levels", "0"}, "--levels: Value 0 not in range"},
        {{"--headless", "--autoplay", "--script", "s.json"}, "excludes"},
        {{"--headless", "--fresh", "--save-dir", "s"}, "excludes"},
        // Values.
        {{"--headless", "--frames", "many"}, "--frames: Value many not in range"},
        {{"--headless", "--frames", "-1"}, "--frames: Value -1 not in range"},
        {{"--headless", "--seed", "4294967296"}, "--seed: Value 4294967296 not in range"},
        {{"--headless", "--autoplay", "--levels", "0"}, "--levels: Value 0 not in range"},
        {{"--headless", "--frames"}, "--frames"},
        {{"--headless", "--bogus"}, "not expected: --bogus"},
        {{"--headless", "--set", "A:T.f=1", "B:T.g=2"}, "not expected"},
    };
    for (const Case& c : cases) {
        AppOptions out;
        std::string error;
        std::string line;
        // The brackets keep an empty word visible: {"--edit", ""} prints as "[--edit] [] ".
        for (const std::string& w : c.words) line += "[" + w + "] ";
        EXPECT_FALSE(Parse(c.words, out, error)) << line;
        // The arrow separates the command line from the message actually given, so a changed
        // wording can be read straight from the failure.
        EXPECT_NE(error.find(c.expected), std::string::npos) << line << "-> " << error;
    }
}

}  // namespace
}  // namespace shimmer
