/*
 * Drives the Android vibrator service through Java handles that are held only for a while. Start
 * acquires them, Vibrate uses and then releases them, and a later Vibrate finds vibratorService
 * empty and acquires them again. OnDestroy releases what is left. Off Android, Start and Vibrate
 * return without touching the bridge.
 */
#include "audio/vibrator.h"

#include "platform/services/device.h"

namespace shimmer {

void Vibrator::Awake() {
    Instance.Publish(this);  // the first one created wins
}

void Vibrator::Start() {
    if (Device::isAndroid()) AcquireHandles();
}

void Vibrator::OnDestroy() {
    // The release needs a current engine, and none may be left at teardown.
    if (Engine::CurrentOrNull() && (playerClass || currentActivity || vibratorService || vibratorEffectClass)) {
        try {
            ReleaseHandles();
        } catch (const JavaError&) {
            // Going away: a runtime that refuses the release has nothing left to leak.
        }
    }
}

void Vibrator::AcquireHandles() {
    playerClass = JavaBridge::FindClass(kJavaPlayerClass);
    currentActivity = JavaBridge::GetStaticObjectField(playerClass, "currentActivity", "Landroid/app/Activity;");
    // The lookups form a chain: the player class gives the activity, and the activity gives the
    // service.
    vibratorService = JavaBridge::CallObjectMethod(currentActivity, "getSystemService",
                                                   "(Ljava/lang/String;)Ljava/lang/Object;", {std::string("vibrator")});
}

void Vibrator::ReleaseHandles() {
    JavaBridge::Release(playerClass);
    JavaBridge::Release(currentActivity);
    JavaBridge::Release(vibratorService);
    JavaBridge::Release(vibratorEffectClass);
}

int Vibrator::getSDKInt() {
    if (!Device::isAndroid()) return -1;
    // This handle is local to the call, so it is released on both ways out, the throwing one
    // included.
    JavaClass version = JavaBridge::FindClass("android.os.Build$VERSION");
    try {
        const int level = JavaBridge::GetStaticIntField(version, "SDK_INT");
        JavaBridge::Release(version);
        return level;
    } catch (...) {
        JavaBridge::Release(version);
        throw;
    }
}

void Vibrator::Vibrate(VibrationValues _Values) {
    if (!Device::isAndroid()) return;
    // The handles went after the last vibration: take them again.
    if (!vibratorService) {
        // Clears any handle still held before AcquireHandles overwrites it.
        ReleaseHandles();
        AcquireHandles();
    }
    const int level = getSDKInt();
    // VibrationEffect exists from API level 26. The older call takes only a length, so the
    // amplitude is dropped there.
    if (level < 26) {
        JavaBridge::CallVoidMethod(vibratorService, "vibrate", "(J)V", {_Values.duration});
    } else {
        vibratorEffectClass = JavaBridge::FindClass("android.os.VibrationEffect");
        JavaObject effect = JavaBridge::CallStaticObjectMethod(vibratorEffectClass, "createOneShot",
                                                               "(JI)Landroid/os/VibrationEffect;",
                                                               {_Values.duration, _Values.amplitude});
        try {
            JavaBridge::CallVoidMethod(vibratorService, "vibrate", "(Landroid/os/VibrationEffect;)V", {effect});
        } catch (...) {
            JavaBridge::Release(effect);
            throw;
        }
        JavaBridge::Release(effect);
    }
    ReleaseHandles();
}

}  // namespace shimmer
