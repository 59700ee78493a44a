// The sound manager: the game scene's music and effects sources, the three
// saved settings (music, effects, vibration) with their "muted" indicators,
// effects whose pitch climbs while the same effect repeats quickly (a combo),
// the music fade, and the gate for haptic feedback.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/component.h"
#include "platform/core/instance_ref.h"
#include "platform/services/haptics.h"
#include "platform/core/routine.h"
#include "platform/core/scene_node.h"
#include "toolkit/range_values.h"

namespace shimmer {

class SoundManager : public Component {
public:
    static constexpr const char* kTypeName = "SoundManager";
    static inline InstanceRef<SoundManager> Instance;

    Ref<SceneNode> _MusicMuteObj;
    Ref<SceneNode> _SFXMuteObj;
    Ref<SceneNode> _VibratibeMuteObj;
    Ref<AudioSource> _AudioSource;         // music
    Ref<AudioSource> _AudioEffectsSource;  // every effect, as one-shots
    float pitchStep = 0.1f;
    MinMaxFloat _PitchRange;  // min: base pitch of every combo sound; max: cap of two of them
    float comboTime = 0.2f;   // longest gap (game clock) that continues a combo
    Asset<AudioClip> _LevelCompletion;
    Asset<AudioClip> _Applause;
    Asset<AudioClip> _AllyCollect;
    Asset<AudioClip> _EnemyHit;
    Asset<AudioClip> _ClashHit;
    Asset<AudioClip> _HoopHitEnemy;
    Asset<AudioClip> _ItemCollect;
    Asset<AudioClip> _WallBreak;
    Asset<AudioClip> _WallHitSound;

    // Applied settings, off until the first activation: 1 on, 0 off.
    int _MusicVolume = 0;
    int _SFXVolume = 0;  // also the volume scale of every effect
    bool _Vibration = false;

    void Awake() override;
    void Start() override;

    // Flip and store a setting.
    void SwitchMusicVolume();
    void SwitchSFXVolume();
    void SwitchVibration();
    // Fades the music out over `time` seconds of game clock, then disables its
    // source; a new fade replaces a running one. A time of 0 or less (or not a
    // number) silences and disables the music at once.
    void FadeOutMainMusic(float time);
    // Stops the fade and restores full music volume (a disabled source stays disabled).
    void ResetMusicVolume();
    // Re-enables the music source at full volume and plays it when music is on.
    void PlayMainMusic();
    // Selection haptic for an interface click; the first call after the scene starts does nothing.
    void VibrateOnUIClick();
    // Haptic of the given kind when vibration is on.
    void PlayVibration(HapticKind type);
    // Plays `clip` once on the effects source at volume `vol` and pitch 1.
    void PlayClip(const Asset<AudioClip>& clip, float vol);
    // Combo sounds.
    void PlayAllySound();
    void PlayWallHitSound();
    void PlayEnemyHitSound();
    void PlayHoopHitEnemySound();
    void PlayHoopHitSpikeSound();
    void PlayItemCollectSound();

    template <class V>
    static void Fields(V& v) {
        v("_MusicMuteObj", &SoundManager::_MusicMuteObj);
        v("_SFXMuteObj", &SoundManager::_SFXMuteObj);
        v("_VibratibeMuteObj", &SoundManager::_VibratibeMuteObj);
        v("_AudioSource", &SoundManager::_AudioSource);
        v("_AudioEffectsSource", &SoundManager::_AudioEffectsSource);
        v("pitchStep", &SoundManager::pitchStep);
        v("_PitchRange", &SoundManager::_PitchRange);
        v("comboTime", &SoundManager::comboTime);
        v("_LevelCompletion", &SoundManager::_LevelCompletion);
        v("_Applause", &SoundManager::_Applause);
        v("_AllyCollect", &SoundManager::_AllyCollect);
        v("_EnemyHit", &SoundManager::_EnemyHit);
        v("_ClashHit", &SoundManager::_ClashHit);
        v("_HoopHitEnemy", &SoundManager::_HoopHitEnemy);
        v("_ItemCollect", &SoundManager::_ItemCollect);
        v("_WallBreak", &SoundManager::_WallBreak);
        v("_WallHitSound", &SoundManager::_WallHitSound);
        v.Method("SwitchMusicVolume", &SoundManager::SwitchMusicVolume);
        v.Method("SwitchSFXVolume", &SoundManager::SwitchSFXVolume);
        v.Method("SwitchVibration", &SoundManager::SwitchVibration);
        v.Method("FadeOutMainMusic", &SoundManager::FadeOutMainMusic);
        v.Method("ResetMusicVolume", &SoundManager::ResetMusicVolume);
        v.Method("PlayMainMusic", &SoundManager::PlayMainMusic);
        v.Method("VibrateOnUIClick", &SoundManager::VibrateOnUIClick);
        v.Method("PlayVibration", &SoundManager::PlayVibration);
        v.Method("PlayClip", &SoundManager::PlayClip);
        v.Method("PlayAllySound", &SoundManager::PlayAllySound);
        v.Method("PlayWallHitSound", &SoundManager::PlayWallHitSound);
        v.Method("PlayEnemyHitSound", &SoundManager::PlayEnemyHitSound);
        v.Method("PlayHoopHitEnemySound", &SoundManager::PlayHoopHitEnemySound);
        v.Method("PlayHoopHitSpikeSound", &SoundManager::PlayHoopHitSpikeSound);
        v.Method("PlayItemCollectSound", &SoundManager::PlayItemCollectSound);
    }

private:
    void SetVolumeLevels();
    void SetVibration();
    Routine FadeOut(float time);
    // Step 1 of a combo: continues or resets `combo` by the time since `last`.
    void CountCombo(int& combo, float last) const;
    // Sets the effects pitch and plays `clip` once with volume scale _SFXVolume.
    void PlayEffect(const Asset<AudioClip>& clip, const char* clipField, float pitch);
    // A required reference: false, with one error naming the field (once per field), when it is missing.
    bool Require(bool present, const char* field);
    void ShowIndicator(const Ref<SceneNode>& node, const char* field, bool shown);

    int allyCombo = 0, enemyCombo = 0, hoopHitCombo = 0, itemCollectCombo = 0, spikeHitCombo = 0,
        wallObstacleCombo = 0;
    float lastAllySound = 0, lastEnemySound = 0, lastHoopHitEnemySound = 0, lastItemCollectSound = 0,
          lastSpikeHitSound = 0, lastWallHitSound = 0;
    RoutineHandle fadeOut;
    bool isFirstRun = true;
    float timeAtStartOfFade = 0.0f;
    std::vector<std::string> reported_;  // fields already reported missing
};

}  // namespace shimmer
