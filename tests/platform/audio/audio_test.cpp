// Audio clips, sources and the audio system, measured from the mix rendered
// through the loopback device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "backend/devices.h"
#include "platform/core/asset_store.h"
#include "platform/audio/audio.h"
#include "platform/core/scene_load.h"
#include "support/audio_capture.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

using test::kRate;
using test::SampleAt;

// Plays generated sine clips through an audio source and judges them by the captured mix: its
// frequency, level and peak within windows of time, next to isPlaying and voiceCount. The fixture
// starts a capture before the test body runs; the body then changes the source, advances time with
// RunFor and reads the left channel through Mix, so a window holds sound only after the engine has
// been stepped past it. The tests outside the fixture build engines of their own, to cover silent
// output, the thread that opens a mixer, and loading the sound files.
class AudioTest : public test::EngineTest {
protected:
    AudioTest() {
        audio = engine().GetSystem<AudioSystem>();
        // EXPECT rather than ASSERT, because the ASSERT macros return from the enclosing function
        // and cannot be used in a constructor.
        EXPECT_TRUE(audio->StartCapture());
        source = engine().CreateNode("Speaker")->AddComponent<AudioSource>();
    }
    std::vector<float> Mix() const { return test::LeftChannel(*audio); }

    // Both pointers are borrowed from the current engine. A test that calls Remake has to fetch
    // them again before using them.
    AudioSystem* audio = nullptr;
    AudioSource* source = nullptr;
};

TEST_F(AudioTest, PlayedClipSoundsAtItsPitchAndFollowsTheVolume) {
    // At pitch 1.5 the 2 s clip lasts about 1.33 s, which still covers the 1 s that this test
    // runs.
    source->clip = test::AsAsset(test::SineClip(440, 2.0));
    source->pitch = 1.5f;
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    RunFor(0.5);
    source->volume = 0.5f;
    RunFor(0.5);
    const auto mix = Mix();
    // 440 Hz at pitch 1.5 gives 660 Hz. The window ends at 0.45 s, short of the volume change at
    // 0.5 s.
    EXPECT_NEAR(test::Frequency(mix, SampleAt(0.05), SampleAt(0.45)), 660.0, 0.5);
    const double full = test::Rms(mix, SampleAt(0.1), SampleAt(0.45));
    const double half = test::Rms(mix, SampleAt(0.6), SampleAt(0.95));
    // A floor for the louder half, since a ratio of two near-silent levels would prove nothing
    // about the volume.
    EXPECT_GT(full, 0.1);
    EXPECT_NEAR(half / full, 0.5, 0.01);
}

TEST_F(AudioTest, OneShotAtVolumeScaleZeroIsSilent) {
    const auto tone = test::AsAsset(test::SineClip(500, 0.3));
    source->PlayOneShot(tone, 0.0f);
    RunFor(0.5);
    EXPECT_EQ(test::Peak(Mix(), 0, SIZE_MAX), 0.0);
    // The same tone at full scale is the control: it shows that the silence before came from the
    // scale and not from the clip. The earlier part of the mix is all zero, so a peak over the
    // whole mix can come only from this second play.
    source->PlayOneShot(tone, 1.0f);
    RunFor(0.5);
    EXPECT_GT(test::Peak(Mix(), 0, SIZE_MAX), 0.1);
}

TEST_F(AudioTest, OneShotsOverlapOnOneSourceAndKeepTheirStartSettings) {
    const auto tone = test::AsAsset(test::SineClip(300, 0.5));
    source->PlayOneShot(tone);
    RunFor(0.1);
    // Taken as a baseline, so that the check below asks for one more voice rather than a fixed
    // number.
    const size_t voicesAlone = audio->voiceCount();
    // 0.1 s holds 30 whole periods of 300 Hz, so the second copy starts in phase with the first
    // and their amplitudes add. Out of phase, the level would rise by less than two.
    source->PlayOneShot(tone);  // the same clip again, in phase four periods on... at 0.1 s
    EXPECT_EQ(audio->voiceCount(), voicesAlone + 1);
    source->pitch = 2.0f;  // changes nothing already sounding
    RunFor(0.3);
    const auto mix = Mix();
    const double one = test::Rms(mix, SampleAt(0.02), SampleAt(0.09));
    // Both copies sound throughout this window: the first ends at 0.5 s and the second at 0.6 s.
    // The window for one copy closes at 0.09 s, before the second starts.
    const double two = test::Rms(mix, SampleAt(0.15), SampleAt(0.35));
    EXPECT_NEAR(two / one, 2.0, 0.05) << "two in-phase copies add up";
    // If the new pitch reached the voices already sounding, this would read 600 Hz.
    EXPECT_NEAR(test::Frequency(mix, SampleAt(0.15), SampleAt(0.35)), 300.0, 0.5);
}

TEST_F(AudioTest, ClipsEndLoopsGoOnAndStopOrDisableSilences) {
    source->clip = test::AsAsset(test::SineClip(400, 0.25));
    source->Play();
    RunFor(0.4);
    EXPECT_FALSE(source->isPlaying()) << "a clip ends";
    source->loop = true;
    source->Play();
    // Four times the length of the 0.25 s clip, so without the loop it would have ended long
    // before.
    RunFor(1.0);
    EXPECT_TRUE(source->isPlaying()) << "a looping clip goes on";
    // Adds a one-shot on top of the looping clip, so that disabling has both kinds of voice to
    // stop.
    source->PlayOneShot(source->clip);
    source->SetEnabled(false);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(audio->voiceCount(), 0u) << "disabling stops the clip and the one-shots";
    // Read before time advances again, so the window from here to the end of the mix holds only
    // what was rendered while the source was disabled.
    const size_t silentFrom = SampleAt(engine().realTime());
    source->Play();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "disabled audio source cannot play"));
    RunFor(0.3);
    const auto mix = Mix();
    EXPECT_EQ(test::Peak(mix, silentFrom, mix.size()), 0.0);
    source->SetEnabled(true);
    source->Play();
    RunFor(0.1);
    // The clip still loops and only 0.1 s has passed, so it is Stop, not the clip's end, that
    // makes isPlaying false.
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
}

// Voices are made ready for the loaded sounds ahead of play; they make no sound until
// started, and one given another clip plays that clip, not the one it held.
TEST_F(AudioTest, VoicesMadeReadyAheadAreSilentAndPlayTheClipTheyAreGiven) {
    // The store keeps assets as shared_ptr<void> next to their type, so the loader hides the clip
    // type and the caller names it again with typeid.
    auto loader = [](const std::filesystem::path& p, std::string& e) -> std::shared_ptr<void> {
        return AudioClip::LoadAsset(p, e);
    };
    for (const char* name : {"sounds/item_collect.wav", "sounds/wall_hit.wav"}) {
        std::string error;
        ASSERT_TRUE(engine().assets().LoadShared(name, typeid(AudioClip), loader, error)) << error;
    }
    // This has to come after the loads: the capture started by the fixture began before either
    // sound was in the store.
    ASSERT_TRUE(audio->StartCapture());  // a new mixer: its voices are made ready for both sounds
    RunFor(0.2);
    EXPECT_EQ(test::Peak(Mix(), 0, SIZE_MAX), 0.0) << "voices made ready sound nothing";
    EXPECT_EQ(audio->voiceCount(), 0u);

    // Clips that no voice holds: each takes a free voice that held another, one after the other.
    for (const double hz : {440.0, 700.0, 440.0}) {
        SCOPED_TRACE(hz);
        // The capture runs on through all three rounds, so each round measures from its own
        // starting time. Measuring from zero would find the first tone every time.
        const size_t from = SampleAt(engine().realTime());
        source->PlayOneShot(test::AsAsset(test::SineClip(hz, 0.2)));
        RunFor(0.3);
        // The window keeps 0.02 s away from both ends of the 0.2 s tone. The third round returns
        // to 440 Hz after 700 Hz, so a voice that kept its previous clip would show here.
        EXPECT_NEAR(test::Frequency(Mix(), from + SampleAt(0.02), from + SampleAt(0.18)), hz, 0.5);
        EXPECT_EQ(audio->voiceCount(), 0u) << "the one-shot has ended";
    }
}

// Bad sound files: one error naming the file, an empty clip, and playing it does nothing.
TEST_F(AudioTest, BadWavFilesGiveOneErrorAndAnEmptyClip) {
    test::TempDir dir;
    // A valid file to cut from.
    const auto good = dir.path() / "good.wav";
    std::string why;
    // 22050 mono samples at 22050 Hz make exactly one second, the length expected further down.
    ASSERT_TRUE(WriteWavFile(good, std::vector<int16_t>(22050, 1000), 1, 22050, why)) << why;
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before its path is handed out.
    auto write = [&](const char* name, const std::string& content) {
        std::ofstream(dir.path() / name, std::ios::binary) << content;
        return dir.path() / name;
    };
    const auto loaded = AudioClip::Load(good);
    EXPECT_FALSE(loaded->empty());
    EXPECT_EQ(loaded->frequency(), 22050);
    EXPECT_EQ(loaded->channels(), 1);
    EXPECT_FLOAT_EQ(loaded->length(), 1.0f);

    // The cuts fall in different places: halfway through the file, after the 12 bytes of RIFF,
    // size and WAVE, and at 44 bytes, the size of a plain PCM header with no samples after it.
    const std::filesystem::path bad[] = {
        dir.path() / "missing.wav",
        write("truncated.wav", bytes.substr(0, bytes.size() / 2)),
        write("malformed.wav", bytes.substr(0, 12) + "junk and more junk"),
        write("text.wav", "just some text, not a sound"),
        write("header_only.wav", bytes.substr(0, 44)),
    };
    for (const auto& file : bad) {
        SCOPED_TRACE(file.filename().string());
        // Cleared for each file, so the count of one error belongs to this file alone.
        log.Clear();
        const auto clip = AudioClip::Load(file);
        // Even a failed load gives a clip object, an empty one, which is why the source can take
        // it below without a null check.
        ASSERT_TRUE(clip);
        EXPECT_TRUE(clip->empty());
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Error, file.string()));
        source->clip = test::AsAsset(clip);
        source->Play();
        source->PlayOneShot(source->clip);
        EXPECT_FALSE(source->isPlaying());
        EXPECT_EQ(audio->voiceCount(), 0u);
    }
    // Renders a few frames after the attempts to play, so that the check for silence has output to
    // look at.
    Frames(3);
    EXPECT_EQ(test::Peak(Mix(), 0, SIZE_MAX), 0.0);
}

TEST_F(AudioTest, CaptureToAWavFileHoldsTheRun) {
    test::TempDir dir;
    const auto file = dir.path() / "run.wav";
    // Replaces the capture begun by the fixture with one that goes to a file.
    ASSERT_TRUE(audio->StartCapture(file));
    source->clip = test::AsAsset(test::SineClip(440, 5.0));
    source->Play();
    RunFor(1.0);
    // Must come before the file is read back, because the sizes in a WAV header are known only
    // once the last sample has been written.
    audio->FinishCapture();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "wrote " + file.string()));
    const auto clip = AudioClip::Load(file);
    ASSERT_FALSE(clip->empty());
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), kRate);
    EXPECT_NEAR(clip->length(), 1.0, 0.02);
    int16_t peak = 0;
    for (int16_t s : clip->samples()) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
    EXPECT_GT(peak, 3000);
}

TEST_F(AudioTest, OutputDeviceOrOneInformationLineAndSilence) {
    EngineDesc desc;
    desc.devices = RealDevices();
    // The fixture's engine is replaced by one with real devices, so the system and the source are
    // looked up again in the new one.
    Remake(desc);
    audio = engine().GetSystem<AudioSystem>();
    source = engine().CreateNode("Speaker")->AddComponent<AudioSource>();
    log.Clear();
    // The sound library of a machine without a sound card talks on stderr; keep the test output clean.
    std::fflush(stderr);
    // The redirection works on descriptor 2 itself, since a library may write there without going
    // through this program's streams. It covers one call and is undone at once, so later test
    // failures still reach stderr.
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    const bool opened = audio->OpenOutputDevice();
    dup2(saved, 2);
    close(null);
    close(saved);
    // Both outcomes pass, depending on the machine. With a sound card the test ends here, and the
    // silent path below is not exercised.
    if (opened) {
        EXPECT_EQ(audio->output(), AudioOutput::Device);
        return;
    }
    // No sound card here: one line, and sources still play (silently).
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "runs silently"));
    source->clip = test::AsAsset(test::SineClip(440, 0.2));
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    // The clip lasts 0.2 s, so its end is reached within this run although nothing is heard.
    RunFor(0.3);
    EXPECT_FALSE(source->isPlaying());
}

TEST(AudioSystem, SilentEnginesStillPlayClipsToTheirEnd) {
    RegisterAllComponents();
    test::TempDir save;
    EngineDesc desc;
    desc.saveDir = save.path();
    desc.fixedFrameTime = 1.0 / 60;
    desc.devices = HeadlessDevices();
    Engine engine(desc);
    auto* source = engine.CreateNode("s")->AddComponent<AudioSource>();
    source->clip = test::AsAsset(test::SineClip(440, 0.5));
    source->Play();
    EXPECT_EQ(engine.GetSystem<AudioSystem>()->output(), AudioOutput::Silent);
    // 20 frames of 1/60 s are about 0.33 s, short of the 0.5 s clip; the next 20 bring the time to
    // about 0.67 s, past its end. No capture is started, so the clip's progress does not depend on
    // a mix being taken.
    engine.StepFrames(20);
    EXPECT_TRUE(source->isPlaying());
    engine.StepFrames(20);
    EXPECT_FALSE(source->isPlaying());
}

// A backend that notes the thread of each mixer it opens and hands the work to the real one.
class ThreadNotingBackend : public AudioBackend {
public:
    explicit ThreadNotingBackend(std::shared_ptr<AudioBackend> real) : real_(std::move(real)) {}
    // Passed straight on without a note, so openedOn counts loopback mixers alone.
    std::unique_ptr<AudioMixer> OpenDevice(std::string& why) override { return real_->OpenDevice(why); }
    std::unique_ptr<AudioMixer> OpenLoopback(int rate, std::string& why) override {
        // The lock is held through the real call as well, so two openings cannot overlap. The
        // thread is noted before the attempt, which means that a failed opening counts too.
        std::lock_guard lock(mutex_);
        openedOn_.push_back(std::this_thread::get_id());
        return real_->OpenLoopback(rate, why);
    }
    // Hands out a copy made under the lock, so the caller can read it while a loading thread adds
    // to the original.
    std::vector<std::thread::id> openedOn() {
        std::lock_guard lock(mutex_);
        return openedOn_;
    }

private:
    std::shared_ptr<AudioBackend> real_;
    std::mutex mutex_;
    std::vector<std::thread::id> openedOn_;
};

// A scene with sound sources opens the mixer as it is installed; one loaded on a loading
// thread has it opened there, so that the swap does not. A scene without sources opens none.
TEST(AudioSystem, TheMixerOfASceneLoadedInTheBackgroundIsOpenedOnTheLoadingThread) {
    RegisterAllComponents();
    test::TempDir assets;
    assets.Write("scenes/Start.json", R"({"format": "shimmer/1", "nodes": [{"name": "Quiet"}]})");
    // The speaker node is inactive, yet the cases below expect a mixer for this scene: having a
    // source in the scene is enough, whether or not it is active.
    assets.Write("scenes/Sound.json", R"({"format": "shimmer/1", "nodes": [
        {"name": "Speaker", "active": false, "components": [{"type": "AudioSource"}]}]})");
    struct Case {
        const char* scene;
        bool background;
        size_t opened;
        // Not looked at when no mixer is expected.
        bool onMainThread;
    };
    const Case cases[] = {
        {"Sound", true, 1, false},
        {"Sound", false, 1, true},
        {"Start", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + (c.background ? " in the background" : " at once"));
        test::TempDir save;
        EngineDesc desc;
        desc.saveDir = save.path();
        desc.assetsDir = assets.path();
        desc.fixedFrameTime = 1.0 / 60;
        desc.devices = HeadlessDevices();
        // The real backend is wrapped first and then replaced in the description. Each case gets a
        // new wrapper and a new engine, so its count starts at zero.
        auto backend = std::make_shared<ThreadNotingBackend>(desc.devices.audio);
        desc.devices.audio = backend;
        Engine engine(desc);
        test::LogRecorder log;
        // This scene has no sources, so it adds no opening of its own to the count for the scene
        // under test.
        ASSERT_TRUE(engine.LoadSceneNow("Start"));
        if (c.background) {
            const std::shared_ptr<SceneLoadOperation> op = engine.LoadSceneAsync(c.scene);
            ASSERT_TRUE(op);
            // The main thread keeps stepping the engine until the load is done or has failed. The
            // limit turns a load that never finishes into a failed test instead of a hang.
            for (int i = 0; i < 10'000'000 && !op->isDone() && !op->failed(); ++i) engine.Step();
            ASSERT_TRUE(op->isDone());
        } else {
            ASSERT_TRUE(engine.LoadSceneNow(c.scene));
        }
        EXPECT_EQ(engine.activeScene().name(), c.scene);
        // Read before the probe source below exists, because in the case without sources that
        // probe is what opens the first mixer.
        const std::vector<std::thread::id> opened = backend->openedOn();
        ASSERT_EQ(opened.size(), c.opened);
        if (!opened.empty()) {
            EXPECT_EQ(opened[0] == std::this_thread::get_id(), c.onMainThread);
        }

        // The mixer taken is the one in use: a sound plays on it, and no other is opened.
        auto* source = engine.CreateNode("Probe")->AddComponent<AudioSource>();
        source->clip = test::AsAsset(test::SineClip(440, 0.5));
        source->Play();
        engine.StepFrames(2);
        EXPECT_TRUE(source->isPlaying());
        // One in every case: the scenes with a source opened it while loading, and for the quiet
        // scene the probe did.
        EXPECT_EQ(backend->openedOn().size(), 1u);
        EXPECT_EQ(log.Count(LogLevel::Error), 0);
    }
}

// The build's generated sounds, found through the second assets folder.
TEST(AudioClip, EveryGeneratedSoundLoads) {
    AssetStore store(DefaultAssetsDir(), DefaultGeneratedAssetsDir());
    const char* names[] = {"item_collect", "ally_collect", "enemy_hit", "hoop_hit", "wall_hit",
                           "clash_hit", "wall_break", "level_completion", "applause", "music"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string error;
        auto loaded = store.LoadShared(std::string("sounds/") + name + ".wav", typeid(AudioClip),
                                       [](const std::filesystem::path& p, std::string& e) -> std::shared_ptr<void> {
                                           return AudioClip::LoadAsset(p, e);
                                       },
                                       error);
        // The cast back from void is valid because the loader passed in above makes nothing but
        // audio clips.
        auto clip = std::static_pointer_cast<AudioClip>(loaded);
        ASSERT_TRUE(clip);
        ASSERT_FALSE(clip->empty());
        EXPECT_GT(clip->length(), 0.1f);
        if (std::string(name) == "music") {
            EXPECT_GE(clip->length(), 8.0f);
            // A seamless loop: the last sample leads into the first without a jump.
            const auto& s = clip->samples();
            // The difference is taken in int, so it cannot overflow. The limit of 2000 is about 6
            // % of the 16-bit full scale.
            EXPECT_LT(std::abs(s.back() - s.front()), 2000);
        }
    }
}

}  // namespace
}  // namespace shimmer
