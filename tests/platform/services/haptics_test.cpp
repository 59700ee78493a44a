// The haptics service: what reaches the vibrator on the simulated Android
// runtime at each API level, and that nothing reaches Java elsewhere.
#include <gtest/gtest.h>

#include "backend/android/simulated_java_runtime.h"
#include "platform/services/haptics.h"
#include "platform/services/java_bridge.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

using Vibration = SimulatedJavaRuntime::Vibration;

// Shared setup for the haptics tests: an engine on the chosen platform, Android unless a derived
// fixture passes another. Requests go in through Haptics::Play and are checked at the far end, in
// the calls and vibrations the simulated runtime recorded, and in the log.
class HapticsTest : public test::EngineTest {
protected:
    explicit HapticsTest(DevicePlatform platform = DevicePlatform::Android) : EngineTest(1.0 / 60, platform) {}
    // Looked up from the current engine on every call, so that after Remake the tests talk to the
    // new engine's runtime.
    SimulatedJavaRuntime& java() { return *SimulatedJavaRuntime::Of(engine()); }
};

struct KindCase {
    HapticKind kind;
    std::vector<int64_t> timings;
    std::vector<int32_t> amplitudes;
    bool oneShot;
};

// Pattern timings alternate pause and pulse, starting with a pause of 0, so the even entries have
// amplitude 0. Warning reads: wait 0 ms, 80 ms at 255, pause 20, 40 ms at 120. Both lists of a row
// must have the same length.
const KindCase kKinds[] = {
    {HapticKind::Selection, {20}, {50}, true},
    {HapticKind::Success, {0, 20, 20, 80, 80, 20, 20, 80}, {0, 50, 0, 255, 0, 50, 0, 255}, false},
    {HapticKind::Warning, {0, 80, 20, 40}, {0, 255, 0, 120}, false},
    {HapticKind::Failure, {0, 40, 20, 40, 20, 80, 20, 20}, {0, 120, 0, 120, 0, 255, 0, 50}, false},
    {HapticKind::LightImpact, {20}, {50}, true},
    {HapticKind::MediumImpact, {40}, {120}, true},
    {HapticKind::HeavyImpact, {80}, {255}, true},
};

TEST_F(HapticsTest, EachKindPlaysItsTimingsAndAmplitudesFromApi26) {
    for (int level : {26, 33}) {
        EngineDesc desc;
        desc.platform = DevicePlatform::Android;
        // A new engine for each level starts with empty records, which the list of expected
        // vibrations, also new for each level, relies on.
        Remake(desc);
        java().SetSdkInt(level);
        std::vector<Vibration> expected;
        for (const KindCase& k : kKinds) {
            Haptics::Play(k.kind);
            // The -1 is Android's repeat index for "play once"; one-shots are expected with it
            // too.
            expected.push_back({"vibrate(VibrationEffect)", k.timings, k.amplitudes, -1});
            EXPECT_TRUE(log.Contains(LogLevel::Info, std::string("haptic ") + ToString(k.kind)));
            // The call that makes the effect is expected third from the end, with two more calls
            // recorded after it. A change to the number of calls per request moves this index.
            const std::string& made = java().calls()[java().calls().size() - 3];
            EXPECT_NE(made.find(k.oneShot ? ".createOneShot(JI)" : ".createWaveform([J[II)"), std::string::npos) << made;
        }
        EXPECT_EQ(java().vibrations(), expected) << "API level " << level;
        for (const std::string& call : java().calls()) EXPECT_EQ(call.find("throws"), std::string::npos) << call;
        // Only the vibrator service and the effect class stay held, for the next requests.
        EXPECT_EQ(java().liveHandleCount(), 2u);
    }
}

// Amplitudes are dropped here: Warning arrives as {0, 80, 20, 40} with an empty amplitude list.
TEST_F(HapticsTest, BelowApi26OneShotsArePlainAndPatternsAreTimingsAlone) {
    java().SetSdkInt(25);
    std::vector<Vibration> expected;
    for (const KindCase& k : kKinds) {
        Haptics::Play(k.kind);
        if (k.oneShot) expected.push_back({"vibrate(long)", k.timings, {}, -1});
        else expected.push_back({"vibrate(long[],int)", k.timings, {}, -1});
    }
    EXPECT_EQ(java().vibrations(), expected);
    for (const std::string& call : java().calls())
        EXPECT_EQ(call.find("VibrationEffect"), std::string::npos) << "no effects below 26: " << call;
}

class HapticsOffAndroid : public HapticsTest, public ::testing::WithParamInterface<DevicePlatform> {
protected:
    HapticsOffAndroid() : HapticsTest(GetParam()) {}
};

TEST_P(HapticsOffAndroid, NothingReachesJavaButEveryRequestIsLogged) {
    for (const KindCase& k : kKinds) Haptics::Play(k.kind);
    // The bridge records even the calls it refuses, so an empty record means that Haptics stopped
    // before reaching it.
    EXPECT_TRUE(java().calls().empty());
    int lines = 0;
    for (const auto& l : log.lines()) lines += l.level == LogLevel::Info && l.text.rfind("haptic ", 0) == 0;
    // One line for each row of kKinds, as no kind is requested twice; a new row changes this
    // number.
    EXPECT_EQ(lines, 7);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// A coin shower asks for a vibration per coin: each request still plays and is
// counted, but only the first of a kind writes a line.
TEST_F(HapticsTest, RepeatedRequestsAreCountedWithOneLinePerKind) {
    java().SetSdkInt(30);
    for (int i = 0; i < 50; ++i) Haptics::Play(HapticKind::LightImpact);
    Haptics::Play(HapticKind::Success);
    Haptics::Play(static_cast<HapticKind>(99));  // outside the enumeration: played as Selection
    const HapticsSystem& haptics = *engine().GetSystem<HapticsSystem>();
    EXPECT_EQ(haptics.Count(HapticKind::LightImpact), 50u);
    EXPECT_EQ(haptics.Count(HapticKind::Success), 1u);
    // This one comes from the request with value 99.
    EXPECT_EQ(haptics.Count(HapticKind::Selection), 1u);
    EXPECT_EQ(haptics.Count(HapticKind::HeavyImpact), 0u);
    EXPECT_EQ(java().vibrations().size(), 52u) << "every request reaches the motor";
    std::vector<std::string> lines;
    for (const auto& l : log.lines())
        if (l.text.rfind("haptic ", 0) == 0) lines.push_back(l.text);
    // Lines stand in order of first request. Value 99 is counted under Selection, but its line
    // names the value asked for, hence the "?".
    EXPECT_EQ(lines, (std::vector<std::string>{"haptic LightImpact", "haptic Success", "haptic ?"}));
}

// The last argument names each instance after its platform; GoogleTest needs these names to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Platforms, HapticsOffAndroid,
                         ::testing::Values(DevicePlatform::Desktop, DevicePlatform::IOS, DevicePlatform::Editor),
                         [](const auto& info) { return std::string(ToString(info.param)); });

}  // namespace
}  // namespace shimmer
