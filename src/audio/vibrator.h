// A one-shot vibration of a given length and strength, driven straight through
// the Android vibrator service over the Java bridge (elsewhere it does nothing).
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/instance_ref.h"
#include "platform/services/java_bridge.h"

namespace shimmer {

// A vibration: its length and its strength.
struct VibrationValues {
    int64_t duration = 0;   // milliseconds
    int32_t amplitude = 0;  // 1..255

    template <class V>
    static void Fields(V& v) {
        v("duration", &VibrationValues::duration);
        v("amplitude", &VibrationValues::amplitude);
    }
};

class Vibrator : public Component {
public:
    static constexpr const char* kTypeName = "Vibrator";
    static inline InstanceRef<Vibrator> Instance;

    VibrationValues _CarTouchVibration;
    VibrationValues _CrossingVibration;

    // Run-time handles, empty until acquired (Android only).
    JavaClass playerClass;
    JavaObject currentActivity;
    JavaObject vibratorService;
    JavaClass vibratorEffectClass;

    void Awake() override;
    // Acquires the Java handles (Android only).
    void Start() override;
    // Lets go of any handle still held.
    void OnDestroy() override;

    // A one-shot vibration (Android only). The handles are released afterwards;
    // a later call acquires them again first. Failures of the Java bridge
    // (JavaError) pass to the caller.
    void Vibrate(VibrationValues _Values);

    template <class V>
    static void Fields(V& v) {
        v("_CarTouchVibration", &Vibrator::_CarTouchVibration);
        v("_CrossingVibration", &Vibrator::_CrossingVibration);
        v.Method("Vibrate", &Vibrator::Vibrate);
    }

private:
    // The device's API level, or -1 off Android.
    int getSDKInt();
    void AcquireHandles();
    void ReleaseHandles();
};

}  // namespace shimmer
