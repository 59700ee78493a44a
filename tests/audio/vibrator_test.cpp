// The Vibrator component on the simulated Android runtime: the exact Java
// calls at each API level, handles released after each vibration and taken
// again for the next, and nothing at all off Android.
#include <gtest/gtest.h>

#include "audio/vibrator.h"
#include "backend/android/simulated_java_runtime.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Runs the component against a simulated Java runtime that logs each call as text and numbers the
// handles it gives out, #1, #2 and so on. A test sets the API level, makes the component,
// vibrates, then compares the log, the recorded vibrations and the count of live handles. The log
// begins with the calls made at activation, so a test interested only in the vibration clears it
// after Make.
class VibratorTest : public test::EngineTest {
protected:
    explicit VibratorTest(DevicePlatform platform = DevicePlatform::Android) : EngineTest(1.0 / 60, platform) {}
    SimulatedJavaRuntime& java() { return *SimulatedJavaRuntime::Of(engine()); }
    Vibrator* Make() {
        Vibrator* v = engine().CreateNode("Vibrator")->AddComponent<Vibrator>();
        Frames(1);  // first activation
        return v;
    }
};

const std::string kPlayer = kJavaPlayerClass;

TEST_F(VibratorTest, OneShotEffectFromApi26) {
    java().SetSdkInt(29);
    Vibrator* v = Make();
    EXPECT_EQ(Vibrator::Instance.Get(), v);
    v->Vibrate(VibrationValues{100, 200});
    // Handles #1 to #3, the player class, the activity and the service, are taken at activation;
    // the rest belong to the vibration. The version class #4 is released as soon as the level is
    // read, and the effect #6 right after use. The whole list is compared, so an extra, lost or
    // reordered call fails.
    const std::vector<std::string> expected = {
        "FindClass " + kPlayer + " -> #1",
        "GetStaticObjectField #1.currentActivity Landroid/app/Activity; -> #2",
        "CallObjectMethod #2.getSystemService(Ljava/lang/String;)Ljava/lang/Object; \"vibrator\" -> #3",
        "FindClass android.os.Build$VERSION -> #4",
        "GetStaticIntField #4.SDK_INT -> 29",
        "Release #4",
        "FindClass android.os.VibrationEffect -> #5",
        "CallStaticObjectMethod #5.createOneShot(JI)Landroid/os/VibrationEffect; 100 200 -> #6",
        "CallVoidMethod #3.vibrate(Landroid/os/VibrationEffect;)V #6",
        "Release #6",
        "Release #1",
        "Release #2",
        "Release #3",
        "Release #5",
    };
    EXPECT_EQ(java().calls(), expected);
    ASSERT_EQ(java().vibrations().size(), 1u);
    EXPECT_EQ(java().vibrations()[0].timings, std::vector<int64_t>{100});
    EXPECT_EQ(java().vibrations()[0].amplitudes, std::vector<int32_t>{200});
    EXPECT_EQ(java().liveHandleCount(), 0u);
    EXPECT_FALSE(v->vibratorService);
}

TEST_F(VibratorTest, PlainVibrateBelowApi26) {
    java().SetSdkInt(24);
    Vibrator* v = Make();
    // Drops the three activation calls; their handles stay live, so the list below starts at #4
    // and still releases #1 to #3.
    java().ClearCalls();
    v->Vibrate(VibrationValues{100, 200});
    // VibrationEffect arrived with API 26, so the older overload is used. It takes only a
    // duration: the 100 is passed on and the amplitude of 200 has no place to go.
    const std::vector<std::string> expected = {
        "FindClass android.os.Build$VERSION -> #4",
        "GetStaticIntField #4.SDK_INT -> 24",
        "Release #4",
        "CallVoidMethod #3.vibrate(J)V 100",
        "Release #1",
        "Release #2",
        "Release #3",
    };
    EXPECT_EQ(java().calls(), expected);
    ASSERT_EQ(java().vibrations().size(), 1u);
    EXPECT_EQ(java().vibrations()[0].method, "vibrate(long)");
    EXPECT_EQ(java().vibrations()[0].timings, std::vector<int64_t>{100});
}

// After a vibration the handles are gone; the next one takes them again and
// never touches a released handle.
TEST_F(VibratorTest, SecondVibrateAcquiresTheHandlesAgain) {
    java().SetSdkInt(29);
    Vibrator* v = Make();
    v->Vibrate(VibrationValues{100, 200});
    const std::vector<std::string> first = java().calls();
    java().ClearCalls();
    v->Vibrate(VibrationValues{50, 80});
    // The first log includes the activation calls, so an equal length means the second vibration
    // repeated those too. Numbering continues after #6, which makes the new player class #7, the
    // activity #8 and the service #9.
    ASSERT_EQ(java().calls().size(), first.size());
    EXPECT_EQ(java().calls()[0], "FindClass " + kPlayer + " -> #7");
    EXPECT_EQ(java().calls()[2],
              "CallObjectMethod #8.getSystemService(Ljava/lang/String;)Ljava/lang/Object; \"vibrator\" -> #9");
    for (const std::string& call : java().calls()) EXPECT_EQ(call.find("throws"), std::string::npos) << call;
    ASSERT_EQ(java().vibrations().size(), 2u);
    EXPECT_EQ(java().vibrations()[1].timings, std::vector<int64_t>{50});
    EXPECT_EQ(java().vibrations()[1].amplitudes, std::vector<int32_t>{80});
    EXPECT_EQ(java().liveHandleCount(), 0u);
}

TEST_F(VibratorTest, BridgeFailuresPassToTheCallerAndHandlesGoWithTheComponent) {
    java().SetSdkInt(29);
    Vibrator* v = Make();
    EXPECT_THROW(v->Vibrate(VibrationValues{0, 200}), JavaError) << "a zero duration is refused by Java";
    // The exception leaves Vibrate before its release step, so handles are still held here;
    // destroying the component is what frees them.
    EXPECT_GT(java().liveHandleCount(), 0u);
    engine().Destroy(v->node());
    // A frame runs after Destroy so that the component's teardown is done before the handles are
    // counted.
    Frames(1);
    EXPECT_EQ(java().liveHandleCount(), 0u);
}

class VibratorOffAndroid : public VibratorTest {
protected:
    VibratorOffAndroid() : VibratorTest(DevicePlatform::Desktop) {}
};

// The log is not cleared after Make, so an empty one covers activation as well as the vibration.
TEST_F(VibratorOffAndroid, DoesNothingAndMakesNoJavaCall) {
    Vibrator* v = Make();
    v->Vibrate(VibrationValues{100, 200});
    EXPECT_TRUE(java().calls().empty());
    EXPECT_TRUE(java().vibrations().empty());
}

}  // namespace
}  // namespace shimmer
