// The sound manager: music, effects, the three saved settings and the gate for
// haptic feedback. (Minimal for now: the vibration gate the game flow uses.)
#pragma once

#include "platform/component.h"
#include "platform/haptics.h"

namespace shimmer {

class SoundManager : public Component {
public:
    static constexpr const char* kTypeName = "SoundManager";
    static inline Ref<SoundManager> Instance;

    bool _Vibration = false;

    void Awake() override;
    void Start() override;
    // Haptic of the given kind when vibration is on.
    void PlayVibration(HapticKind type);

    template <class V>
    void Fields(V& v) {
        v.Method("PlayVibration", &SoundManager::PlayVibration);
    }
};

}  // namespace shimmer
