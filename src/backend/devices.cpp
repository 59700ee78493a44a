// The device sets. Sections: haptics; the Java runtime; the sets.
#include "backend/devices.h"

#include "backend/android/android_vibrator.h"
#include "backend/android/simulated_java_runtime.h"
#include "backend/openal/openal_audio.h"
#include "backend/sdl/sdl_rumble.h"
#include "backend/sdl/sdl_url.h"
#include "platform/services/haptics.h"
#include "platform/services/java_bridge.h"

#if defined(__ANDROID__)
#include <SDL_system.h>
#include <jni.h>

#include "backend/android/jni_java_runtime.h"
#endif

namespace shimmer {

namespace {

// ---- haptics ----

// The phone's vibrator on Android, whichever Java runtime the engine has.
std::unique_ptr<VibratorBackend> PhoneMotor(DevicePlatform platform) {
    // Decided by the engine's platform value, not by the build: a desktop build running an Android
    // engine also gets this vibrator and drives it through the simulated Java runtime.
    if (platform == DevicePlatform::Android) return std::make_unique<detail::AndroidVibrator>();
    return nullptr;
}

class RealHaptics : public HapticsBackend {
public:
    std::unique_ptr<VibratorBackend> OpenMotor(DevicePlatform platform) override { return PhoneMotor(platform); }
    std::unique_ptr<VibratorBackend> OpenGameControllers(std::string& why) override {
        auto rumble = std::make_unique<detail::ControllerRumble>();
        // Init gives the reason in `why`. The half-made object is destroyed on return, so the
        // caller gets either a working backend or null.
        if (!rumble->Init(why)) return nullptr;
        return rumble;
    }
};

// Differs from RealHaptics only in the controllers: it refuses them without touching SDL, while
// the phone motor stays available so that its calls can be recorded.
class HeadlessHaptics : public HapticsBackend {
public:
    std::unique_ptr<VibratorBackend> OpenMotor(DevicePlatform platform) override { return PhoneMotor(platform); }
    std::unique_ptr<VibratorBackend> OpenGameControllers(std::string& why) override {
        why = "a headless run has no game controllers";
        return nullptr;
    }
};

// ---- the Java runtime ----

class SimulatedJava : public JavaBackend {
public:
    std::shared_ptr<JavaRuntime> OpenRuntime(DevicePlatform platform) override {
        // The platform is passed on because the simulated runtime refuses every Java call unless
        // it is Android.
        return std::make_shared<SimulatedJavaRuntime>(platform);
    }
};

#if defined(__ANDROID__)
class JniJava : public JavaBackend {
public:
    std::shared_ptr<JavaRuntime> OpenRuntime(DevicePlatform /*platform*/) override {
        // A JNIEnv belongs to one thread while the JavaVM serves the whole process, so the
        // environment is used only to reach the VM, and the VM is what the runtime keeps. Without
        // either, the result is null.
        auto* env = static_cast<JNIEnv*>(SDL_AndroidGetJNIEnv());
        JavaVM* vm = nullptr;
        if (!env || env->GetJavaVM(&vm) != JNI_OK) return nullptr;
        return MakeJniRuntime(vm);
    }
};
#endif

}  // namespace

// ---- the sets ----

DeviceBackends RealDevices() {
    DeviceBackends d;
    d.audio = std::make_shared<OpenAlAudio>(/*outputDevice=*/true);
    d.haptics = std::make_shared<RealHaptics>();
    d.urls = std::make_shared<detail::SdlUrlOpener>();
#if defined(__ANDROID__)
    d.java = std::make_shared<JniJava>();
#else
    d.java = std::make_shared<SimulatedJava>();
#endif
    return d;
}

DeviceBackends HeadlessDevices() {
    DeviceBackends d;
    d.audio = std::make_shared<OpenAlAudio>(/*outputDevice=*/false);
    d.haptics = std::make_shared<HeadlessHaptics>();
    // No urls: a headless run only logs the pages it would open.
    d.java = std::make_shared<SimulatedJava>();
    return d;
}

}  // namespace shimmer
