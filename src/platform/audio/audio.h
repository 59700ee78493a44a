// Sound: clips loaded from WAV files, audio sources on nodes, and the audio
// system that mixes them on the engine's audio backend (audio_backend.h).
//
//   _AudioEffectsSource->volume = 0.5f;
//   _AudioEffectsSource->pitch = 1.2f;
//   _AudioEffectsSource->PlayOneShot(_ItemCollect, 1.0f);
//
// Where the mix goes:
//   - silent (every engine starts so): mixed through the loopback device and
//     thrown away, so sources play, end and report isPlaying as on a device;
//     an engine without an audio backend has no mixer at all, and its
//     sources never play;
//   - the output device, after AudioSystem::OpenOutputDevice() (windowed play);
//     with no device (no sound card, a server, CI) one information line and
//     the game goes on silently;
//   - a capture, after AudioSystem::StartCapture(): mixed through the loopback
//     device into memory (tests) or a WAV file (`--audio-out`), in step with
//     the engine's real time, frame by frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/wav_file.h"
#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"

namespace shimmer {

// A sound in memory: 16-bit samples, one or two interleaved channels. Shared:
// fields hold it as Asset<AudioClip> and the asset store loads each file once.
class AudioClip {
public:
    AudioClip() = default;

    // Loads a WAV file (see ReadWavFile: converted to 16 bits, at most two
    // channels, at most kMaxClipFrames). A missing, truncated, malformed or
    // oversized file logs one error naming the file and gives an empty clip,
    // which plays as nothing.
    static std::shared_ptr<AudioClip> Load(const std::filesystem::path& file);
    // The asset store's loader: the same as Load (a bad sound file does not fail the scene).
    static std::shared_ptr<AudioClip> LoadAsset(const std::filesystem::path& file, std::string& error);
    // A clip made from samples in memory (generated sounds, tests).
    static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<int16_t> interleaved, int channels,
                                                  int frequency);

    const std::string& name() const { return name_; }
    bool empty() const { return samples_.empty(); }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    size_t frameCount() const { return channels_ > 0 ? samples_.size() / static_cast<size_t>(channels_) : 0; }
    // Seconds at pitch 1.
    float length() const;
    const std::vector<int16_t>& samples() const { return samples_; }
    // Unique per clip for the process's life (the mixer keys its buffers on it).
    uint64_t id() const { return id_; }

private:
    std::string name_;
    std::vector<int16_t> samples_;
    int channels_ = 0;
    int frequency_ = 0;
    uint64_t id_ = 0;
};

// Plays clips. `Play` plays `clip` (looping when `loop`) and follows later
// changes of volume, pitch and loop; `PlayOneShot` plays a clip once over
// whatever else sounds, at the volume and pitch the source has at that moment,
// and any number of one-shots may sound at once. A disabled source (or one on
// an inactive node) is silent: disabling stops everything it plays.
class AudioSource : public Component {
public:
    static constexpr const char* kTypeName = "AudioSource";

    Asset<AudioClip> clip;
    bool loop = false;
    // 0..1 (values outside are clamped when applied).
    float volume = 1.0f;
    // Playback speed and pitch factor; applied within 1/64..16.
    float pitch = 1.0f;
    // Plays `clip` whenever the source is enabled.
    bool playOnAwake = false;

    // Starts `clip` from its beginning (a clip already playing restarts).
    void Play();
    // Stops `clip` and every one-shot of this source.
    void Stop();
    // Plays `oneShot` once, at volume × volumeScale.
    void PlayOneShot(const Asset<AudioClip>& oneShot, float volumeScale = 1.0f);
    // True while `clip` plays (one-shots do not count).
    bool isPlaying() const;

    void OnEnable() override;
    void OnDisable() override;

    template <class V>
    static void Fields(V& v) {
        v("clip", &AudioSource::clip);
        v("loop", &AudioSource::loop);
        v("volume", &AudioSource::volume);
        v("pitch", &AudioSource::pitch);
        v("playOnAwake", &AudioSource::playOnAwake);
        v.Method("Play", &AudioSource::Play);
        v.Method("Stop", &AudioSource::Stop);
        v.Method("PlayOneShot", &AudioSource::PlayOneShot);
    }

private:
    friend class AudioSystem;
    int32_t mainVoice_ = -1;  // the audio system's voice playing `clip`
};

enum class AudioOutput { Silent, Device, Capture };

const char* ToString(AudioOutput output);

// The engine's audio: owns the mixer (device or loopback), the voices of the
// sources, and the capture.
class AudioSystem : public EngineSystem {
public:
    // The capture's format: stereo floats at this rate.
    static constexpr int kCaptureRate = 48000;
    // Voices sounding at once; past it the oldest one-shot gives way.
    static constexpr size_t kMaxVoices = 96;
    // Voices made ready for each loaded sound when a scene is installed, so that this many
    // of it can start at once in play without the library allocating; more still sound.
    static constexpr size_t kPreparedVoices = 4;

    // `backend` opens the mixers; null: no audio at all.
    explicit AudioSystem(std::shared_ptr<AudioBackend> backend);
    ~AudioSystem() override;

    // The current engine's audio system (null without an engine).
    static AudioSystem* Current();

    // Sends the mix to the default output device. Without one: one information
    // line, the game stays silent, and false. Sounds playing now are stopped.
    bool OpenOutputDevice();
    // Opens the silent mixer now rather than at the first sound, so that a start can
    // do it ahead of time; false when no mixer can exist.
    bool OpenMixer() { return EnsureMixer(); }
    // From now on renders the mix, in step with the engine's real time, into
    // memory (no path) or into a 16-bit stereo WAV file at `file` (RF64 once
    // past 4 GiB). Sounds playing now are stopped. False, with one error line,
    // when the loopback device or the file cannot be opened.
    bool StartCapture(const std::filesystem::path& file = {});
    // Completes and closes the capture's WAV file (the destructor does it too).
    // False when some of the capture could not be written (a full disk): one
    // error line said so when the first write failed.
    bool FinishCapture();
    // True once a write of the capture's file failed; the rest of the run goes unrecorded.
    bool captureFailed() const { return captureFailed_; }
    // The memory capture: interleaved stereo samples since StartCapture().
    const std::vector<float>& capturedSamples() const { return captured_; }
    // The engine's real time at which the capture began (sample 0).
    double captureStartTime() const { return captureStart_; }

    AudioOutput output() const { return output_; }
    // Voices sounding now (each playing clip and each one-shot).
    size_t voiceCount() const;

    void BeginFrame() override;
    void EndFrame() override;
    // A scene with sound sources opens the mixer as it loads, so that the first
    // sound of its first frame does not (a loopback device takes milliseconds to open);
    // then voices are made ready for the sounds loaded so far.
    void SceneInstalled(Scene& scene) override;
    // A scene loading on a loading thread has the mixer opened there, when it has sound
    // sources and no mixer is open yet.
    std::function<void(const SceneNode& built)> LoadingThreadTask() override;

private:
    friend class AudioSource;
    struct Voice {
        uint32_t source = 0;  // the mixer's voice
        Ref<AudioSource> owner;
        std::shared_ptr<AudioClip> clip;
        bool oneShot = false;
        bool inUse = false;
        uint64_t started = 0;  // order of starting, for stealing the oldest
        uint64_t clipId = 0;   // the clip the mixer's voice holds (kept when it stops); 0: none yet
        // What the mixer was last told, so unchanged settings cost nothing per frame.
        bool loop = false;
        float gain = -1, pitch = -1;
    };

    void Play(AudioSource& s);
    void PlayOneShot(AudioSource& s, const std::shared_ptr<AudioClip>& clip, float volumeScale);
    void StopAll(AudioSource& s);
    bool IsPlaying(const AudioSource& s) const;
    bool OwnsMainVoice(const AudioSource& s) const;

    // Opens the silent loopback on first need; false when no mixer can exist.
    bool EnsureMixer();
    void Switch(std::unique_ptr<AudioMixer> mixer, AudioOutput output);
    // A voice for `clip`: a free one that holds it already if there is one (giving a voice
    // another clip costs the library an allocation), else one that holds none, else any.
    int32_t TakeVoice(bool oneShot, const AudioClip& clip);
    // Voices made and given each sound loaded so far, ahead of play (see kPreparedVoices).
    void PrepareVoices();
    void FreeVoice(int32_t index);
    using EngineSystem::Render;  // the frame's render step, beside the mix's own
    void Render(int64_t frames);

    std::shared_ptr<AudioBackend> backend_;
    std::unique_ptr<AudioMixer> mixer_;
    // A mixer a loading thread opened for the scene it built, taken when a scene is
    // installed. Once taken, the thread opens nothing more; a mixer is only ever closed on
    // the main thread (closing one makes its context current for the whole process).
    struct OpenedMixer {
        std::mutex mutex;  // held by the loading thread while it opens
        bool taken = false;
        std::unique_ptr<AudioMixer> mixer;
    };
    std::shared_ptr<OpenedMixer> opened_;
    std::unique_ptr<AudioMixer> TakeOpenedMixer();
    std::unique_ptr<WavFileWriter> file_;
    AudioOutput output_ = AudioOutput::Silent;
    bool mixerFailed_ = false;  // no loopback either: sources stay inert
    std::vector<Voice> voices_;
    uint64_t startCounter_ = 0;
    int64_t renderedFrames_ = 0;  // loopback frames mixed, counted from the engine's time 0
    std::vector<float> scratch_;
    std::vector<float> captured_;
    double captureStart_ = 0;
    bool captureFailed_ = false;
};

}  // namespace shimmer
