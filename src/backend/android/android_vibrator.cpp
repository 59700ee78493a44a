/*
 * Plays haptic patterns on the Android vibrator service, keeping its handles between requests.
 * Play calls Acquire when vibrator_ is empty, then picks the Java call by API level and by whether
 * the pattern is a one-shot. A JavaError on the way is caught in Play, which empties the handles
 * through ReleaseAll, so the next request acquires them again.
 */
#include "backend/android/android_vibrator.h"

#include "platform/services/log.h"

namespace shimmer::detail {

namespace {
constexpr const char* kEffectSignatureOneShot = "(JI)Landroid/os/VibrationEffect;";
constexpr const char* kEffectSignatureWaveform = "([J[II)Landroid/os/VibrationEffect;";
constexpr const char* kVibrateEffect = "(Landroid/os/VibrationEffect;)V";
}  // namespace

AndroidVibrator::~AndroidVibrator() { ReleaseAll(); }

void AndroidVibrator::ReleaseAll() {
    // Handles come only from runtime_, so without it there is nothing to release.
    if (!runtime_) return;
    // Teardown must not throw; a runtime that refuses the release has nothing left to leak.
    try {
        if (effectClass_) runtime_->Release(effectClass_);
        if (vibrator_) runtime_->Release(vibrator_);
    } catch (const JavaError&) {
    }
    // Emptied even when a release threw: an empty vibrator_ is what makes Play acquire again.
    effectClass_ = {};
    vibrator_ = {};
}

void AndroidVibrator::Acquire() {
    if (!runtime_) {
        JavaBridgeSystem* bridge = Engine::Current().GetSystem<JavaBridgeSystem>();
        if (!bridge) throw JavaError("the engine has no Java bridge");
        if (!bridge->runtime()) throw JavaError("the engine has no Java runtime");
        // Shared ownership keeps the runtime alive for the release in the destructor.
        runtime_ = bridge->runtime();
    }
    JavaRuntime& rt = *runtime_;
    JavaClass version = rt.FindClass("android.os.Build$VERSION");
    try {
        sdkInt_ = rt.GetStaticIntField(version, "SDK_INT");
    } catch (...) {
        rt.Release(version);
        throw;
    }
    rt.Release(version);

    JavaClass player = rt.FindClass(kJavaPlayerClass);
    JavaObject activity;
    try {
        activity = rt.GetStaticObjectField(player, "currentActivity", "Landroid/app/Activity;");
        vibrator_ = rt.CallObjectMethod(activity, "getSystemService", "(Ljava/lang/String;)Ljava/lang/Object;",
                                        {std::string("vibrator")});
        if (!vibrator_) throw JavaError("the device has no vibrator service");
        // If this lookup throws, vibrator_ is already set; Play's handler lets it go through
        // ReleaseAll.
        if (sdkInt_ >= 26) effectClass_ = rt.FindClass("android.os.VibrationEffect");
    } catch (...) {
        rt.Release(activity);
        rt.Release(player);
        throw;
    }
    // The activity and the player class serve only to reach the service, so they are not kept.
    rt.Release(activity);
    rt.Release(player);
}

void AndroidVibrator::Play(HapticKind /*kind*/, const HapticPattern& pattern) {
    try {
        if (!vibrator_) Acquire();
        JavaRuntime& rt = *runtime_;
        if (sdkInt_ >= 26) {
            // A one-shot uses only the first timing and amplitude. In the waveform call, -1 is the
            // repeat index and means play once.
            JavaObject effect =
                pattern.oneShot
                    ? rt.CallStaticObjectMethod(effectClass_, "createOneShot", kEffectSignatureOneShot,
                                                {pattern.timings[0], pattern.amplitudes[0]})
                    : rt.CallStaticObjectMethod(effectClass_, "createWaveform", kEffectSignatureWaveform,
                                                {pattern.timings, pattern.amplitudes, int32_t{-1}});
            try {
                rt.CallVoidMethod(vibrator_, "vibrate", kVibrateEffect, {effect});
            } catch (...) {
                rt.Release(effect);
                throw;
            }
            rt.Release(effect);
        } else if (pattern.oneShot) {
            // The plain forms take no strength, so the pattern's amplitudes are ignored below
            // level 26.
            rt.CallVoidMethod(vibrator_, "vibrate", "(J)V", {pattern.timings[0]});
        } else {
            rt.CallVoidMethod(vibrator_, "vibrate", "([JI)V", {pattern.timings, int32_t{-1}});
        }
    } catch (const JavaError& e) {
        // reported_ is not reset, so later failures stay silent even after a success in between.
        if (!reported_) Log::Error(std::string("haptics: the vibrator cannot be reached: ") + e.what());
        reported_ = true;
        ReleaseAll();
    }
}

}  // namespace shimmer::detail
