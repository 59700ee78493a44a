#include "audio/sound_manager.h"

#include "flow/data_strings.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace shimmer {

void SoundManager::Awake() {
    if (!Instance) Instance = this;
}

void SoundManager::Start() { _Vibration = Prefs::GetInt(DataStrings::_Vibrations, 1) != 0; }

void SoundManager::PlayVibration(HapticKind type) {
    if (_Vibration) Log::Info(std::string("haptic ") + ToString(type));
}

}  // namespace shimmer
