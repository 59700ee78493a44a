// Animation curves: Hermite evaluation, clamping outside the keys, and the
// scene-file form with its errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/anim/animation_curve.h"
#include "platform/core/scene_file.h"
#include "support/engine_fixture.h"
#include "toolkit/animate_transform_functions.h"

namespace shimmer {
namespace {

// Covers the curve in two ways: directly, by evaluating and editing keys in memory with no engine,
// and through scene text, where a fixture wraps a curve in a small scene that is loaded, written
// out and loaded again. The direct tests fix the arithmetic and the key order; the file tests fix
// the defaults for fields left out and the errors for curves that must be refused.
TEST(AnimationCurve, Evaluates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Slopes of 1 over a segment 2 long trace the straight line only when the tangents
    // are scaled by the segment's length.
    const AnimationCurve line2({{0, 0, 1, 1}, {2, 2, 1, 1}});
    // With flat tangents a quarter of the way gives 3 * 0.0625 - 2 * 0.015625 = 0.15625, well
    // below the 0.25 of a straight line.
    const AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    // The middle key is higher than both ends, so hitting 1.5 at time 0.5 shows that the curve
    // passes through its keys.
    const AnimationCurve overshoot({{0, 0, 0, 0}, {0.5f, 1.5f, 0, 0}, {1, 1, 0, 0}});
    struct Case {
        const char* what;
        AnimationCurve curve;
        float time;
        float expected;
    } cases[] = {
        {"no keys", AnimationCurve(), 0.5f, 0},
        {"one key, before", AnimationCurve::Constant(3), -10, 3},
        {"one key, after", AnimationCurve::Constant(3), 10, 3},
        {"linear, middle", AnimationCurve::Linear(0, 0, 1, 1), 0.5f, 0.5f},
        {"linear, on the last key", AnimationCurve::Linear(0, 0, 1, 1), 1, 1},
        {"before the first key", AnimationCurve::Linear(1, 5, 2, 7), 0, 5},
        {"after the last key", AnimationCurve::Linear(1, 5, 2, 7), 3, 7},
        {"long segment, quarter", line2, 0.5f, 0.5f},
        {"long segment, three quarters", line2, 1.5f, 1.5f},
        {"flat tangents, quarter", ease, 0.25f, 0.15625f},
        {"flat tangents, middle", ease, 0.5f, 0.5f},
        {"through a middle key", overshoot, 0.5f, 1.5f},
        {"not a number", AnimationCurve::Linear(0, 2, 1, 4), nan, 2},
    };
    // For line2 at time 0.5, tangents scaled by the length of 2 give 0.28125 + 0.3125 - 0.09375 =
    // 0.5; unscaled they would give 0.40625. A time that is not a number gives the first key's
    // value.
    for (const Case& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.time), c.expected, 1e-5f) << c.what;
}

// The constructor sorts keys given out of order, and AddKey returns the index at which the key
// ended up.
TEST(AnimationCurve, KeysAreKeptInTimeOrder) {
    AnimationCurve c({{1, 10, 0, 0}, {0, 0, 0, 0}});
    EXPECT_EQ(c.keys().front().time, 0);
    EXPECT_EQ(c.AddKey({0.5f, 7, 0, 0}), 1);
    EXPECT_EQ(c.AddKey({1, 20, 0, 0}), 2) << "a key at an existing time replaces it";
    ASSERT_EQ(c.length(), 3);
    // Time 5 is past the end, so this reads the last key and shows that its value of 10 was
    // replaced by 20.
    EXPECT_EQ(c.Evaluate(5), 20);
    EXPECT_EQ(c.Evaluate(0.5f), 7);
}

class AnimationCurveFile : public test::EngineTest {
protected:
    AnimationCurveFile() {
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        Remake(desc);
    }
    // The curve's text is pasted in as it is, so a test can also pass one of the wrong type or
    // with bad fields.
    static std::string Scene(const std::string& curve) {
        return R"({"format": "shimmer/1", "nodes": [{"name": "Anim", "components": [
            {"type": "AnimateTransformFunctions", "animEasingCurves": [
              {"animEasingCurveName": "C", "animEasingCurve": )" + curve + "}]}]}]}";
    }
    test::TempDir assets_;
};

TEST_F(AnimationCurveFile, ReadsAndWritesBack) {
    assets_.Write("scenes/Curve.json",
                  Scene(R"([{"time": 0, "value": 0, "outTangent": 2}, {"time": 1, "value": 1, "inTangent": 0.5}])"));
    ASSERT_TRUE(engine().LoadSceneNow("Curve"));
    auto* a = engine().activeScene().Find("Anim")->GetComponent<AnimateTransformFunctions>();
    ASSERT_EQ(a->animEasingCurves.size(), 1u);
    const AnimationCurve& c = a->animEasingCurves[0].animEasingCurve;
    ASSERT_EQ(c.length(), 2);
    EXPECT_EQ(c.keys()[0].outTangent, 2);
    EXPECT_EQ(c.keys()[0].inTangent, 0) << "a tangent left out is flat";
    EXPECT_EQ(c.keys()[1].inTangent, 0.5f);

    // Loading the written text again shows that the writer's output is accepted by the reader, not
    // only that it contains the tangent.
    const std::string text = SceneFileText(engine().activeScene(), &engine().assets());
    std::string error;
    EXPECT_TRUE(TextLoads(text, "scenes/Curve.json", engine().assets(), false, error)) << error;
    EXPECT_NE(text.find("\"outTangent\": 2"), std::string::npos) << text;
}

TEST_F(AnimationCurveFile, RefusesBadCurves) {
    std::string tooMany = "[";
    // Counting up to and including kMaxKeys gives one key too many. The times increase, so the
    // count is the only thing wrong.
    for (int i = 0; i <= AnimationCurve::kMaxKeys; ++i)
        tooMany += (i ? "," : "") + std::string(R"({"time": )") + std::to_string(i) + "}";
    tooMany += "]";
    // Two keys at the same time are refused in a file, although AddKey would replace the first.
    // The time 1e300 is valid JSON but too large for a float.
    struct Case {
        const char* curve;
        const char* message;
    } cases[] = {
        {R"({"time": 0})", "expected an array of keys"},
        {R"([{"time": 1}, {"time": 0}])", "expected the keys' times to increase"},
        {R"([{"time": 1}, {"time": 1}])", "expected the keys' times to increase"},
        {R"([{"time": 0, "value": "high"}])", "a number"},
        {R"([{"time": 0, "slope": 1}])", "unknown field \"slope\""},
        {R"([{"time": 1e300}])", "a number"},
        {tooMany.c_str(), "elements"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(TextLoads(Scene(c.curve), "scenes/Bad.json", engine().assets(), false, error)) << c.curve;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The error must also say which field held the bad curve, so that it can be found in a
        // large scene.
        EXPECT_NE(error.find("animEasingCurve"), std::string::npos) << "names the field: " << error;
    }
}

}  // namespace
}  // namespace shimmer
