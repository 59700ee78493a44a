// The device sets an engine is given, and an engine given none.
#include <gtest/gtest.h>

#include "backend/android/simulated_java_runtime.h"
#include "backend/devices.h"
#include "platform/audio/audio.h"
#include "platform/services/haptics.h"
#include "platform/services/java_bridge.h"
#include "support/audio_capture.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Rebuilds the fixture's engine around a chosen set of device backends and checks what sound,
// vibration and Java calls then do. Make hands the set and the platform to Remake in an
// EngineDesc, so the tests take their systems from engine() only after calling it. The last test
// builds its own Engine with no devices: playing, capturing and Java lookups get nowhere there,
// while a haptic is still logged.
class DevicesTest : public test::EngineTest {
protected:
    void Make(DeviceBackends devices, DevicePlatform platform = DevicePlatform::Desktop) {
        EngineDesc desc;
        desc.platform = platform;
        desc.devices = std::move(devices);
        Remake(desc);
    }
};

TEST_F(DevicesTest, HeadlessNeverOpensTheSoundCardOrGameControllers) {
    Make(HeadlessDevices());
    // Drops what building the engine logged, so the messages checked below come from the open
    // calls.
    log.Clear();
    AudioSystem& audio = *engine().GetSystem<AudioSystem>();
    EXPECT_FALSE(audio.OpenOutputDevice());
    EXPECT_TRUE(log.Contains(LogLevel::Info, "a headless run has no output device; the game runs silently"));
    EXPECT_FALSE(engine().GetSystem<HapticsSystem>()->OpenGameControllers());
    EXPECT_TRUE(log.Contains(LogLevel::Info, "a headless run has no game controllers"));
    // The loopback still mixes: a capture hears what plays.
    ASSERT_TRUE(audio.StartCapture());
    auto* source = engine().CreateNode("s")->AddComponent<AudioSource>();
    source->clip = test::AsAsset(test::SineClip(440, 0.5));
    source->Play();
    Frames(10);
    // Silence has an RMS of 0, so passing 0.1 shows that the clip reached the mix with no output
    // device open.
    EXPECT_GT(test::Rms(test::LeftChannel(audio), 0, SIZE_MAX), 0.1);
}

TEST_F(DevicesTest, BothSetsGiveAnAndroidEngineTheVibratorOverItsJavaRuntime) {
    for (DeviceBackends set : {HeadlessDevices(), RealDevices()}) {
        Make(set, DevicePlatform::Android);
        SimulatedJavaRuntime* java = SimulatedJavaRuntime::Of(engine());
        ASSERT_TRUE(java) << "off Android builds the Java runtime is the simulated one";
        Haptics::Play(HapticKind::HeavyImpact);
        // One on both passes: the runtime is fetched again after each Make, and its list holds
        // only this pass's vibration.
        ASSERT_EQ(java->vibrations().size(), 1u);
        EXPECT_EQ(java->vibrations()[0].timings, std::vector<int64_t>{80});
    }
}

TEST(Devices, AnEngineWithoutDevicesIsSilentAndRefusesJava) {
    RegisterAllComponents();
    // The folder and the recorder are declared before the engine, so they are destroyed after it.
    test::TempDir save;
    test::LogRecorder log;
    EngineDesc desc;
    desc.saveDir = save.path();
    desc.fixedFrameTime = 1.0 / 60;
    Engine engine(desc);
    AudioSystem& audio = *engine.GetSystem<AudioSystem>();
    auto* source = engine.CreateNode("s")->AddComponent<AudioSource>();
    source->clip = test::AsAsset(test::SineClip(440, 0.5));
    source->Play();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(audio.voiceCount(), 0u);
    EXPECT_FALSE(audio.StartCapture());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "audio capture: no audio backend is installed"));
    EXPECT_FALSE(audio.OpenOutputDevice());
    EXPECT_THROW(JavaBridge::FindClass("android.os.Build$VERSION"), JavaError);
    Haptics::Play(HapticKind::Success);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "haptic Success"));
    // The refused capture accounts for the one error; the refused output device, the Java lookup
    // and the haptic must add none.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    engine.StepFrames(3);
}

}  // namespace
}  // namespace shimmer
