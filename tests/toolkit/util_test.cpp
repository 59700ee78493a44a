// The shared small operations: white space, colours, list shuffles and
// rotations, the 2D turn and the shared-generator integer.
#include "toolkit/util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "platform/services/random.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Checks the Util helpers, mostly with tables that pair an input with the wanted result and stream
// a label into the failure message. The text, colour, shift and rotation tests are plain calls
// without an engine. The random ones open a ScopedEngine and reseed Random before each of two
// runs, so that equal results show equal use of the shared stream. The last test captures log
// lines with a recorder.
TEST(Util, RemoveWhitespaceDropsUnicodeWhiteSpaceOnly) {
    struct Case {
        const char* what;
        std::string in, want;
    } cases[] = {
        {"ascii", "a b\tc", "abc"},
        {"empty", "", ""},
        {"controls", "\n1\v2\f3\r4", "1234"},
        {"no-break and wide spaces", "a\u00A0b\u2003c\u3000d\u202Fe\u205Ff\u1680g", "abcdefg"},
        {"line, paragraph, next line", "x\u2028y\u2029z\u0085w", "xyzw"},
        {"en quad to hair space", "\u2000\u2005\u200A!", "!"},
        // Not white space: zero width space, byte order mark, Mongolian vowel
        // separator, the information separators, letters beyond ASCII.
        {"look-alikes kept", "\u200B\uFEFF\u180E\x1C\x1F", "\u200B\uFEFF\u180E\x1C\x1F"},
        {"letters kept", "caf\u00E9 \U0001F600", "caf\u00E9\U0001F600"},
        // Bytes that are not UTF-8 stay as they are, and decoding resumes after them.
        {"lone lead byte", "\xC2 x", "\xC2x"},
        {"stray continuation", "\x85 \xA0", "\x85\xA0"},
        {"overlong space", "\xC0\xA0", "\xC0\xA0"},
        {"truncated at the end", "a \xE3\x80", "a\xE3\x80"},
        {"surrogate form", "\xED\xA0\x80 ", "\xED\xA0\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(Util::RemoveWhitespace(c.in), c.want) << c.what;
}

// Three or four digits are doubled, so F00 reads as FF0000; six and eight are taken in pairs, so
// 80 gives 128 / 255. Five digits fit no form and fall back to black.
TEST(Util, GetColorParsesCssHexAndReplacesAlpha) {
    struct Case {
        const char* hex;
        double alpha;
        Color want;
    } cases[] = {
        {"FF0000", 0.5, {1, 0, 0, 0.5f}},
        {"F00", 0.5, {1, 0, 0, 0.5f}},
        {"0f08", 1, {0, 1, 0, 1}},                          // digit alpha is replaced
        {"80Ff00C0", 0.25, {128 / 255.0f, 1, 0, 0.25f}},  // digit alpha is replaced
        {"102030", 1, {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1}},
        // Does not parse: black with the given alpha.
        {"zz", 1, {0, 0, 0, 1}},
        {"", 0.75, {0, 0, 0, 0.75f}},
        {"12345", 1, {0, 0, 0, 1}},
        {"GG0000", 1, {0, 0, 0, 1}},
        {"#FF0000", 1, {0, 0, 0, 1}},  // a "#" is put in front already
        {"red", 1, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Util::GetColor(c.hex, c.alpha), c.want) << c.hex;
}

TEST(Util, ColorMatchsComparesEightBitRgbRoundingHalvesToEven) {
    const float half128 = 128.5f / 255.0f;  // exactly 128.5 once scaled back
    const float half2 = 2.5f / 255.0f;
    // The tie cases mean something only if the float division and multiplication give back exactly
    // one half; otherwise they would test ordinary rounding, so the test stops here.
    ASSERT_EQ(half128 * 255.0f, 128.5f);
    ASSERT_EQ(half2 * 255.0f, 2.5f);
    struct Case {
        const char* what;
        Color a, b;
        bool want;
    } cases[] = {
        {"alpha ignored", {1, 0, 0, 1}, {1, 0, 0, 0}, true},
        {"0.5 is 128", {0.5f, 0, 0}, {128 / 255.0f, 0, 0}, true},
        {"0.5 is not 127", {0.5f, 0, 0}, {127 / 255.0f, 0, 0}, false},
        {"128.5 goes down to 128", {half128, 0, 0}, {128 / 255.0f, 0, 0}, true},
        {"128.5 is not 129", {half128, 0, 0}, {129 / 255.0f, 0, 0}, false},
        {"2.5 goes down to 2", {0, half2, 0}, {0, 2 / 255.0f, 0}, true},
        {"nearby values share a byte", {0, 0, 0.501f}, {0, 0, 0.503f}, true},
        {"a byte apart", {0, 0, 0.501f}, {0, 0, 0.505f}, false},
        {"clamped above", {1.2f, 0, 0}, {1, 0, 0}, true},
        {"clamped below", {0, -0.3f, 0}, {0, 0, 0}, true},
        {"blue differs", {0, 0, 1}, {0, 0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Util::ColorMatchs(c.a, c.b), c.want) << c.what;
}

TEST(Util, ShiftsRotateTheList) {
    using L = std::vector<char>;
    // Left by n brings element n to the front, and right by n brings the last n there. With four
    // elements, left by 1 therefore equals right by 3.
    const L abcd{'a', 'b', 'c', 'd'};
    struct Case {
        bool left;
        int by;
        L want;
    } cases[] = {
        {true, 0, abcd},
        {true, 1, {'b', 'c', 'd', 'a'}},
        {true, 3, {'d', 'a', 'b', 'c'}},
        {true, 4, abcd},  // the length or more: unchanged
        {true, 9, abcd},
        {true, -1, abcd},  // negative: unchanged rather than out of bounds
        {false, 0, abcd},
        {false, 1, {'d', 'a', 'b', 'c'}},
        {false, 3, {'b', 'c', 'd', 'a'}},
        {false, 4, abcd},
        {false, -2, abcd},
    };
    for (const Case& c : cases) {
        const L got = c.left ? Util::ShiftLeft(abcd, c.by) : Util::ShiftRight(abcd, c.by);
        EXPECT_EQ(got, c.want) << (c.left ? "left " : "right ") << c.by;
    }
    EXPECT_EQ(abcd, (L{'a', 'b', 'c', 'd'}));
    EXPECT_TRUE(Util::ShiftLeft(std::vector<int>{}, 0).empty());
    EXPECT_EQ(Util::ShiftRight(std::vector<int>{5}, 0), std::vector<int>{5});
}

// The shuffle draws from the engine's seeded stream, so a seeded run shuffles
// the same way every time (it once had a generator of its own, seeded from the clock).
TEST(Util, RandomizeListPermutesFromTheEnginesStream) {
    test::ScopedEngine engine;
    const std::vector<int> in{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Random::InitState(123);
    const std::vector<int> a = Util::RandomizeList(in);
    const uint32_t after = Random::NextU32();
    Random::InitState(123);
    const std::vector<int> b = Util::RandomizeList(in);
    EXPECT_EQ(a, b) << "the same seed gives the same order";
    // Equal next values show that both shuffles left the stream at the same place.
    EXPECT_EQ(Random::NextU32(), after) << "one draw per element, from the shared stream";
    EXPECT_TRUE(std::is_permutation(a.begin(), a.end(), in.begin()));
    // A shuffle may return its input, once in 10! orders, but the fixed seed fixes the result, so
    // this cannot fail now and then.
    EXPECT_NE(a, in);
    EXPECT_EQ(in, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << "the input is left as it is";
    {
        test::ScopedEngine other(123u);
        EXPECT_EQ(Util::RandomizeList(in), a) << "a new engine with the same seed shuffles alike";
    }

    // Every order of three comes up.
    std::set<std::vector<int>> orders;
    // The set drops repeats, so its size counts distinct orders, at most 3! = 6. With a fair
    // shuffle, the chance of 300 tries missing a given one is (5/6)^300, practically zero.
    for (int i = 0; i < 300; ++i) orders.insert(Util::RandomizeList(std::vector<int>{1, 2, 3}));
    EXPECT_EQ(orders.size(), 6u);
    EXPECT_TRUE(Util::RandomizeList(std::vector<int>{}).empty());
}

// The angle is in radians and y is ignored: the result is (x cos - z sin, x sin + z cos, 0). For
// {2, 3, 4} turned by pi that is {-2, -4, 0}.
TEST(Util, RotateTurnsXzAndReturnsItInXy) {
    const float pi = std::numbers::pi_v<float>;
    struct Case {
        Vector3 v;
        float angle;
        Vector3 want;
    } cases[] = {
        {{1, 5, 0}, pi / 2, {0, 1, 0}},
        {{0, 7, 1}, pi / 2, {-1, 0, 0}},
        {{2, 3, 4}, pi, {-2, -4, 0}},
        {{2, 3, 4}, 0, {2, 4, 0}},
        {{1, 0, 0}, -pi / 2, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        const Vector3 got = Util::Rotate(c.v, c.angle);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-6) << c.angle << " component " << i;
    }
}

TEST(Util, RandDrawsFromTheSharedGenerator) {
    test::ScopedEngine engine;
    Random::InitState(21);
    std::vector<int> want;
    // The upper end is excluded, so Range(0, 6) gives 0 to 5, and Rand(1) below can give nothing
    // but 0.
    for (int i = 0; i < 50; ++i) want.push_back(Random::Range(0, 6));
    Random::InitState(21);
    std::vector<int> got;
    for (int i = 0; i < 50; ++i) got.push_back(Util::Rand(6));
    EXPECT_EQ(got, want);
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](int v) { return v >= 0 && v < 6; }));
    EXPECT_EQ(Util::Rand(1), 0);
}

TEST(Util, TraceWritesAnInformationLine) {
    test::LogRecorder log;
    Util::trace("glue done", false);
    Util::trace("glitter done");
    // Stops the test on a wrong count, as the lines are indexed below.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Info);
    EXPECT_EQ(log.lines()[0].text, "glue done");
    EXPECT_EQ(log.lines()[1].text, "glitter done");
}

}  // namespace
}  // namespace shimmer
