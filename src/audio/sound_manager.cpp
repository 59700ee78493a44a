// The sound manager. Sections: creation and settings; switches; music;
// haptics; effects and combos; missing references.
#include "audio/sound_manager.h"

#include <algorithm>

#include "flow/data_strings.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/core/time.h"
#include "toolkit/util.h"

namespace shimmer {

// ---- creation and settings ----

void SoundManager::Awake() {
    Instance.Publish(this);  // the first one created wins
}

void SoundManager::Start() {
    SetVolumeLevels();
    SetVibration();
}

// Applies the stored music and effects settings; a key never stored reads as 1, so a first run has
// both on. In each branch _MusicVolume is set before the source is checked, so a missing
// _AudioSource still leaves the flag matching the setting.
void SoundManager::SetVolumeLevels() {
    // Guarded: a missing reference ends it where it stands, keeping what was
    // already applied, and the start goes on with the vibration setting.
    if (Prefs::GetInt(DataStrings::_MusicVolume, 1) != 0) {
        if (!Require(static_cast<bool>(_MusicMuteObj), "_MusicMuteObj")) return;
        _MusicMuteObj->SetActive(false);
        _MusicVolume = 1;
        if (!Require(static_cast<bool>(_AudioSource), "_AudioSource")) return;
        if (!_AudioSource->isPlaying()) _AudioSource->Play();
    } else {
        if (!Require(static_cast<bool>(_MusicMuteObj), "_MusicMuteObj")) return;
        _MusicMuteObj->SetActive(true);
        _MusicVolume = 0;
        if (!Require(static_cast<bool>(_AudioSource), "_AudioSource")) return;
        if (_AudioSource->isPlaying()) _AudioSource->Stop();
    }
    const bool effectsOn = Prefs::GetInt(DataStrings::_SFXVolume, 1) != 0;
    if (!Require(static_cast<bool>(_SFXMuteObj), "_SFXMuteObj")) return;
    _SFXMuteObj->SetActive(!effectsOn);
    _SFXVolume = effectsOn ? 1 : 0;
}

void SoundManager::SetVibration() {
    const int stored = Prefs::GetInt(DataStrings::_Vibrations, 1);
    // The indicator marks the muted state, hence shown for 0. If it is missing, _Vibration is
    // still set.
    ShowIndicator(_VibratibeMuteObj, "_VibratibeMuteObj", stored == 0);
    _Vibration = stored != 0;
}

// ---- switches ----

void SoundManager::SwitchMusicVolume() {
    // The stored value, not _MusicVolume, decides which way to flip. It is written first, and
    // ShowIndicator does not end the method, so a missing indicator costs only its own step. From
    // 1: 0 is stored, the indicator appears and a playing source stops.
    const bool wasOn = Prefs::GetInt(DataStrings::_MusicVolume, 1) != 0;
    Prefs::SetInt(DataStrings::_MusicVolume, wasOn ? 0 : 1);
    ShowIndicator(_MusicMuteObj, "_MusicMuteObj", wasOn);
    _MusicVolume = wasOn ? 0 : 1;
    if (!Require(static_cast<bool>(_AudioSource), "_AudioSource")) return;
    if (wasOn && _AudioSource->isPlaying()) _AudioSource->Stop();
    if (!wasOn && !_AudioSource->isPlaying()) _AudioSource->Play();
}

void SoundManager::SwitchSFXVolume() {
    const bool wasOn = Prefs::GetInt(DataStrings::_SFXVolume, 1) != 0;
    Prefs::SetInt(DataStrings::_SFXVolume, wasOn ? 0 : 1);
    ShowIndicator(_SFXMuteObj, "_SFXMuteObj", wasOn);
    _SFXVolume = wasOn ? 0 : 1;
}

void SoundManager::SwitchVibration() {
    const bool wasOn = Prefs::GetInt(DataStrings::_Vibrations, 1) != 0;
    Prefs::SetInt(DataStrings::_Vibrations, wasOn ? 0 : 1);
    ShowIndicator(_VibratibeMuteObj, "_VibratibeMuteObj", wasOn);
    _Vibration = !wasOn;
}

// ---- music ----

void SoundManager::PlayMainMusic() {
    if (!Require(static_cast<bool>(_AudioSource), "_AudioSource")) return;
    // FadeOut ends by disabling the source, so this undoes a finished fade. A source still enabled
    // keeps its present volume.
    if (!_AudioSource->enabled()) {
        _AudioSource->SetEnabled(true);
        _AudioSource->volume = 1;
    }
    if (_MusicVolume == 1) _AudioSource->Play();
}

void SoundManager::FadeOutMainMusic(float time) {
    // Two fades would share timeAtStartOfFade and write the same volume, so the old one stops
    // first.
    if (fadeOut) StopRoutine(fadeOut);
    fadeOut = StartRoutine(FadeOut(time));
}

Routine SoundManager::FadeOut(float time) {
    timeAtStartOfFade = Time::time();
    if (!Require(static_cast<bool>(_AudioSource), "_AudioSource")) co_return;
    // Only decides whether the loop runs at all: from volume 0 the source is disabled straight
    // away.
    float v = _AudioSource->volume;
    // No time to fade over (0, less, or not a number): the music goes silent and off at once.
    if (!(time > 0.0f)) {
        _AudioSource->volume = 0.0f;
        _AudioSource->SetEnabled(false);
        co_return;
    }
    // From 1 down in a straight line over `time`, whatever the volume was.
    while (v > 0.0f) {
        // With time = 2, half a second in gives 1 - 0.5 / 2 = 0.75. The first value at or below 0
        // is still applied for one frame before the loop ends.
        v = 1.0f - (Time::time() - timeAtStartOfFade) / time;
        _AudioSource->volume = v;
        co_await NextFrame();
        if (!_AudioSource) co_return;  // the source went with its node
    }
    _AudioSource->SetEnabled(false);
}

void SoundManager::ResetMusicVolume() {
    // The fade goes first, or its next frame would write its own volume over the 1 set below.
    if (fadeOut) StopRoutine(fadeOut);
    if (!Require(static_cast<bool>(_AudioSource), "_AudioSource")) return;
    _AudioSource->volume = 1.0f;
}

// ---- haptics ----

void SoundManager::VibrateOnUIClick() {
    if (isFirstRun) {
        isFirstRun = false;
        return;
    }
    if (_Vibration) Util::Vibrate(HapticKind::Selection);
}

void SoundManager::PlayVibration(HapticKind type) {
    if (_Vibration) Util::Vibrate(type);
}

// ---- effects and combos ----

void SoundManager::PlayClip(const Asset<AudioClip>& clip, float vol) {
    if (!Require(static_cast<bool>(_AudioEffectsSource), "_AudioEffectsSource")) return;
    // Volume and pitch stay on the shared source, and a combo sound may have left the pitch
    // raised, so both are set anew. Muting works through the scale, not through `vol`.
    _AudioEffectsSource->volume = vol;
    _AudioEffectsSource->pitch = 1.0f;
    _AudioEffectsSource->PlayOneShot(clip, static_cast<float>(_SFXVolume));
}

// Must run before the caller refreshes its `last` time, or the gap would be about 0 and count as a
// repeat. With comboTime 0.2, sounds at 5.0, 5.1 and 5.25 s after a long silence give 0, 1 and 2;
// one at 6 s gives 0 again.
void SoundManager::CountCombo(int& combo, float last) const {
    // Written so that a comparison that cannot be made (not a number) resets the combo.
    if (Time::time() - last <= comboTime) ++combo;
    else combo = 0;
}

// Callers check _AudioEffectsSource first; only the clip is checked here. The pitch is set before
// that check, so it changes even when nothing plays.
void SoundManager::PlayEffect(const Asset<AudioClip>& clip, const char* clipField, float pitch) {
    _AudioEffectsSource->pitch = pitch;
    if (!Require(static_cast<bool>(clip), clipField)) return;
    _AudioEffectsSource->PlayOneShot(clip, static_cast<float>(_SFXVolume));
}

void SoundManager::PlayAllySound() {
    if (!Require(static_cast<bool>(_AudioEffectsSource), "_AudioEffectsSource")) return;
    CountCombo(allyCombo, lastAllySound);
    _AudioEffectsSource->volume = 1.0f;
    lastAllySound = Time::time();
    // With min 1, max 1.5 and step 0.1, combo 3 gives 1.3 and combo 8 gives 1.8, cut to 1.5. The
    // lower bound is applied last, so it wins if max is below min.
    float pitch = _PitchRange.min + pitchStep * static_cast<float>(allyCombo);
    if (pitch > _PitchRange.max) pitch = _PitchRange.max;
    if (pitch < _PitchRange.min) pitch = _PitchRange.min;
    PlayEffect(_AllyCollect, "_AllyCollect", pitch);
}

void SoundManager::PlayEnemyHitSound() {
    if (!Require(static_cast<bool>(_AudioEffectsSource), "_AudioEffectsSource")) return;
    CountCombo(enemyCombo, lastEnemySound);
    _AudioEffectsSource->volume = 1.0f;
    lastEnemySound = Time::time();
    float pitch = _PitchRange.min + pitchStep * static_cast<float>(enemyCombo);
    if (pitch > _PitchRange.max) pitch = _PitchRange.max;
    if (pitch < _PitchRange.min) pitch = _PitchRange.min;
    PlayEffect(_EnemyHit, "_EnemyHit", pitch);
    // PlayEffect does not report a missing clip, so the haptic follows even then; only a missing
    // source ends the method earlier.
    if (_Vibration) Util::Vibrate(HapticKind::LightImpact);
}

void SoundManager::PlayHoopHitEnemySound() {
    if (!Require(static_cast<bool>(_AudioEffectsSource), "_AudioEffectsSource")) return;
    CountCombo(hoopHitCombo, lastHoopHitEnemySound);
    _AudioEffectsSource->volume = 0.2f;
    lastHoopHitEnemySound = Time::time();
    // An eighth of the step per repeat and no upper cap: with min 1 and step 0.1, combo 8 gives
    // 1.1. std::max keeps a negative step from going below min.
    const float pitch =
        std::max(_PitchRange.min, _PitchRange.min + pitchStep * static_cast<float>(hoopHitCombo) * 0.125f);
    PlayEffect(_HoopHitEnemy, "_HoopHitEnemy", pitch);
}

void SoundManager::PlayHoopHitSpikeSound() {
    if (!Require(static_cast<bool>(_AudioEffectsSource), "_AudioEffectsSource")) return;
    CountCombo(spikeHitCombo, lastSpikeHitSound);
    _AudioEffectsSource->volume = 0.3f;
    lastSpikeHitSound = Time::time();
    // Seven repeats add one whole pitchStep. The clip is shared with PlayHoopHitEnemySound, but
    // the combo is counted apart.
    const float pitch =
        std::max(_PitchRange.min, _PitchRange.min + pitchStep * static_cast<float>(spikeHitCombo) / 7.0f);
    PlayEffect(_HoopHitEnemy, "_HoopHitEnemy", pitch);
    // Asks the published manager's setting, which may be another object's, since Awake lets the
    // first one created win.
    if (Instance && Instance->_Vibration) Util::Vibrate(HapticKind::LightImpact);
}

void SoundManager::PlayItemCollectSound() {
    if (!Require(static_cast<bool>(_AudioEffectsSource), "_AudioEffectsSource")) return;
    CountCombo(itemCollectCombo, lastItemCollectSound);
    _AudioEffectsSource->volume = 0.02f;
    lastItemCollectSound = Time::time();
    const float pitch =
        std::max(_PitchRange.min, _PitchRange.min + pitchStep * static_cast<float>(itemCollectCombo) / 5.0f);
    PlayEffect(_ItemCollect, "_ItemCollect", pitch);
    if (Instance && Instance->_Vibration) Util::Vibrate(HapticKind::LightImpact);
}

void SoundManager::PlayWallHitSound() {
    if (!Require(static_cast<bool>(_AudioEffectsSource), "_AudioEffectsSource")) return;
    CountCombo(wallObstacleCombo, lastWallHitSound);
    // The volume is left as the last effect set it.
    lastWallHitSound = Time::time();
    const float pitch =
        std::max(_PitchRange.min, _PitchRange.min + pitchStep * static_cast<float>(wallObstacleCombo) / 5.0f);
    PlayEffect(_WallHitSound, "_WallHitSound", pitch);
}

// ---- missing references ----

bool SoundManager::Require(bool present, const char* field) {
    if (present) return true;
    // The list is kept for this object's whole life, so a sound requested again and again does not
    // flood the log.
    if (std::find(reported_.begin(), reported_.end(), field) == reported_.end()) {
        reported_.emplace_back(field);
        Log::Error("SoundManager on \"" + node().PathName() + "\": " + field + " is not set");
    }
    return false;
}

void SoundManager::ShowIndicator(const Ref<SceneNode>& indicator, const char* field, bool shown) {
    if (Require(static_cast<bool>(indicator), field)) indicator->SetActive(shown);
}

}  // namespace shimmer
