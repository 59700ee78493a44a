// Sequences: placing tweens on the timeline, loops that start again from the
// first tween, endless loops ended by stopping their target, dying with a
// target, and the mistakes a caller can make.
#include <gtest/gtest.h>

#include <vector>

#include "platform/services/log.h"
#include "platform/tween/tween_fixture.h"

namespace shimmer {
namespace {

using test::Fader;
using test::FadeTo;

class Sequences : public test::TweenTest {
protected:
    TweenHandle Move(const Vector3& to, float seconds) {
        return Tween::LocalMoveTo(*node, to, seconds).Easing(Ease::Linear);
    }
    void ExpectAt(const Vector3& want) {
        const Vector3 p = node->localPosition();
        EXPECT_NEAR(p.x, want.x, 1e-5f);
        EXPECT_NEAR(p.y, want.y, 1e-5f);
        EXPECT_NEAR(p.z, want.z, 1e-5f);
    }
};

TEST_F(Sequences, AppendedTweensPlayInTurnEachFromWhereTheLastEnded) {
    TweenSequence s = Tween::NewSequence();
    s.Append(Move({4, 0, 0}, 1)).Append(Move({4, 4, 0}, 1));
    EXPECT_FLOAT_EQ(s.Duration(), 2);
    Seconds(0.5);
    ExpectAt({2, 0, 0});
    Seconds(1);
    ExpectAt({4, 2, 0});
    Seconds(0.5);
    ExpectAt({4, 4, 0});
    EXPECT_FALSE(s.IsPlaying());
}

TEST_F(Sequences, JoinInsertAndIntervalsPlaceTweensOnTheTimeline) {
    std::vector<std::string> events;
    TweenSequence s = Tween::NewSequence();
    s.Append(Move({4, 0, 0}, 1).OnFinished([&] { events.push_back("move"); }))
        .Join(Tween::ScaleTo(*node, Vector3(2), 0.5f).OnFinished([&] { events.push_back("scale"); }))
        .AppendInterval(0.5f)
        .Insert(0.25f, FadeTo(*fader, 0, 0.5f).Easing(Ease::Linear).OnFinished([&] { events.push_back("fade"); }))
        .OnFinished([&] { events.push_back("sequence"); });
    EXPECT_FLOAT_EQ(s.Duration(), 1.5f);
    Seconds(0.25);
    EXPECT_EQ(fader->alpha, 1.0f) << "the inserted fade starts at 0.25 s";
    ExpectAt({1, 0, 0});  // the joined scale runs beside the move
    Seconds(0.25);
    EXPECT_FLOAT_EQ(fader->alpha, 0.5f);
    Seconds(0.5);
    EXPECT_EQ(events, (std::vector<std::string>{"scale", "fade", "move"}));
    Seconds(0.375);
    EXPECT_TRUE(s.IsPlaying()) << "the interval holds the sequence open";
    Seconds(0.125);
    EXPECT_EQ(events.back(), "sequence");
    EXPECT_FALSE(s.IsPlaying());
}

TEST_F(Sequences, JoinFollowsTheLastTweenPlacedNotTheLatestStart) {
    TweenSequence s = Tween::NewSequence();
    s.Append(Move({4, 0, 0}, 1))
        .Append(Move({0, 0, 0}, 1))
        .Insert(0, FadeTo(*fader, 0, 0.25f))
        .Join(Tween::ScaleTo(*node, Vector3(3), 0.25f));
    Seconds(0.25);
    EXPECT_EQ(node->localScale(), Vector3(3)) << "joined at 0 with the inserted fade, not at 1 s";
}

TEST_F(Sequences, EachLoopStartsAgainFromTheFirstTweensStart) {
    int finished = 0;
    TweenSequence s = Tween::NewSequence();
    s.Append(Move({4, 0, 0}, 0.5f)).Append(Move({4, 4, 0}, 0.5f)).Loops(2).OnFinished([&] { ++finished; });
    Seconds(1.25);
    ExpectAt({2, 0, 0});  // back at the first tween, from the first start (0, 0, 0), not from (4, 4, 0)
    EXPECT_EQ(finished, 0);
    Seconds(0.75);
    ExpectAt({4, 4, 0});
    EXPECT_EQ(finished, 1);
    Seconds(1);
    ExpectAt({4, 4, 0});
    EXPECT_EQ(finished, 1);
}

// The interface's wrong-colour flash: a zero-length fade to 0, then an endless
// sequence of a fade up and a fade down, each shorter than a frame, ended by
// stopping every tween on the image.
TEST_F(Sequences, EndlessFlashRunsUntilItsTargetIsStopped) {
    const float peak = 0.8f, half = 0.05f;
    FadeTo(*fader, 0, 0);
    TweenSequence s = Tween::NewSequence();
    s.Append(FadeTo(*fader, peak, half)).Append(FadeTo(*fader, 0, half)).Loops(kEndless);
    std::vector<float> seen;
    for (int i = 0; i < 4; ++i) {
        Frames(1);
        seen.push_back(fader->alpha);
    }
    // Frames of 0.125 s against loops of 0.1 s: 0.025, 0.05, 0.075, 0.0 into a loop.
    const float up = peak * EaseValue(kDefaultEase, 0.5f);
    const float down = peak * (1 - EaseValue(kDefaultEase, 0.5f));
    EXPECT_NEAR(seen[0], up, 1e-5);
    EXPECT_NEAR(seen[1], peak, 1e-5);
    EXPECT_NEAR(seen[2], down, 1e-5);
    EXPECT_NEAR(seen[3], 0.0f, 1e-5);
    Seconds(30);
    EXPECT_TRUE(s.IsPlaying());
    Frames(1);
    const float held = fader->alpha;
    EXPECT_EQ(Tween::StopAll(*fader), 1) << "the sequence holding the fades";
    EXPECT_FALSE(s.IsPlaying());
    Seconds(1);
    EXPECT_EQ(fader->alpha, held) << "the image keeps the alpha it had";
    EXPECT_EQ(Tween::PlayingCount(), 0);
}

TEST_F(Sequences, DieQuietlyWhenATargetIsDestroyed) {
    SceneNode* doomed = engine().CreateNode("doomed");
    int finished = 0;
    TweenSequence s = Tween::NewSequence();
    s.Append(Move({1, 0, 0}, 0.5f))
        .Append(Tween::ScaleTo(*doomed, Vector3(2), 0.5f))
        .Loops(kEndless)
        .OnFinished([&] { ++finished; });
    Seconds(0.25);
    engine().Destroy(*doomed);
    Seconds(2);
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(Tween::PlayingCount(), 0);
}

TEST_F(Sequences, RealTimeSequencePlaysWhileGameTimeStandsStill) {
    engine().SetTimeScale(0);
    TweenSequence s = Tween::NewSequence();
    s.AppendInterval(0.25f).Append(Move({4, 0, 0}, 1)).RealTime();
    TweenSequence still = Tween::NewSequence();
    still.Append(FadeTo(*fader, 0, 0.5f));
    Seconds(0.75);
    ExpectAt({2, 0, 0});
    EXPECT_EQ(fader->alpha, 1.0f);
    EXPECT_TRUE(still.IsPlaying());
}

TEST_F(Sequences, KillingAPlacedTweenStopsItsSequence) {
    TweenHandle first = Move({4, 0, 0}, 1);
    TweenSequence s = Tween::NewSequence();
    s.Append(first).Append(Move({0, 0, 0}, 1));
    Seconds(0.5);
    EXPECT_TRUE(first.IsPlaying());
    first.Kill();
    EXPECT_FALSE(s.IsPlaying());
    Seconds(1);
    ExpectAt({2, 0, 0});
}

TEST_F(Sequences, MisplacedTweensAreRefusedWithAWarning) {
    TweenHandle done = FadeTo(*fader, 0.5f, 0);
    Frames(1);
    log.Clear();
    TweenSequence a = Tween::NewSequence(), b = Tween::NewSequence();
    TweenHandle t = FadeTo(*fader, 0, 0.5f);
    a.Append(t);
    b.Append(t);  // already in a
    b.Append(done);  // finished
    b.Append(TweenHandle());
    EXPECT_EQ(log.Count(LogLevel::Warning), 3);
    EXPECT_FLOAT_EQ(a.Duration(), 0.5f);
    EXPECT_FLOAT_EQ(b.Duration(), 0);
    // An endless tween inside a sequence plays once.
    TweenSequence c = Tween::NewSequence();
    c.Append(FadeTo(*fader, 1, 0.25f).Loops(kEndless)).Append(FadeTo(*fader, 0, 0.25f));
    EXPECT_FLOAT_EQ(c.Duration(), 0.5f);
    EXPECT_EQ(log.Count(LogLevel::Warning), 4);
}

}  // namespace
}  // namespace shimmer

namespace shimmer {
namespace {

TEST_F(Sequences, RecordsOfAnEndedSequenceAreReusedCleanly) {
    // Ended before its first step, as a flash started and stopped in one frame.
    TweenSequence s = Tween::NewSequence();
    s.Append(Move({1, 0, 0}, 0.125f)).Append(Move({2, 0, 0}, 0.125f)).Loops(kEndless);
    Tween::StopAll(*node);
    Frames(1);
    ASSERT_FALSE(s.IsPlaying());
    // The sequence's records are handed out again: each new tween is stepped once a frame.
    std::vector<int> updates(8, 0);
    for (int& u : updates) Tween::Float(nullptr, 0, 1, 0.5f, [&u](float) { ++u; });
    Seconds(1);
    EXPECT_EQ(updates, std::vector<int>(8, 4));
    EXPECT_EQ(Tween::PlayingCount(), 0);
}

}  // namespace
}  // namespace shimmer
