// The Java bridge's simulated runtime: the calls it answers, the ones it
// refuses, and the record it keeps.
#include <gtest/gtest.h>

#include "backend/android/simulated_java_runtime.h"
#include "backend/devices.h"
#include "platform/services/java_bridge.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

class JavaBridgeTest : public test::EngineTest {
protected:
    JavaBridgeTest() : EngineTest(1.0 / 60, DevicePlatform::Android) {}
    SimulatedJavaRuntime& java() { return *SimulatedJavaRuntime::Of(engine()); }
};

// Follows handles through their life: numbers count up from #1 and a released number is not given
// out again, so the class found after the release is #2.
TEST_F(JavaBridgeTest, AnswersAndRecordsTheCallsOfTheGame) {
    java().SetSdkInt(28);
    JavaClass version = JavaBridge::FindClass("android.os.Build$VERSION");
    EXPECT_EQ(JavaBridge::GetStaticIntField(version, "SDK_INT"), 28);
    JavaBridge::Release(version);
    EXPECT_FALSE(version) << "a released handle is emptied";
    JavaClass player = JavaBridge::FindClass(kJavaPlayerClass);
    JavaObject activity = JavaBridge::GetStaticObjectField(player, "currentActivity", "Landroid/app/Activity;");
    JavaObject none = JavaBridge::CallObjectMethod(activity, "getSystemService", "(Ljava/lang/String;)Ljava/lang/Object;",
                                                   {std::string("camera")});
    // A null answer gives an empty handle and uses up no number.
    EXPECT_FALSE(none);
    const std::vector<std::string> expected = {
        "FindClass android.os.Build$VERSION -> #1",
        "GetStaticIntField #1.SDK_INT -> 28",
        "Release #1",
        std::string("FindClass ") + kJavaPlayerClass + " -> #2",
        "GetStaticObjectField #2.currentActivity Landroid/app/Activity; -> #3",
        "CallObjectMethod #3.getSystemService(Ljava/lang/String;)Ljava/lang/Object; \"camera\" -> null",
    };
    EXPECT_EQ(java().calls(), expected);
    // Three handles were given out and one released, which leaves the player class and the
    // activity.
    EXPECT_EQ(java().liveHandleCount(), 2u);
}

TEST_F(JavaBridgeTest, RefusesWhatAJavaRuntimeWouldRefuse) {
    // The level can change on a running runtime, and it decides which classes are found.
    java().SetSdkInt(25);
    EXPECT_THROW(JavaBridge::FindClass("android.os.VibrationEffect"), JavaError) << "no such class below 26";
    java().SetSdkInt(26);
    JavaClass effects = JavaBridge::FindClass("android.os.VibrationEffect");
    // In JNI notation, a long (J) and an int (I) go in and a VibrationEffect comes out.
    const char* oneShot = "(JI)Landroid/os/VibrationEffect;";
    EXPECT_THROW(JavaBridge::CallStaticObjectMethod(effects, "createOneShot", oneShot, {int32_t{100}, int32_t{200}}),
                 JavaError)
        << "an int where the signature says long";
    // One argument for a signature that takes two, then a signature cut off before its closing
    // bracket.
    EXPECT_THROW(JavaBridge::CallStaticObjectMethod(effects, "createOneShot", oneShot, {int64_t{100}}), JavaError);
    EXPECT_THROW(JavaBridge::CallStaticObjectMethod(effects, "createOneShot", "(JI", {}), JavaError);
    // Count and types match the signature this time, so only the value is left to refuse.
    EXPECT_THROW(JavaBridge::CallStaticObjectMethod(effects, "createOneShot", oneShot, {int64_t{100}, int32_t{0}}),
                 JavaError)
        << "amplitude 0 is out of range";
    EXPECT_THROW(JavaBridge::CallStaticObjectMethod(effects, "createTwoShots", oneShot, {int64_t{1}, int32_t{1}}),
                 JavaError);
    // Release empties the handle it is given, so a copy is needed to keep the old number and try
    // it after the release.
    const JavaClass stale = effects;
    JavaBridge::Release(effects);
    EXPECT_THROW(JavaBridge::CallStaticObjectMethod(stale, "createOneShot", oneShot, {int64_t{100}, int32_t{200}}),
                 JavaError);
    // EXPECT_THROW accepts a JavaError of whatever cause; the last record shows that this one came
    // from the released handle.
    EXPECT_NE(java().calls().back().find("throws use of released handle"), std::string::npos) << java().calls().back();
    // The refused calls left no handles behind.
    EXPECT_EQ(java().liveHandleCount(), 0u);
}

// Builds its engine by hand instead of using the Android fixture, and leaves the platform at its
// default, which the recorded message calls desktop.
TEST(JavaBridgeOffAndroid, EveryCallIsRecordedAndRefused) {
    RegisterAllComponents();
    // Declared before the engine, so the folder outlives it: locals are destroyed in reverse
    // order.
    test::TempDir save;
    EngineDesc desc;
    desc.saveDir = save.path();
    desc.devices = HeadlessDevices();
    Engine engine(desc);
    EXPECT_THROW(JavaBridge::FindClass("android.os.Build$VERSION"), JavaError);
    SimulatedJavaRuntime& java = *SimulatedJavaRuntime::Of(engine);
    // An ASSERT, since the next line reads the first entry and must not run on an empty record.
    ASSERT_EQ(java.calls().size(), 1u);
    EXPECT_EQ(java.calls()[0], "FindClass android.os.Build$VERSION -> throws no Java runtime on desktop");
}

}  // namespace
}  // namespace shimmer
