// Made-up names: the shapes of the four styles and of every option, the order
// of the draws, the batch, the names list file, and the lists left empty.
#include "meta/random_name.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/core/time.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Checks the name maker and the name generator built on it, in an engine remade for each test with
// a fixed seed and a temporary assets folder. Tests build a maker with Maker(), hang a generator
// on it with Generator() where one is needed, and then compare the returned strings with regular
// expressions, with a replayed random stream or with exact text. Failures are judged through the
// shared log, which errors() counts, so tests that loop over cases clear it at the start of each
// one.
class RandomNameTest : public test::EngineTest {
protected:
    RandomNameTest() { Seeded(12345u); }
    // Remakes the whole engine, so nodes, makers and generators have to be created after this
    // call, as the run lambda further down does.
    void Seeded(uint32_t seed) {
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        desc.seed = seed;
        Remake(desc);
    }
    // A name maker on a node of its own, with the lists given (no file read).
    RandomName& Maker(std::vector<std::string> male, std::vector<std::string> female, std::vector<std::string> last) {
        // A component added to an active node wakes at once, before its lists could be filled, so
        // the node is switched off first and on again at the end.
        SceneNode* node = engine().CreateNode("Names");
        node->SetActive(false);  // wakes with the lists set, not from the file
        auto* maker = node->AddComponent<RandomName>();
        maker->Male = std::move(male);
        maker->Female = std::move(female);
        maker->Last = std::move(last);
        node->SetActive(true);
        return *maker;
    }
    // A null maker is allowed and leaves the generator with nothing to draw from; the last test
    // uses that.
    NameGenerator& Generator(RandomName* maker) {
        auto* gen = engine().CreateNode("Generator")->AddComponent<NameGenerator>();
        gen->nameGen = Ref<RandomName>(maker);
        return *gen;
    }
    // Counts the error lines gathered since the last log.Clear(), from any component, not just the
    // one under test.
    int errors() const { return log.Count(LogLevel::Error); }

    // Members are built before the constructor's body runs, so the folder already exists when
    // Seeded() asks for its path.
    test::TempDir assets_;
};

// Lists of one name leave only the initials to chance, so each shape pins down the rest of the
// string. First names and middle parts bring their own trailing space and the last name has none,
// which is why "Tom " ends in a space and "Tom Lee" does not. Middle parts that are not initials
// come from the list of the same sex, and a negative middle count acts like zero.
TEST_F(RandomNameTest, GenerateShapesTheNameFromItsOptions) {
    RandomName& names = Maker({"Tom"}, {"Ann"}, {"Lee"});
    struct Case {
        Sex sex;
        int middle;
        bool initials, last;
        const char* shape;  // a regular expression of the whole name
    } cases[] = {
        {Sex::Male, 0, false, false, "Tom "},
        {Sex::Female, 0, false, false, "Ann "},
        {Sex::Male, 0, false, true, "Tom Lee"},
        {Sex::Male, 1, true, false, "Tom [A-Z]\\. "},
        {Sex::Female, 1, true, true, "Ann [A-Z]\\. Lee"},
        {Sex::Female, 3, true, false, "Ann ([A-Z]\\. ){3}"},
        {Sex::Male, 2, false, false, "Tom Tom Tom "},
        {Sex::Female, 1, false, true, "Ann Ann Lee"},
        {Sex::Male, -2, true, false, "Tom "},
    };
    for (const Case& c : cases) {
        const std::string name = names.Generate(c.sex, c.middle, c.initials, c.last);
        // regex_match has to cover the whole string, so a missing, doubled or extra trailing space
        // fails here.
        EXPECT_TRUE(std::regex_match(name, std::regex(c.shape))) << "\"" << name << "\" is not " << c.shape;
    }
    EXPECT_EQ(errors(), 0);
}

// Replays the expected draws on a second stream with the same seed. Any change in the order,
// number or range of the draws inside Generate changes the names a seed gives, and this test then
// fails.
TEST_F(RandomNameTest, GenerateDrawsFirstNameThenLastNameThenMiddleParts) {
    const std::vector<std::string> boys{"B0", "B1", "B2", "B3", "B4"};
    const std::vector<std::string> last{"L0", "L1", "L2", "L3", "L4", "L5", "L6"};
    RandomName& names = Maker(boys, {"G0"}, last);
    for (uint32_t seed : {1u, 2u, 77u, 4000u}) {
        // The stream is reset right before each Generate call, because waking or an earlier call
        // may have moved it on.
        names.rand = RandomStream(seed);
        RandomStream ref(seed);
        // Declarators in one declaration are evaluated left to right, so this draws the first
        // name, then the last name, then the letter. The upper bounds are the list sizes and the
        // 26 letters, and the results are used directly as indices.
        const int first = ref.Range(0, 5), lastDraw = ref.Range(0, 7), letter = ref.Range(0, 26);
        // A middle name is picked from five boys rather than 26 letters, so the third draw has
        // another range and is replayed from the seed on a stream of its own.
        RandomStream ref2(seed);
        ref2.Range(0, 5);
        ref2.Range(0, 7);
        const int other = ref2.Range(0, 5);
        // With draws of 1, 3 and 2 this is "B1 C. L3": the last name is drawn second but written
        // last.
        const std::string want = boys[first] + " " + char('A' + letter) + ". " + last[lastDraw];
        EXPECT_EQ(names.Generate(Sex::Male, 1, true, true), want) << seed;
        // The last name is drawn even when it is left off, so the middle part comes after it.
        names.rand = RandomStream(seed);
        EXPECT_EQ(names.Generate(Sex::Male, 1, false, false), boys[first] + " " + boys[other] + " ") << seed;
    }
}

// A sex or initials option left as nullopt is drawn anew for each name, while a given one holds
// for the whole batch. The middle count runs from 0 up to and including maxMiddle, hence {0,2} for
// a maximum of 2, and a negative maximum acts like 0.
TEST_F(RandomNameTest, RandomNamesDrawsSexInitialsAndMiddleCountPerName) {
    RandomName& names = Maker({"Tom"}, {"Ann"}, {"Lee"});
    struct Case {
        int number, maxMiddle;
        std::optional<Sex> sex;
        std::optional<bool> initials;
        const char* shape;
    } cases[] = {
        {3, 0, std::nullopt, std::nullopt, "(Tom|Ann) "},
        {40, 2, Sex::Female, true, "Ann ([A-Z]\\. ){0,2}"},
        {40, 1, Sex::Male, false, "Tom (Tom )?"},
        {40, 1, std::nullopt, std::nullopt, "(Tom (Tom |[A-Z]\\. )?|Ann (Ann |[A-Z]\\. )?)"},
        {5, -4, std::nullopt, true, "(Tom|Ann) "},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> batch = names.RandomNames(c.number, c.maxMiddle, c.sex, c.initials);
        ASSERT_EQ(batch.size(), static_cast<size_t>(c.number)) << c.shape;
        std::set<std::string> seen;
        for (const std::string& name : batch) {
            EXPECT_TRUE(std::regex_match(name, std::regex(c.shape))) << "\"" << name << "\" is not " << c.shape;
            EXPECT_EQ(name.find("Lee"), std::string::npos) << "batch names carry no last name";
            // Five characters are enough to tell the options apart: "Tom " stays as it is, "Tom
            // Tom " becomes "Tom T", and an initial shows as its letter. A name shorter than five
            // is simply kept whole.
            seen.insert(name.substr(0, 5));
        }
        // Three or five names could all come out alike by chance, so variety is only asked of the
        // batches of 40.
        if (c.number >= 40) {
            EXPECT_GT(seen.size(), 1u) << "the drawn options vary: " << c.shape;
        }
    }
    // A count of zero or less gives an empty batch.
    EXPECT_TRUE(names.RandomNames(0, 3).empty());
    EXPECT_TRUE(names.RandomNames(-1, 3).empty());
}

// A name needs the list of the asked sex and the list of last names, even when the last name is
// left off. The other sex's list may be empty, as the fourth case shows.
TEST_F(RandomNameTest, AnEmptyListGivesPlayerWithoutDrawingAndOneError) {
    struct Case {
        const char* what;
        std::vector<std::string> male, female, last;
        Sex sex;
        bool fallback;
    } cases[] = {
        {"no boys", {}, {"Ann"}, {"Lee"}, Sex::Male, true},
        {"no girls", {"Tom"}, {}, {"Lee"}, Sex::Female, true},
        {"no last names, even unused", {"Tom"}, {"Ann"}, {}, Sex::Male, true},
        {"no girls, a boy asked", {"Tom"}, {}, {"Lee"}, Sex::Male, false},
    };
    for (const Case& c : cases) {
        log.Clear();
        // The last case expects no error although the folder holds no names.json, so one empty
        // list must not send a waking maker to the file.
        RandomName& names = Maker(c.male, c.female, c.last);
        names.rand = RandomStream(9);
        const std::string first = names.Generate(c.sex, 1, true, false);
        // The second call uses other options, to show that the fallback does not depend on them
        // and that the error is not logged again.
        const std::string second = names.Generate(c.sex, 0, false, true);
        if (c.fallback) {
            EXPECT_EQ(first, "Player") << c.what;
            EXPECT_EQ(second, "Player") << c.what;
            EXPECT_EQ(errors(), 1) << c.what << ": one error for the component, not one per name";
            // If the fallback had used up a draw, the maker's stream would be ahead of a fresh one
            // with the same seed and the two numbers would differ.
            EXPECT_EQ(names.rand.NextU32(), RandomStream(9).NextU32()) << c.what << ": nothing was drawn";
        } else {
            EXPECT_NE(first, "Player") << c.what;
            EXPECT_EQ(errors(), 0) << c.what;
        }
    }
}

// On success the file replaces all three lists, and a member left out gives an empty list. On
// failure the old lists stay whole and one error names the file or the place in it.
TEST_F(RandomNameTest, FillFieldsReadsTheListsOrLeavesThemWithOneError) {
    // These two sit on either side of the 64-byte limit for a name. They are kept in variables
    // because the cases below hold only pointers into them.
    const std::string longest = R"({"last": [")" + std::string(64, 'n') + R"("]})";
    const std::string tooLong = R"({"last": [")" + std::string(65, 'n') + R"("]})";
    struct Case {
        const char* what;
        const char* file;  // written as a names.json of its own (the assets keep a file once read); null: no file
        bool ok;
        size_t boys, girls, last;
        const char* message;  // a piece of the error line
    } cases[] = {
        {"all three", R"({"boys": ["Tom", "Sam"], "girls": ["Ann", "Eve"], "last": ["Lee", "Fox", "Day"]})", true, 2,
         2, 3, ""},
        {"no last", R"({"boys": ["Tom"], "girls": ["Ann"]})", true, 1, 1, 0, ""},
        {"extra members ignored", R"({"boys": [], "girls": ["Ann"], "last": ["Lee"], "pets": [1]})", true, 0, 1, 1,
         ""},
        {"missing file", nullptr, false, 0, 0, 0, "names.json"},
        {"syntax error", R"({"boys": ["Tom",)", false, 0, 0, 0, "names.json"},
        {"not an object", R"(["Tom"])", false, 0, 0, 0, "expected an object"},
        {"a member not an array", R"({"boys": "Tom"})", false, 0, 0, 0, "/boys"},
        {"a name not a string", R"({"boys": ["Tom"], "girls": ["Ann", 7]})", false, 0, 0, 0, "/girls/1"},
        {"a name of 64 bytes", longest.c_str(), true, 0, 0, 1, ""},
        {"a name of 65 bytes", tooLong.c_str(), false, 0, 0, 0, "/last/0: found a name of 65 bytes (expected at most 64)"},
    };
    int index = 0;
    for (const Case& c : cases) {
        log.Clear();
        const std::string file = "case" + std::to_string(++index) + "/names.json";
        // Without a file the path points at nothing, which is the missing file case.
        if (c.file) assets_.Write(file, c.file);
        // The starting "Keep" entries show which happened: a successful read must remove them and
        // a failed one must leave them.
        RandomName& names = Maker({"Keep"}, {"Keep"}, {"Keep"});
        names._NamesFile = file;
        EXPECT_EQ(names.FillFields(), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(names.Male.size(), c.boys) << c.what;
            EXPECT_EQ(names.Female.size(), c.girls) << c.what;
            EXPECT_EQ(names.Last.size(), c.last) << c.what;
            EXPECT_EQ(errors(), 0) << c.what;
        } else {
            // In the "/girls/1" case the boys are valid and come before the bad name, yet Male
            // must still be unchanged, so no list may be set until the whole file has been
            // accepted.
            EXPECT_EQ(names.Male, std::vector<std::string>{"Keep"}) << c.what << ": the lists stay";
            EXPECT_EQ(names.Last, std::vector<std::string>{"Keep"}) << c.what;
            EXPECT_EQ(errors(), 1) << c.what;
            EXPECT_TRUE(log.Contains(LogLevel::Error, c.message)) << c.what;
        }
    }
}

TEST_F(RandomNameTest, ThePathIsASettingAndMayNotLeaveTheAssets) {
    assets_.Write("lists/other.json", R"({"boys": ["Tom"], "girls": ["Ann"], "last": ["Lee"]})");
    RandomName& names = Maker({}, {}, {});
    log.Clear();  // it woke without a names.json
    names._NamesFile = "lists/other.json";
    ASSERT_TRUE(names.FillFields());
    EXPECT_EQ(names.Generate(Sex::Male, 0, false, true), "Tom Lee");
    names._NamesFile = "../outside.json";
    EXPECT_FALSE(names.FillFields());
    // The read of other.json logged nothing, so this one error belongs to the refused "../" path.
    EXPECT_EQ(errors(), 1);

}

TEST_F(RandomNameTest, AMakerWithEmptyListsReadsItsFileWhenItWakes) {
    // Written before the component is added, because an active node wakes it inside AddComponent.
    assets_.Write("names.json", R"({"boys": ["Tom"], "girls": ["Ann"], "last": ["Lee"]})");
    auto* woken = engine().CreateNode("Woken")->AddComponent<RandomName>();
    EXPECT_EQ(woken->Last, std::vector<std::string>{"Lee"});
    // The file is read once for the engine: a maker that wakes later (the next
    // level's win panel) gets the same lists without touching the disk.
    std::filesystem::remove(assets_.path() / "names.json");
    auto* later = engine().CreateNode("Later")->AddComponent<RandomName>();
    EXPECT_EQ(later->Male, std::vector<std::string>{"Tom"});
    EXPECT_EQ(later->Last, std::vector<std::string>{"Lee"});
    EXPECT_EQ(errors(), 0);
    RandomName& given = Maker({"Max"}, {"Eve"}, {"Day"});
    EXPECT_EQ(given.Male, std::vector<std::string>{"Max"}) << "lists set in the scene are kept";
}

TEST_F(RandomNameTest, TheShippedListsHoldAHundredDistinctNamesEach) {
    EngineDesc desc;
    desc.seed = 1;
    Remake(desc);  // the game's own assets folder
    auto* names = engine().CreateNode("Names")->AddComponent<RandomName>();
    for (const auto* list : {&names->Male, &names->Female, &names->Last}) {
        EXPECT_GE(list->size(), 100u);
        // A set drops duplicates, so equal sizes mean that no name appears twice in the list.
        EXPECT_EQ(std::set<std::string>(list->begin(), list->end()).size(), list->size());
    }
    EXPECT_EQ(errors(), 0);
}

TEST_F(RandomNameTest, NameGeneratorGivesTheFourStyles) {
    RandomName& names = Maker({"Tom"}, {"Ann"}, {"Lee"});
    NameGenerator& gen = Generator(&names);
    // The position in this array plus one is the style number. No name fits two patterns, because
    // the whole string must match: "Ann Q. " is not "Ann ".
    const std::regex styles[] = {std::regex("Tom [A-Z]\\. "), std::regex("Ann [A-Z]\\. "), std::regex("Ann "),
                                 std::regex("Tom ")};
    std::set<int> seen;
    auto styleOf = [&](const std::string& name) {
        for (int s = 0; s < 4; ++s)
            if (std::regex_match(name, styles[s])) return s + 1;
        return 0;
    };
    for (int i = 0; i < 60; ++i) {
        const int style = styleOf(gen.GetRandomName());
        ASSERT_NE(style, 0);
        seen.insert(style);
    }
    // The batch overload has to keep to the same four styles as the single one.
    for (const std::string& name : gen.GetRandomName(60)) {
        ASSERT_NE(styleOf(name), 0) << name;
        seen.insert(styleOf(name));
    }
    // Equality asks for all four styles to have turned up among the 120 names.
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4}));
    EXPECT_TRUE(gen.GetRandomName(0).empty());
    EXPECT_TRUE(gen.GetRandomName(-3).empty());
}

TEST_F(RandomNameTest, NameGeneratorSeedsFromTheLocalSecondsWhichASeededRunFixes) {
    // Each run starts from a remade engine, so two runs share nothing but the seed. Both overloads
    // of GetRandomName feed the result.
    auto run = [&](uint32_t seed) {
        Seeded(seed);
        RandomName& names = Maker({"A", "B", "C", "D", "E", "F", "G", "H"}, {"a", "b", "c", "d", "e", "f", "g"},
                                  {"Lee"});
        NameGenerator& gen = Generator(&names);
        std::vector<std::string> out = gen.GetRandomName(12);
        out.push_back(gen.GetRandomName());
        return out;
    };
    EXPECT_EQ(run(7), run(7));

    // Seed 125 starts the clock at second 5, which is 125 less two full minutes. After 2.5 seconds
    // it stands at 7.5 and reads 7, and 53 more bring it to 60.5, which wraps to 0.
    Seeded(125);
    EXPECT_EQ(Time::localSeconds(), 5);
    RunFor(2.5);
    EXPECT_EQ(Time::localSeconds(), 7) << "the seeded clock follows the run's time";
    RunFor(53);
    EXPECT_EQ(Time::localSeconds(), 0) << "and wraps at the minute";

    // Within one second every name of a style is the same one.
    RandomName& names = Maker({"A", "B", "C", "D", "E", "F", "G", "H"}, {"a"}, {"Lee"});
    NameGenerator& gen = Generator(&names);
    std::set<std::string> boys;
    for (int i = 0; i < 30; ++i) {
        const std::string name = gen.GetRandomName();
        // Picks out the plain boy style: one capital and a space, such as "C ". Girls are lower
        // case here and names with an initial are longer. The cast is needed because isupper is
        // undefined for negative char values.
        if (name.size() == 2 && std::isupper(static_cast<unsigned char>(name[0]))) boys.insert(name);
    }
    EXPECT_EQ(boys.size(), 1u);
}

// One error covers both calls and all three names, and a batch still has the length asked for.
TEST_F(RandomNameTest, NameGeneratorWithoutAMakerSaysPlayerWithOneError) {
    NameGenerator& gen = Generator(nullptr);
    EXPECT_EQ(gen.GetRandomName(), "Player");
    EXPECT_EQ(gen.GetRandomName(2), (std::vector<std::string>{"Player", "Player"}));
    EXPECT_EQ(errors(), 1);
}

}  // namespace
}  // namespace shimmer
