// The interval values designers set on components: arithmetic, draws from the
// shared generator, text forms and loading from scene data.
#include "toolkit/range_values.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

#include "platform/services/random.h"
#include "platform/core/serialize.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// The next raw value of the shared stream after `seed`, to tell whether a call drew from it.
uint32_t FirstDrawAfter(uint32_t seed) {
    // This reseeds the shared stream and moves it on by one value, so a caller must seed again
    // before the call it wants to measure.
    Random::InitState(seed);
    return Random::NextU32();
}

// Lerp is min + t * range and Scale is its inverse. For 2 to 4, t = 1.5 gives 5 unclamped and 4
// clamped, and Scale(3) is (3 - 2) / 2 = 0.5. With the ends reversed the range is -2, so
// Lerp(0.25) is 4 - 0.5 = 3.5 and Scale(3.5) is -0.5 / -2 = 0.25.
TEST(MinMaxFloat, ArithmeticFollowsTheEndsAsGiven) {
    const MinMaxFloat up(2, 4), down(4, 2);
    struct Case {
        const char* what;
        float got, want;
    } cases[] = {
        {"Mid", up.Mid(), 3},
        {"range", up.range(), 2},
        {"Lerp(1.5) clamps", up.Lerp(1.5f), 4},
        {"Lerp(-1) clamps", up.Lerp(-1), 2},
        {"LerpUnclamped(1.5)", up.LerpUnclamped(1.5f), 5},
        {"Scale(3)", up.Scale(3), 0.5f},
        {"Scale(10) clamps", up.Scale(10), 1},
        {"Scale(0) clamps", up.Scale(0), 0},
        // Reversed ends are used as they stand, never swapped.
        {"reversed Lerp(0.25)", down.Lerp(0.25f), 3.5f},
        {"reversed range", down.range(), -2},
        {"reversed Scale(3.5)", down.Scale(3.5f), 0.25f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.got, c.want) << c.what;
    // The constructor must not sort its ends, or the reversed cases above would silently test the
    // ordinary ones.
    EXPECT_EQ(down, MinMaxFloat(4, 2));
}

TEST(MinMaxFloat, DrawsStayWithinBothEnds) {
    test::ScopedEngine engine;
    Random::InitState(3);
    const MinMaxFloat r(-1.5f, 2.0f);
    for (int i = 0; i < 2000; ++i) {
        const float v = r.random();
        // The upper end is allowed here, unlike in the integer intervals, whose draws stop one
        // short of it.
        ASSERT_GE(v, -1.5f);
        ASSERT_LE(v, 2.0f);
    }
}

TEST(MinMaxInt, DrawsNeverReturnTheUpperEnd) {
    test::ScopedEngine engine;
    Random::InitState(11);
    const MinMaxInt r(1, 6);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) seen.insert(r.random());
    // Comparing whole sets checks both directions: 6 never appears, and each value from 1 to 5
    // does.
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(r.range(), 5.0f);
    EXPECT_EQ(MinMaxInt(6, 1).range(), -5.0f);
}

TEST(MinRangeInt, CollapsedIntervalGivesItsLowerEndWithoutDrawing) {
    test::ScopedEngine engine;
    // The third argument is a width, not an upper end, and false switches the interval off so that
    // it collapses to min.
    MinRangeInt r(false, 7, 10);
    // Taken before the reseed below, because the helper itself advances the stream. If random()
    // drew even once, the next raw value would be the second of the sequence and would differ from
    // this one.
    const uint32_t expected = FirstDrawAfter(5);
    Random::InitState(5);
    EXPECT_EQ(r.random(), 7);
    EXPECT_EQ(Random::NextU32(), expected) << "no draw may be consumed";

    // max() is min + range, 7 + 10 = 17, even with the switch off. SetMax(20) keeps min and stores
    // the new width, 20 - 7 = 13.
    EXPECT_EQ(r.max(), 17);
    r.SetMax(20);
    EXPECT_EQ(r.range, 13);
    EXPECT_EQ(r.min, 7);
    EXPECT_EQ(r.max(), 20);
}

TEST(MinRangeInt, OpenIntervalDrawsBelowItsUpperEnd) {
    test::ScopedEngine engine;
    Random::InitState(2);
    const MinRangeInt r(-2, 4);  // -2 up to but not including 2
    // The constructor without a switch turns the interval on, whereas a default-made value starts
    // with it off.
    EXPECT_TRUE(r.useRange);
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(r.random());
    EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1}));
}

TEST(MinRangeFloat, DrawsLikeItsRelatives) {
    test::ScopedEngine engine;
    const uint32_t expected = FirstDrawAfter(9);
    Random::InitState(9);
    EXPECT_EQ(MinRangeFloat(false, 1.5f, 10).random(), 1.5f);
    EXPECT_EQ(Random::NextU32(), expected) << "a collapsed interval draws nothing";

    Random::InitState(9);
    // The upper end is min plus width, 1.5 + 10 = 11.5. Exact equality holds because both sides
    // start from the same seed and make the same draw.
    const float want = Random::Range(1.5f, 11.5f);
    Random::InitState(9);
    EXPECT_EQ(MinRangeFloat(1.5f, 10).random(), want);
}

// The switch governs random() only. With min 1 and width 2, Lerp(0.5) is 1 + 0.5 * 2 = 2, and t
// outside 0 to 1 is clamped to the ends 1 and 3.
TEST(MinRangeFloat, LerpSpansMinToMinPlusRangeWhateverTheSwitch) {
    for (bool use : {true, false}) {
        const MinRangeFloat r(use, 1, 2);
        EXPECT_FLOAT_EQ(r.Lerp(0.5f), 2) << use;
        EXPECT_FLOAT_EQ(r.Lerp(2), 3) << use;
        EXPECT_FLOAT_EQ(r.Lerp(-1), 1) << use;
    }
}

// Each vector draw must take one float draw per component, x first, so a
// seeded run is reproducible component by component.
TEST(RangeVectors, DrawOncePerComponentInOrder) {
    test::ScopedEngine engine;
    const uint32_t seed = 77;
    // Builds the expected values with one scalar draw per pair, in list order, from the same seed
    // that seeded() uses. A vector that drew y before x, or drew one shared factor, would not
    // match.
    auto draws = [&](std::initializer_list<std::pair<float, float>> ends) {
        Random::InitState(seed);
        std::vector<float> out;
        for (auto [a, b] : ends) out.push_back(Random::Range(a, b));
        return out;
    };
    auto seeded = [&](auto make) {
        Random::InitState(seed);
        return make();
    };

    // The z width is negative on purpose: 3 + -3 = 0, so that component is drawn between 3 and 0
    // with its ends reversed.
    const Vector3 lo(1, -2, 3), hi(4, 5, 30), width(0.5f, 10, -3);
    const Vector3 v3 = seeded([&] { return MinMaxVector3(lo, hi).random(); });
    EXPECT_EQ((std::vector<float>{v3.x, v3.y, v3.z}), draws({{1, 4}, {-2, 5}, {3, 30}}));

    const Vector2 v2 = seeded([&] { return MinMaxVector2(Vector2(lo), Vector2(hi)).random(); });
    EXPECT_EQ((std::vector<float>{v2.x, v2.y}), draws({{1, 4}, {-2, 5}}));

    const Vector3 r3 = seeded([&] { return MinRangeVector3(lo, width).random(); });
    EXPECT_EQ((std::vector<float>{r3.x, r3.y, r3.z}), draws({{1, 1.5f}, {-2, 8}, {3, 0}}));

    const Vector2 r2 = seeded([&] { return MinRangeVector2(Vector2(lo), Vector2(width)).random(); });
    EXPECT_EQ((std::vector<float>{r2.x, r2.y}), draws({{1, 1.5f}, {-2, 8}}));

    // Collapsed: the lower corner, and the stream is untouched.
    const uint32_t expected = FirstDrawAfter(seed);
    // One seed covers both collapsed calls, so a draw by either would shift the raw value checked
    // after them.
    Random::InitState(seed);
    EXPECT_EQ(MinRangeVector3(false, lo, width).random(), lo);
    EXPECT_EQ(MinRangeVector2(false, Vector2(lo), Vector2(width)).random(), Vector2(lo));
    EXPECT_EQ(Random::NextU32(), expected);
}

// Unlike the scalar intervals, vectors extrapolate: at t = 1.5, x is 0 + 1.5 * 2 = 3 and z is -4 +
// 1.5 * 4 = 2. A component with equal ends, like y here, stays at 2 for any t.
TEST(RangeVectors, LerpIsNotClamped) {
    const MinMaxVector3 r(Vector3(0, 2, -4), Vector3(2, 2, 0));
    EXPECT_EQ(r.Lerp(1.5f), Vector3(3, 2, 2));
    EXPECT_EQ(r.Lerp(-0.5f), Vector3(-1, 2, -6));
    EXPECT_EQ(r.range(), Vector3(2, 0, 4));
    EXPECT_EQ(MinMaxVector2(Vector2(1, 1), Vector2(3, 0)).Lerp(2), Vector2(5, -1));
}

TEST(RangeValues, TextFormShowsTwoNumbersInGeneralForm) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {MinMaxFloat(2.5f, 3).ToString(), "2.5 - 3"},
        {MinMaxFloat(-0.1f, 1.0f / 3).ToString(), "-0.1 - 0.33333334"},
        {MinMaxFloat(1e20f, 0).ToString(), "1e+20 - 0"},
        {MinMaxInt(-3, 12).ToString(), "-3 - 12"},
        {MinRangeFloat(1, 2).ToString(), "1 - 2"},  // the width, not the upper end 3
        {MinRangeInt(true, 5, 10).ToString(), "5 - 10"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Designers set these in scene files as objects with the fields by name.
TEST(RangeValues, LoadFromSceneDataAndWriteBack) {
    // The name given here is used only as the prefix of error messages, which the last check
    // relies on.
    LoadContext ctx("snippet.json", nullptr, nullptr);

    MinMaxFloat pitch;
    ReadValue(ctx, Json::parse(R"({"min": 0.9, "max": 1.25})"), pitch);
    EXPECT_EQ(pitch, MinMaxFloat(0.9f, 1.25f));

    MinRangeVector3 spread;
    ReadValue(ctx, Json::parse(R"({"useRange": true, "range": [0.5, 0, 2]})"), spread);
    EXPECT_EQ(spread, MinRangeVector3(true, Vector3(0), Vector3(0.5f, 0, 2))) << "unwritten fields keep zero";

    MinRangeInt rank;
    ReadValue(ctx, Json::parse(R"({"min": 3, "range": 4})"), rank);
    EXPECT_EQ(rank, MinRangeInt(false, 3, 4)) << "useRange defaults to off";

    SaveContext save(nullptr, nullptr);
    MinRangeVector3 back;
    // Writing and reading back must restore the switch as well as the numbers, since equality
    // compares it too.
    ReadValue(ctx, WriteValue(save, spread), back);
    EXPECT_EQ(back, spread);

    // Field names are case-sensitive, so "Max" is unknown rather than a spelling of "max".
    // Refusing it keeps a designer's typo from leaving the default in place unnoticed.
    MinMaxInt typo;
    try {
        ReadValue(ctx, Json::parse(R"({"min": 1, "Max": 6})"), typo);
        ADD_FAILURE() << "an unknown field must not load";
    } catch (const LoadError& e) {
        // The message must give the file, the path to the field and the reason, so the mistake can
        // be found in the scene data.
        EXPECT_NE(std::string(e.what()).find("snippet.json: /Max: unknown field"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace shimmer
