// The sound manager, heard through the loopback device: settings at start, the
// switches, combo pitches (measured as frequency), the music fade, the haptics gate.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "audio/sound_manager.h"
#include "backend/android/simulated_java_runtime.h"
#include "backend/devices.h"
#include "flow/data_strings.h"
#include "platform/services/java_bridge.h"
#include "platform/services/prefs.h"
#include "support/audio_capture.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

using test::SampleAt;

// Builds a sound manager on a small node tree and judges it both by its fields and by what is
// heard. Capture begins in the constructor, so the recording covers the whole test and positions
// in it are sample offsets from that moment. A test stores its settings, calls Build, drives the
// manager while stepping frames, then takes the mix and measures level or frequency between
// offsets noted along the way.
class SoundManagerTest : public test::EngineTest {
protected:
    // Capture starts before any node exists, so the music's first samples are in it. EXPECT is
    // used because ASSERT returns from the function, which a constructor does not allow.
    explicit SoundManagerTest(DevicePlatform platform = DevicePlatform::Desktop) : EngineTest(1.0 / 60, platform) {
        audio = engine().GetSystem<AudioSystem>();
        EXPECT_TRUE(audio->StartCapture());
    }

    // The manager's node with its two sources and three indicators, started.
    // The stored settings are read at the start, so set them before.
    void Build(bool withMusicIndicator = true) {
        SceneNode* root = engine().CreateNode("Sound");
        // The tree stays inactive while it is wired, so the manager does not start with its fields
        // still empty.
        root->SetActive(false);
        music = root->CreateChild("Music")->AddComponent<AudioSource>();
        // 240 Hz for 1 second is exactly 240 periods, so the end meets the beginning in phase. A
        // fade at the edges would dip the level at every repeat and disturb the measurements.
        music->clip = test::AsAsset(test::SineClip(240, 1.0, 0.5, /*fade=*/false));  // a seamless loop
        music->loop = true;
        effects = root->CreateChild("Effects")->AddComponent<AudioSource>();
        musicMuted = root->CreateChild("MusicMuted");
        sfxMuted = root->CreateChild("SFXMuted");
        vibrationMuted = root->CreateChild("VibrationMuted");
        sm = root->AddComponent<SoundManager>();
        // Leaving this one field unset is how a test gets a manager with an indicator missing.
        if (withMusicIndicator) sm->_MusicMuteObj = musicMuted;
        sm->_SFXMuteObj = sfxMuted;
        sm->_VibratibeMuteObj = vibrationMuted;
        sm->_AudioSource = music;
        sm->_AudioEffectsSource = effects;
        // The upper end, 1.25, is where the ally and enemy-hit combos stop climbing.
        sm->_PitchRange = MinMaxFloat(1.0f, 1.25f);
        // At 1000 Hz a pitch reads directly as a frequency: 1.02 is heard as 1020 Hz. The clip
        // lasts 0.08 s, shorter than the 0.1 s between plays, so the notes do not overlap.
        sm->_ItemCollect = test::AsAsset(test::SineClip(1000, 0.08, 0.9));
        for (Asset<AudioClip>* clip : {&sm->_AllyCollect, &sm->_EnemyHit, &sm->_HoopHitEnemy, &sm->_WallHitSound})
            *clip = test::AsAsset(test::SineClip(600, 0.05));
        root->SetActive(true);
        Frames(1);
    }

    // Samples of the capture from now on start here.
    size_t Now() { return SampleAt(engine().realTime() - audio->captureStartTime()); }
    // Holds what has been captured up to the call, so take it after the last frames of interest
    // have run.
    std::vector<float> Mix() const { return test::LeftChannel(*audio); }

    // Non-owning pointers; apart from the audio system they stay null until Build has run.
    AudioSystem* audio = nullptr;
    SoundManager* sm = nullptr;
    AudioSource* music = nullptr;
    AudioSource* effects = nullptr;
    SceneNode *musicMuted = nullptr, *sfxMuted = nullptr, *vibrationMuted = nullptr;
};

TEST_F(SoundManagerTest, FirstLaunchTurnsEverythingOnAndTheMusicSounds) {
    Build();
    EXPECT_EQ(SoundManager::Instance.Get(), sm);
    EXPECT_EQ(sm->_MusicVolume, 1);
    EXPECT_EQ(sm->_SFXVolume, 1);
    EXPECT_TRUE(sm->_Vibration);
    EXPECT_FALSE(musicMuted->activeSelf());
    EXPECT_FALSE(sfxMuted->activeSelf());
    EXPECT_FALSE(vibrationMuted->activeSelf());
    EXPECT_TRUE(music->isPlaying());
    RunFor(0.5);
    const auto mix = Mix();
    // The measurement skips the first 0.1 s, so the start of playback does not affect level or
    // frequency.
    EXPECT_GT(test::Rms(mix, SampleAt(0.1), SampleAt(0.5)), 0.1);
    EXPECT_NEAR(test::Frequency(mix, SampleAt(0.1), SampleAt(0.5)), 240.0, 0.5);
}

TEST_F(SoundManagerTest, MusicSwitchedOffStaysSilentAtStart) {
    Prefs::SetInt(DataStrings::_MusicVolume, 0);
    Build();
    EXPECT_EQ(sm->_MusicVolume, 0);
    EXPECT_TRUE(musicMuted->activeSelf());
    EXPECT_FALSE(music->isPlaying());
    RunFor(0.5);
    // SIZE_MAX as the end means up to the last captured sample. The peak must be exactly 0: the
    // music was never started, not merely turned down.
    EXPECT_EQ(test::Peak(Mix(), 0, SIZE_MAX), 0.0);
}

// Follows each switch through the stored value, the member, the indicator and, for music, the
// playing source. A stored 2 is read as 1, and the first switch then stores 0.
TEST_F(SoundManagerTest, SwitchesFlipTheStoredSettingsAndTheIndicators) {
    Prefs::SetInt(DataStrings::_SFXVolume, 2);  // any value but 0 is on
    Build();
    EXPECT_EQ(sm->_SFXVolume, 1);
    sm->SwitchSFXVolume();
    // The default of -1 tells a stored 0 apart from a key that was never written.
    EXPECT_EQ(Prefs::GetInt(DataStrings::_SFXVolume, -1), 0);
    EXPECT_EQ(sm->_SFXVolume, 0);
    EXPECT_TRUE(sfxMuted->activeSelf());

    sm->SwitchMusicVolume();
    EXPECT_EQ(Prefs::GetInt(DataStrings::_MusicVolume, -1), 0);
    EXPECT_TRUE(musicMuted->activeSelf());
    EXPECT_FALSE(music->isPlaying());
    sm->SwitchMusicVolume();
    EXPECT_EQ(Prefs::GetInt(DataStrings::_MusicVolume, -1), 1);
    EXPECT_FALSE(musicMuted->activeSelf());
    EXPECT_TRUE(music->isPlaying());

    sm->SwitchVibration();
    EXPECT_EQ(Prefs::GetInt(DataStrings::_Vibrations, -1), 0);
    EXPECT_FALSE(sm->_Vibration);
    EXPECT_TRUE(vibrationMuted->activeSelf());
    sm->SwitchVibration();
    EXPECT_TRUE(sm->_Vibration);
    EXPECT_FALSE(vibrationMuted->activeSelf());
}

// The gap before each play decides its pitch: 0.1 s continues the combo and adds 0.02, 0.3 s ends
// it. Gaps of 0, 0.1, 0.1 and 0.3 s therefore give 1.0, 1.02, 1.04 and 1.0 again, heard as 1000,
// 1020, 1040 and 1000 Hz.
TEST_F(SoundManagerTest, ItemCollectPitchClimbsWithTheComboAndFallsBackAfterAPause) {
    Prefs::SetInt(DataStrings::_MusicVolume, 0);  // the effects alone in the mix
    Build();
    RunFor(1.0);  // well past the combo time from the clock's start
    const double gaps[] = {0, 0.1, 0.1, 0.3};
    const double expected[] = {1.0, 1.02, 1.04, 1.0};
    std::vector<size_t> starts;
    for (double gap : gaps) {
        RunFor(gap);
        // The position is noted before the call, so the onset found later can be compared with the
        // moment of the request.
        starts.push_back(Now());
        sm->PlayItemCollectSound();
        EXPECT_FLOAT_EQ(effects->volume, 0.02f);
    }
    RunFor(0.2);
    const auto mix = Mix();
    for (size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(i);
        // The effects play at volume 0.02, so the onset threshold has to be very low to catch
        // them.
        const size_t onset = test::Onset(mix, starts[i], 1e-4f);
        EXPECT_LT(onset - starts[i], SampleAt(0.003)) << "sounds when called";
        // The window leaves out the clip's edges. At pitch 1.04 the 0.08 s clip lasts about 0.077
        // s, so 0.07 s still falls inside it. The 1 Hz tolerance is far below the 20 Hz between
        // combo steps.
        EXPECT_NEAR(test::Frequency(mix, onset + SampleAt(0.005), onset + SampleAt(0.07)), 1000.0 * expected[i], 1.0);
    }
    EXPECT_EQ(HapticCount(HapticKind::LightImpact), 4u);
}

// One row per kind of sound. The play functions are captureless lambdas, which convert to a plain
// function pointer.
struct ComboCase {
    const char* name;
    void (*play)(SoundManager&);
    float volume;  // the effects volume afterwards (0.7: left as it was)
    float pitches[5];
};

TEST_F(SoundManagerTest, EachComboHasItsVolumeAndPitchRule) {
    // Ally and EnemyHit add 0.1 a play and stop at the range's 1.25, so the fourth play gives 1.25
    // instead of 1.3. The others add smaller steps, 0.0125, 0.1/7 or 0.02, and five plays do not
    // reach the limit.
    const ComboCase cases[] = {
        {"Ally", [](SoundManager& m) { m.PlayAllySound(); }, 1.0f, {1, 1.1f, 1.2f, 1.25f, 1.25f}},
        {"EnemyHit", [](SoundManager& m) { m.PlayEnemyHitSound(); }, 1.0f, {1, 1.1f, 1.2f, 1.25f, 1.25f}},
        {"HoopHitEnemy", [](SoundManager& m) { m.PlayHoopHitEnemySound(); }, 0.2f,
         {1, 1.0125f, 1.025f, 1.0375f, 1.05f}},
        {"HoopHitSpike", [](SoundManager& m) { m.PlayHoopHitSpikeSound(); }, 0.3f,
         {1, 1 + 0.1f / 7, 1 + 0.2f / 7, 1 + 0.3f / 7, 1 + 0.4f / 7}},
        {"ItemCollect", [](SoundManager& m) { m.PlayItemCollectSound(); }, 0.02f, {1, 1.02f, 1.04f, 1.06f, 1.08f}},
        {"WallHit", [](SoundManager& m) { m.PlayWallHitSound(); }, 0.7f, {1, 1.02f, 1.04f, 1.06f, 1.08f}},
    };
    Prefs::SetInt(DataStrings::_MusicVolume, 0);
    Build();
    for (const ComboCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunFor(0.5);  // each starts its combo afresh
        // No play function sets 0.7, so finding it afterwards proves the volume was left alone, as
        // WallHit requires.
        effects->volume = 0.7f;
        for (int i = 0; i < 5; ++i) {
            c.play(*sm);
            EXPECT_NEAR(effects->pitch, c.pitches[i], 1e-5) << "play " << i;
            EXPECT_FLOAT_EQ(effects->volume, c.volume);
            // 0.05 s is short enough to keep the combo going through all five plays.
            RunFor(0.05);
        }
    }
}

TEST_F(SoundManagerTest, EffectsSwitchedOffStillCountButSoundAtScaleZero) {
    Prefs::SetInt(DataStrings::_MusicVolume, 0);
    Prefs::SetInt(DataStrings::_SFXVolume, 0);
    Build();
    EXPECT_TRUE(sfxMuted->activeSelf());
    RunFor(0.5);
    sm->PlayItemCollectSound();
    RunFor(0.1);
    sm->PlayItemCollectSound();
    // The second play is at 1.02 although nothing was heard: the combo counts calls, not audible
    // sounds.
    EXPECT_FLOAT_EQ(effects->pitch, 1.02f);
    // PlayClip takes its volume from the caller and puts the pitch back to 1, so the 1.02 left by
    // the combo does not carry over.
    sm->PlayClip(sm->_AllyCollect, 0.6f);
    EXPECT_FLOAT_EQ(effects->volume, 0.6f);
    EXPECT_FLOAT_EQ(effects->pitch, 1.0f);
    RunFor(0.3);
    EXPECT_EQ(test::Peak(Mix(), 0, SIZE_MAX), 0.0);
}

// Checks the fade twice: frame by frame on the source's volume, then in the recording, where each
// stretch must be as loud as the volume set for it.
TEST_F(SoundManagerTest, FadeFallsInAStraightLineAndDisablesTheMusic) {
    Build();
    RunFor(0.5);
    const double t0 = engine().gameTime();
    const size_t fadeStart = Now();
    sm->FadeOutMainMusic(1.0f);
    EXPECT_FLOAT_EQ(music->volume, 1.0f);
    std::vector<std::pair<size_t, float>> applied;  // (first sample of the frame after, volume)
    // The time limit ends the loop if the music is never disabled, so a broken fade fails the test
    // instead of hanging it.
    while (music->enabled() && engine().gameTime() < t0 + 2) {
        Frames(1);
        if (music->enabled()) {
            // A one-second fade loses 1/60 per frame, so half a second in the volume is 0.5.
            const float expected = static_cast<float>(1.0 - (engine().gameTime() - t0));
            EXPECT_NEAR(music->volume, expected, 1e-4);
            // Read after the frame, Now() is the first sample of the next one, which is the first
            // to carry this volume.
            applied.emplace_back(Now(), music->volume);
        }
    }
    EXPECT_FALSE(music->enabled());
    // The tolerance of 2.5 frames leaves room for the extra frame between reaching 0 and disabling
    // the source.
    EXPECT_NEAR(engine().gameTime() - t0, 1.0, 2.5 / 60) << "disabled the frame after the volume reached 0";
    EXPECT_LE(applied.back().second, 1.0f / 60);
    EXPECT_FALSE(music->isPlaying());
    RunFor(0.3);
    const auto mix = Mix();
    // The 0.2 s before the fade give the full level. Dividing by it cancels the clip's own
    // loudness, so the ratio can be compared with the volume directly.
    const double full = test::Rms(mix, fadeStart - SampleAt(0.2), fadeStart);
    // Each frame's mix carries the volume set in the frame before (800 samples: four periods of the tone).
    for (const auto& [at, volume] : applied) {
        // A last entry at 0 is left to the silence check below.
        if (volume <= 0) continue;
        EXPECT_NEAR(test::Rms(mix, at, at + 800) / full, volume, 0.03) << "at " << at;
    }
    EXPECT_EQ(test::Peak(mix, applied.back().first + SampleAt(0.05), mix.size()), 0.0);
}

// The second fade replaces the first. The volume goes from about 0.5 back to 1 and, over 2
// seconds, is at 0.5 one second later. The first fade would have ended 0.5 s after the second
// began, so a source still enabled at 1 s shows that it no longer runs.
TEST_F(SoundManagerTest, SecondFadeJumpsBackToFullAndFallsOverTheNewTime) {
    Build();
    sm->FadeOutMainMusic(1.0f);
    RunFor(0.5);
    EXPECT_NEAR(music->volume, 0.5f, 0.02f);
    const double t0 = engine().gameTime();
    sm->FadeOutMainMusic(2.0f);
    EXPECT_FLOAT_EQ(music->volume, 1.0f);
    RunFor(1.0);
    EXPECT_NEAR(music->volume, 1.0 - (engine().gameTime() - t0) / 2.0, 1e-4);
    EXPECT_TRUE(music->enabled());
}

TEST_F(SoundManagerTest, ResetRestoresTheVolumeAndPlayMainMusicReenables) {
    Build();
    sm->FadeOutMainMusic(1.0f);
    RunFor(0.5);
    sm->ResetMusicVolume();
    // By now the cancelled fade would have finished, so full volume and a playing source prove the
    // reset stopped it.
    RunFor(0.5);
    EXPECT_FLOAT_EQ(music->volume, 1.0f);
    EXPECT_TRUE(music->isPlaying());

    sm->FadeOutMainMusic(0.5f);
    // Twice the fade's length, so the source is certain to have been disabled before the next
    // reset.
    RunFor(1.0);
    ASSERT_FALSE(music->enabled());
    sm->ResetMusicVolume();
    EXPECT_FLOAT_EQ(music->volume, 1.0f);
    EXPECT_FALSE(music->enabled()) << "a finished fade's source stays off";

    sm->SwitchMusicVolume();  // music off
    sm->FadeOutMainMusic(0.1f);
    RunFor(0.5);
    // Re-enabling and playing are separate: with music switched off, PlayMainMusic restores the
    // source and its volume but stays silent, and the switch below then starts playback.
    sm->PlayMainMusic();
    EXPECT_TRUE(music->enabled());
    EXPECT_FLOAT_EQ(music->volume, 1.0f);
    EXPECT_FALSE(music->isPlaying()) << "music is switched off";
    sm->SwitchMusicVolume();
    EXPECT_TRUE(music->isPlaying());
}

TEST_F(SoundManagerTest, FadeTimeOfZeroOrLessSilencesAtOnce) {
    Build();
    // NaN is included because every ordered comparison with it is false: a plain "time <= 0" check
    // would let it through into the fade.
    for (float time : {0.0f, -1.0f, std::nanf("")}) {
        SCOPED_TRACE(time);
        // The previous round left the source disabled, so each round brings the music back first.
        sm->PlayMainMusic();
        ASSERT_TRUE(music->isPlaying());
        sm->FadeOutMainMusic(time);
        EXPECT_EQ(music->volume, 0.0f);
        EXPECT_FALSE(music->enabled());
        // Two more frames show that no fade is left running to change the volume.
        Frames(2);
        EXPECT_EQ(music->volume, 0.0f);
    }
}

TEST_F(SoundManagerTest, HapticsPassTheVibrationGate) {
    Build();
    sm->VibrateOnUIClick();
    EXPECT_EQ(HapticCount(), 0u) << "the first click after the start is silent";
    sm->VibrateOnUIClick();
    EXPECT_EQ(HapticCount(HapticKind::Selection), 1u);
    sm->SwitchVibration();
    const uint64_t whileOn = HapticCount();
    // Goes through the enum's own table, so a kind added there is covered as well.
    for (const auto& [kind, name] : EnumNames<HapticKind>::entries) sm->PlayVibration(kind);
    sm->VibrateOnUIClick();
    sm->PlayEnemyHitSound();
    sm->PlayItemCollectSound();
    EXPECT_EQ(HapticCount(), whileOn);
    sm->SwitchVibration();
    sm->PlayVibration(HapticKind::Failure);
    // A count of 1 also shows that the Failure requested while vibration was off was dropped, not
    // held back until the switch.
    EXPECT_EQ(HapticCount(HapticKind::Failure), 1u);
}

TEST_F(SoundManagerTest, MissingIndicatorEndsTheSettingsButNotTheStart) {
    Build(/*withMusicIndicator=*/false);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "_MusicMuteObj"));
    // Ended at the indicator: nothing after it applied, the vibration setting still applied.
    EXPECT_EQ(sm->_MusicVolume, 0);
    EXPECT_FALSE(music->isPlaying());
    EXPECT_EQ(sm->_SFXVolume, 0);
    EXPECT_TRUE(sm->_Vibration);
    // The member holds 0 here, so two flips starting from it would end at off. Music playing
    // afterwards shows that the stored setting is what gets flipped.
    sm->SwitchMusicVolume();
    sm->SwitchMusicVolume();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(log.Count(LogLevel::Error), 1) << "one line per missing field";
}

// The same manager with the platform set to Android, where a haptic can be followed to the Java
// calls it makes.
class SoundManagerOnAndroid : public SoundManagerTest {
protected:
    SoundManagerOnAndroid() : SoundManagerTest(DevicePlatform::Android) {}
};

TEST_F(SoundManagerOnAndroid, LevelCompletionVibratesTheSuccessPattern) {
    Build();
    SimulatedJavaRuntime& java = *SimulatedJavaRuntime::Of(engine());
    sm->PlayVibration(HapticKind::Success);
    // ASSERT, because the lines below index the first vibration.
    ASSERT_EQ(java.vibrations().size(), 1u);
    EXPECT_EQ(java.vibrations()[0].timings, HapticPatternOf(HapticKind::Success).timings);
    EXPECT_EQ(java.vibrations()[0].amplitudes, HapticPatternOf(HapticKind::Success).amplitudes);
    sm->SwitchVibration();
    // Counted after the switch, so any call the switch makes itself is not held against the
    // vibration that follows.
    const size_t calls = java.calls().size();
    sm->PlayVibration(HapticKind::Failure);
    EXPECT_EQ(java.calls().size(), calls) << "vibration off: nothing reaches Java";
}

// The node the game scene uses (this text is the scene's own), with the build's generated sounds.
constexpr const char* kGameSoundNode = R"json(
{
  "name": "SoundManager",
  "components": [
    {
      "type": "SoundManager",
      "_MusicMuteObj": "@/SoundManager/MusicMuted",
      "_SFXMuteObj": "@/SoundManager/SFXMuted",
      "_VibratibeMuteObj": "@/SoundManager/VibrationMuted",
      "_AudioSource": "@/SoundManager/Music:AudioSource",
      "_AudioEffectsSource": "@/SoundManager/Effects:AudioSource",
      "_PitchRange": { "min": 1, "max": 1.5 },
      "_LevelCompletion": "sounds/level_completion.wav",
      "_Applause": "sounds/applause.wav",
      "_AllyCollect": "sounds/ally_collect.wav",
      "_EnemyHit": "sounds/enemy_hit.wav",
      "_ClashHit": "sounds/clash_hit.wav",
      "_HoopHitEnemy": "sounds/hoop_hit.wav",
      "_ItemCollect": "sounds/item_collect.wav",
      "_WallBreak": "sounds/wall_break.wav",
      "_WallHitSound": "sounds/wall_hit.wav"
    }
  ],
  "children": [
    { "name": "Music", "components": [{ "type": "AudioSource", "clip": "sounds/music.wav", "loop": true }] },
    { "name": "Effects", "components": [{ "type": "AudioSource" }] },
    { "name": "MusicMuted", "active": false },
    { "name": "SFXMuted", "active": false },
    { "name": "VibrationMuted", "active": false }
  ]
}
)json";

// Uses no fixture: the engine is built here from a scene file on disk, so the node's text, its
// "@/" references and its clip paths go through the real loader.
TEST(SoundManagerScene, GameSceneNodeLoadsItsClipsAndStartsTheMusic) {
    // The scene refers to components by type name, so they must be registered before it loads.
    RegisterAllComponents();
    test::TempDir assets, save;
    std::filesystem::create_directories(assets.path() / "scenes");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // engine reads it.
    std::ofstream(assets.path() / "scenes" / "Sound.json")
        << R"({"format": "shimmer/1", "name": "Sound", "nodes": [)" << kGameSoundNode << "]}";
    EngineDesc desc;
    desc.assetsDir = assets.path();
    desc.saveDir = save.path();
    desc.fixedFrameTime = 1.0 / 60;
    desc.devices = HeadlessDevices();
    Engine engine(desc);
    AudioSystem* audio = engine.GetSystem<AudioSystem>();
    ASSERT_TRUE(audio->StartCapture());
    ASSERT_TRUE(engine.LoadSceneNow("Sound"));
    // 30 frames at 1/60 s give half a second of music to measure.
    engine.StepFrames(30);
    SoundManager* sm = SoundManager::Instance.Get();
    ASSERT_TRUE(sm);
    for (const Asset<AudioClip>* clip : {&sm->_LevelCompletion, &sm->_Applause, &sm->_AllyCollect, &sm->_EnemyHit,
                                         &sm->_ClashHit, &sm->_HoopHitEnemy, &sm->_ItemCollect, &sm->_WallBreak,
                                         &sm->_WallHitSound}) {
        // ASSERT stops here on a clip that did not load, before the next line dereferences it.
        ASSERT_TRUE(*clip);
        EXPECT_FALSE((*clip)->empty()) << clip->path;
    }
    EXPECT_TRUE(sm->_AudioSource->isPlaying());
    EXPECT_GT(test::Rms(test::LeftChannel(*audio), 0, SIZE_MAX), 0.01);
    sm->PlayItemCollectSound();
    engine.StepFrames(2);
    // One voice is the looping music, the other the collect sound, still playing two frames (about
    // 33 ms) after its call.
    EXPECT_EQ(audio->voiceCount(), 2u);
}

}  // namespace
}  // namespace shimmer
