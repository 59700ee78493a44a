// The keys of the preference store: every key text the game uses, written once.
#pragma once

namespace shimmer {

class DataStrings {
public:
    static constexpr const char* _Level = "Level";
    static constexpr const char* _RatePopupState = "RatePopupState";
    static constexpr const char* _LevelPassedSinceLastPopup = "LevelPassedSinceLastPopup";
    static constexpr const char* _Money = "Money";
    static constexpr const char* _MusicVolume = "MusicVolume";
    static constexpr const char* _SFXVolume = "SFXVolume";
    static constexpr const char* _Vibrations = "Vibrations";
    static constexpr const char* _SpeedLevel = "SpeedLevel";
    static constexpr const char* _MultiplierLevel = "MultiplierLevel";
    static constexpr const char* _Rank = "Rank";
};

}  // namespace shimmer
