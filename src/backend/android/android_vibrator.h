// Haptics on Android: the system vibrator service, reached through the Java
// bridge (whichever runtime the engine has: JNI, or the simulated one in tests).
#pragma once

#include "backend/device_side.h"

#include <memory>

#include "platform/services/haptics.h"
#include "platform/services/java_bridge.h"

namespace shimmer::detail {

class AndroidVibrator : public VibratorBackend {
public:
    ~AndroidVibrator() override;
    // From API level 26 an effect with amplitudes; below it the plain forms.
    // A failure of the bridge is logged once and the next request starts afresh.
    void Play(HapticKind kind, const HapticPattern& pattern) override;

private:
    // The vibrator service and the API level, fetched on the first request.
    void Acquire();
    void ReleaseAll();

    std::shared_ptr<JavaRuntime> runtime_;
    JavaObject vibrator_;
    JavaClass effectClass_;
    int sdkInt_ = 0;
    bool reported_ = false;
};

}  // namespace shimmer::detail
