// Single tweens: node properties, eases, delays, snapping, loops, finishing,
// clocks, dying with the target, stopping by target, the pool.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/time.h"
#include "platform/tween/tween_fixture.h"

namespace shimmer {
namespace {

using test::Fader;
using test::FadeTo;

// Steps an engine through frames of an eighth of a second and checks what single tweens write,
// report and leave behind. A typical test starts a tween, chains options onto the returned handle
// before the first frame, advances time, then reads the target or a captured local along with the
// handle's state. The node, fader and log come from the fixture, while callbacks capture locals by
// reference. Eighths are exact in binary, so many checks can ask for equality. The scene test
// builds its own engine with the same step.
class Tweens : public test::TweenTest {};

// Each axis is held to an absolute tolerance, because values that pass through a parent's
// transform or an angle conversion pick up float error.
void ExpectNear(const Vector3& got, const Vector3& want, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST_F(Tweens, NodePropertiesGoHalfWayThenLandOnTheTarget) {
    struct Case {
        const char* name;
        std::function<TweenHandle(SceneNode&)> start;
        std::function<Vector3(SceneNode&)> read;
        Vector3 half, end;
    };
    // The child starts at its parent's origin, world (10, 0, 0), so half way to (10, 0, 4) is (10,
    // 0, 2). Going from yaw 0 to 270 means turning back 90 degrees, and half of that, -45, reads
    // as 315.
    const std::vector<Case> cases = {
        {"world position under a moved, turned, scaled parent",
         [](SceneNode& n) { return Tween::MoveTo(n, {10, 0, 4}, 1); },
         [](SceneNode& n) { return n.position(); }, {10, 0, 2}, {10, 0, 4}},
        {"local position", [](SceneNode& n) { return Tween::LocalMoveTo(n, {2, 4, 0}, 1); },
         [](SceneNode& n) { return n.localPosition(); }, {1, 2, 0}, {2, 4, 0}},
        {"local scale", [](SceneNode& n) { return Tween::ScaleTo(n, {3, 3, 5}, 1); },
         [](SceneNode& n) { return n.localScale(); }, {2, 2, 3}, {3, 3, 5}},
        {"local rotation", [](SceneNode& n) { return Tween::LocalRotateTo(n, Vector3(0, 90, 0), 1); },
         [](SceneNode& n) { return n.localEulerAngles(); }, {0, 45, 0}, {0, 90, 0}},
        {"world rotation from the parent's yaw of 30",
         [](SceneNode& n) { return Tween::RotateTo(n, Vector3(0, 90, 0), 1); },
         [](SceneNode& n) { return n.eulerAngles(); }, {0, 60, 0}, {0, 90, 0}},
        {"rotation takes the shortest way: 270 is a quarter turn back",
         [](SceneNode& n) { return Tween::LocalRotateTo(n, Vector3(0, 270, 0), 1); },
         [](SceneNode& n) { return n.localEulerAngles(); }, {0, 315, 0}, {0, 270, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneNode* parent = engine().CreateNode("parent");
        parent->SetLocalPosition({10, 0, 0});
        parent->SetLocalEulerAngles({0, 30, 0});
        // The scale of 2 and the yaw of 30 keep local and world numbers apart: a world target
        // written as a local one would land somewhere else.
        parent->SetLocalScale(Vector3(2));
        SceneNode* child = parent->CreateChild("child");
        TweenHandle h = c.start(*child).Easing(Ease::Linear);
        Seconds(0.5);
        ExpectNear(c.read(*child), c.half);
        EXPECT_TRUE(h.IsPlaying());
        Seconds(0.5);
        ExpectNear(c.read(*child), c.end);
        // The handle must report the end in the same frame that writes the last value, not one
        // frame later.
        EXPECT_FALSE(h.IsPlaying());
        engine().DestroyImmediate(*parent);
    }
}

// At half time OutQuad gives 1 - (1 - 0.5)^2 = 0.75 and InCubic gives 0.5^3 = 0.125, so neither
// can be mistaken for a linear 0.5.
TEST_F(Tweens, DefaultEaseIsOutQuadAndAnotherCanBeChosen) {
    float a = -1, b = -1;
    Tween::Float(nullptr, 0, 1, 1, [&](float v) { a = v; });
    Tween::Float(nullptr, 0, 1, 1, [&](float v) { b = v; }).Easing(Ease::InCubic);
    Seconds(0.5);
    EXPECT_FLOAT_EQ(a, 0.75f);
    EXPECT_FLOAT_EQ(b, 0.125f);
}

// The start value is read when the delay runs out, not when the tween is made. From 2 to 4 the
// middle is 3; a start of 0 kept from creation would give 2.
TEST_F(Tweens, DelayWaitsThenStartsFromWhereTheTargetIsThen) {
    Tween::LocalMoveTo(*node, {4, 0, 0}, 1).Delay(0.5f).Easing(Ease::Linear);
    Seconds(0.25);
    node->SetLocalPosition({2, 0, 0});  // moved by something else while the tween waits
    Seconds(0.125);
    EXPECT_EQ(node->localPosition(), Vector3(2, 0, 0)) << "a waiting tween writes nothing";
    Seconds(0.625);  // 0.5 s past the delay
    ExpectNear(node->localPosition(), {3, 0, 0});
    Seconds(0.5);
    EXPECT_EQ(node->localPosition(), Vector3(4, 0, 0));
}

TEST_F(Tweens, SnappingRoundsToWholePixels) {
    SceneNode* other = engine().CreateNode("other");
    Tween::LocalMoveTo(*node, {10, -10, 0}, 1).Easing(Ease::Linear).Snapping();
    Tween::LocalMoveTo(*other, {10, -10, 0}, 1).Easing(Ease::Linear);
    Frames(1);  // 1.25, -1.25
    EXPECT_EQ(node->localPosition(), Vector3(1, -1, 0));
    EXPECT_EQ(other->localPosition(), Vector3(1.25f, -1.25f, 0));
    // Rounding applies to the eased value, not to the last rounded one: three frames give 3.75 and
    // so 4, while adding 1.25 to a rounded position each frame would give 1, 2, 3.
    Frames(2);  // 3.75, -3.75
    EXPECT_EQ(node->localPosition(), Vector3(4, -4, 0));
}

TEST_F(Tweens, LoopsRestartFromTheStartAndFinishOnce) {
    float v = -1;
    int finished = 0;
    TweenHandle h = Tween::Float(nullptr, 0, 1, 1, [&](float x) { v = x; })
                        .Easing(Ease::Linear)
                        .Loops(2)
                        .OnFinished([&] { ++finished; });
    Seconds(0.5);
    EXPECT_FLOAT_EQ(v, 0.5f);
    // 1.25 s have now passed, so the first loop is over and the second is a quarter through. The
    // overshoot carries into the new loop, and OnFinished waits for the last one.
    Seconds(0.75);
    EXPECT_FLOAT_EQ(v, 0.25f) << "the second loop starts again from 0";
    EXPECT_EQ(finished, 0);
    Seconds(0.75);
    EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(h.IsPlaying());
    // Stepping well past the end shows that a finished tween does not report again.
    Seconds(2);
    EXPECT_EQ(finished, 1);

    TweenHandle endless = Tween::Float(nullptr, 0, 1, 1, [&](float x) { v = x; })
                              .Easing(Ease::Linear)
                              .Loops(kEndless)
                              .OnFinished([&] { ++finished; });
    Seconds(10.25);
    EXPECT_FLOAT_EQ(v, 0.25f);
    EXPECT_TRUE(endless.IsPlaying());
    EXPECT_EQ(finished, 1);
}

// Zero length must not divide by zero or wait: the first frame writes the target value and reports
// the finish once.
TEST_F(Tweens, ZeroLengthTweenLandsAtOnce) {
    int finished = 0;
    TweenHandle h = FadeTo(*fader, 0, 0).OnFinished([&] { ++finished; });
    Frames(1);
    EXPECT_EQ(fader->alpha, 0.0f);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(h.IsPlaying());
}

TEST_F(Tweens, RunOnScaledGameTimeUnlessMarkedRealTime) {
    struct Case {
        float timeScale;
        bool realTime;
        float after;  // the value after 0.5 s of real time
    };
    for (const Case c : {Case{1, false, 0.5f}, Case{0.5f, false, 0.25f}, Case{0, false, 0.0f},
                         Case{0, true, 0.5f}, Case{0.01f, true, 0.5f}}) {
        SCOPED_TRACE("time scale " + std::to_string(c.timeScale) + (c.realTime ? ", real time" : ""));
        engine().SetTimeScale(c.timeScale);
        // Starting at -1 tells "never called" from "called with 0": at time scale 0 the tween must
        // still hand over its start value while it stands still.
        float v = -1;
        TweenHandle h = Tween::Float(nullptr, 0, 1, 1, [&](float x) { v = x; }).Easing(Ease::Linear).RealTime(c.realTime);
        Frames(4);
        EXPECT_FLOAT_EQ(v, c.after);
        EXPECT_TRUE(h.IsPlaying());
        // The callback holds a reference to this pass's v, so the tween has to end before v goes
        // out of scope.
        h.Kill();
    }
}

TEST_F(Tweens, DiesQuietlyWithItsTarget) {
    int finished = 0, updates = 0;
    SceneNode* doomed = engine().CreateNode("doomed");
    Tween::LocalMoveTo(*doomed, {1, 0, 0}, 1).OnFinished([&] { ++finished; });
    TweenHandle owned = Tween::Float(fader, 0, 1, 1, [&](float) {
                            ++updates;
                            fader->alpha = 0.5f;  // safe: the tween dies with its owner
                        }).OnFinished([&] { ++finished; });
    Frames(2);
    EXPECT_EQ(updates, 2);
    engine().Destroy(*doomed);
    node->DestroyComponent(*fader);
    Frames(1);  // both go at the end of this frame
    // Destroy is deferred, so the tween may still update once in the frame just run. The count is
    // taken after that frame and must not move from here on.
    const int seen = updates;
    Seconds(2);
    EXPECT_EQ(updates, seen);
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(owned.IsPlaying());
    EXPECT_EQ(Tween::PlayingCount(), 0);
}

TEST_F(Tweens, StopAllStopsOnlyThatTargetsTweensWhereTheyAre) {
    SceneNode* other = engine().CreateNode("other");
    int finished = 0;
    Tween::LocalMoveTo(*node, {8, 0, 0}, 1).Easing(Ease::Linear).OnFinished([&] { ++finished; });
    Tween::ScaleTo(*node, Vector3(3), 1).Easing(Ease::Linear);
    TweenHandle fade = FadeTo(*fader, 0, 1);  // the fader is its own target, not the node
    Tween::LocalMoveTo(*other, {8, 0, 0}, 1).Easing(Ease::Linear);
    Seconds(0.25);
    // Counts the move and the scale, but not the fade on the node's own component. A quarter of
    // the way in they stand at 8 * 0.25 = 2 and 1 + 2 * 0.25 = 1.5, and stopping neither jumps to
    // the end nor calls OnFinished.
    EXPECT_EQ(Tween::StopAll(*node), 2);
    Seconds(1);
    EXPECT_EQ(node->localPosition(), Vector3(2, 0, 0));
    EXPECT_EQ(node->localScale(), Vector3(1.5f));
    EXPECT_EQ(other->localPosition(), Vector3(8, 0, 0));
    EXPECT_EQ(fader->alpha, 0.0f);
    EXPECT_FALSE(fade.IsPlaying());
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(Tween::StopAll(*node), 0);
}

TEST_F(Tweens, IntegerTweenHandsOverRoundedValuesEveryStep) {
    std::vector<int> seen;
    Tween::Int(fader, 300, 1, 1, [&](int v) { seen.push_back(v); }).Easing(Ease::Linear);
    // Twice the tween's length is run, yet only eight values may arrive, the last exactly 1. The
    // halfway value, 150.5, is the tie that becomes 151.
    Seconds(2);
    // 300 - 299 t at every eighth of a second, rounded half away from zero.
    EXPECT_EQ(seen, (std::vector<int>{263, 225, 188, 151, 113, 76, 38, 1}));
}

TEST_F(Tweens, AStaleHandleCannotTouchTheTweenThatReusedItsRecord) {
    TweenHandle first = FadeTo(*fader, 0.5f, 0.125f);
    Frames(1);
    EXPECT_FALSE(first.IsPlaying());
    TweenHandle second = FadeTo(*fader, 0, 1).Easing(Ease::Linear);
    first.Kill();
    // Had these calls reached the second tween, the delay would hold alpha at 0.5 instead of
    // letting it fall to 0.25, and the Kill above would have stopped it.
    first.Loops(kEndless).Delay(5);
    Seconds(0.5);
    EXPECT_TRUE(second.IsPlaying());
    EXPECT_FLOAT_EQ(fader->alpha, 0.25f);
    EXPECT_FALSE(TweenHandle().IsPlaying());
    TweenHandle().Kill();  // an empty handle does nothing
}

TEST_F(Tweens, CallbacksMayMakeAndStopTweens) {
    // A finished tween starts the next one; an update stops its own owner's tweens.
    FadeTo(*fader, 0.5f, 0.25f).OnFinished([this] { FadeTo(*fader, 0, 0.25f).Easing(Ease::Linear); });
    SceneNode* other = engine().CreateNode("other");
    auto* second = other->AddComponent<Fader>();
    int updates = 0;
    Tween::Float(second, 0, 1, 1, [&](float v) {
        ++updates;
        // Stops the very tween whose callback is running. The values are 0.125, 0.25, 0.375 and
        // 0.5, so the fourth update is the last; left alone it would make eight.
        if (v >= 0.5f) Tween::StopAll(*second);
    }).Easing(Ease::Linear);
    Seconds(2);
    EXPECT_EQ(fader->alpha, 0.0f);
    EXPECT_EQ(updates, 4);
    EXPECT_EQ(Tween::PlayingCount(), 0);
}

// A 0.25 s tween lives for two frames, so the number alive levels off within a few frames. The
// record count taken in the sixth frame must then last for the other 54, which needs ended records
// to be used again.
TEST_F(Tweens, PoolStopsGrowingOnceWarm) {
    size_t warm = 0;
    for (int frame = 0; frame < 60; ++frame) {
        // Fifty short tweens a frame, as a busy interface makes them.
        for (int i = 0; i < 50; ++i) FadeTo(*fader, static_cast<float>(i), 0.25f);
        Frames(1);
        if (frame == 5) warm = tweens().RecordCount();
    }
    EXPECT_EQ(tweens().RecordCount(), warm);
    EXPECT_LE(Tween::PlayingCount(), 150);
}

TEST(TweensWithScenes, EveryTweenEndsWithTheScene) {
    test::TempDir assets;
    assets.Write("scenes/Empty.json", R"({"format": "shimmer/1", "name": "Empty", "nodes": []})");
    test::TempDir save;
    EngineDesc desc;
    desc.assetsDir = assets.path();
    desc.saveDir = save.path();
    desc.fixedFrameTime = 0.125;
    Engine engine(desc);
    SceneNode* n = engine.CreateNode("n");
    int updates = 0, finished = 0;
    // No owner: the callback would outlive whatever it captured if the tween outlived the scene.
    Tween::Float(nullptr, 0, 1, 5, [&](float) { ++updates; }).OnFinished([&] { ++finished; });
    Tween::LocalMoveTo(*n, {1, 1, 1}, 5).OnFinished([&] { ++finished; });
    engine.StepFrames(2);
    ASSERT_TRUE(engine.LoadSceneNow("Empty"));
    EXPECT_EQ(Tween::PlayingCount(), 0);
    // 60 frames are 7.5 s, longer than either tween's 5 s, so one that survived the load would
    // have updated and finished by now.
    engine.StepFrames(60);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(finished, 0);
}

}  // namespace
}  // namespace shimmer

namespace shimmer {
namespace {

// One tween throws from its update and the other from OnFinished, after its fade is done. Neither
// exception may escape the frame step or hold up the move beside them.
TEST_F(Tweens, ACallbackThatThrowsIsReportedOnceAndItsTweenStops) {
    int updates = 0;
    TweenHandle bad = Tween::Float(fader, 0, 1, 1, [&](float) {
        ++updates;
        throw std::runtime_error("no label");
    });
    TweenHandle sad = FadeTo(*fader, 0.5f, 0.25f).OnFinished([] { throw std::runtime_error("gone"); });
    Tween::LocalMoveTo(*node, {1, 0, 0}, 0.5f);  // goes on beside them
    Seconds(1);
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(bad.IsPlaying());
    EXPECT_FALSE(sad.IsPlaying());
    EXPECT_EQ(node->localPosition(), Vector3(1, 0, 0));
    // One error per failing tween, although the run covers eight frames: the tween stops at its
    // first throw, so the log is not filled every frame.
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "tween: TestFader.OnUpdate on \"target\" threw: no label"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "threw: gone"));
}

// A property of a game kind whose getter or setter throws: one line, the tween stops.
TEST_F(Tweens, APropertyThatThrowsIsReportedOnceAndItsTweenStops) {
    static constexpr TweenProperty<float> kBrokenGet{
        [](Object&) -> float { throw std::runtime_error("cannot read"); },
        [](Object& o, const float& a) { static_cast<test::Fader&>(o).alpha = a; },
    };
    // Reading works here and writing fails, the reverse of kBrokenGet, so the two tweens fail at
    // different stages of a step.
    static constexpr TweenProperty<float> kBrokenSet{
        [](Object& o) { return static_cast<test::Fader&>(o).alpha; },
        [](Object&, const float&) { throw std::runtime_error("cannot write"); },
    };
    // A second node gives the setter's error its own node name, so the two log lines can be told
    // apart.
    SceneNode* other = engine().CreateNode("other");
    auto* second = other->AddComponent<test::Fader>();
    TweenHandle unread = Tween::To(*fader, kBrokenGet, 0, 1);
    TweenHandle unwritten = Tween::To(*second, kBrokenSet, 0, 1);
    Tween::LocalMoveTo(*node, {1, 0, 0}, 0.5f);  // goes on beside them
    Seconds(1);
    EXPECT_FALSE(unread.IsPlaying());
    EXPECT_FALSE(unwritten.IsPlaying());
    EXPECT_EQ(fader->alpha, 1.0f) << "never written from a value it could not read";
    EXPECT_EQ(node->localPosition(), Vector3(1, 0, 0));
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "tween: TestFader.property getter on \"target\" threw: cannot read"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "tween: TestFader.property setter on \"other\" threw: cannot write"));
}

}  // namespace
}  // namespace shimmer
