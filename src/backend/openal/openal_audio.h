// Audio on OpenAL Soft: a context on the output device or on the loopback
// device (the mix rendered to memory on demand), with one buffer per clip and
// one OpenAL source per voice.
#pragma once

#include "backend/device_side.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/audio/audio_backend.h"

namespace shimmer {

class OpenAlMixer : public AudioMixer {
public:
    ~OpenAlMixer() override;
    OpenAlMixer(const OpenAlMixer&) = delete;
    OpenAlMixer& operator=(const OpenAlMixer&) = delete;

    // The default output device; null, with the reason in `why`, when there is none.
    static std::unique_ptr<OpenAlMixer> OpenDevice(std::string& why);
    // The loopback device: stereo floats at `rate`, mixed only when Render is called.
    static std::unique_ptr<OpenAlMixer> OpenLoopback(int rate, std::string& why);

    bool loopback() const override { return render_ != nullptr; }
    const std::string& deviceName() const override { return name_; }
    void Render(float* out, int frames) override;
    uint32_t CreateVoice() override;
    void DeleteVoice(uint32_t voice) override;
    void Start(uint32_t voice, const AudioClip& clip, bool loop, float gain, float pitch) override;
    void Update(uint32_t voice, bool loop, float gain, float pitch) override;
    void Stop(uint32_t voice) override;
    bool Playing(uint32_t voice) const override;
    void Prepare(uint32_t voice, const AudioClip& clip) override;

private:
    OpenAlMixer() = default;
    void MakeCurrent() const;
    ALuint BufferFor(const AudioClip& clip);

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    LPALCRENDERSAMPLESSOFT render_ = nullptr;  // set for a loopback device
    std::string name_;
    std::unordered_map<uint64_t, ALuint> buffers_;  // clip id -> buffer
};

// Opens OpenAL mixers. Headless, the output device is never opened: a run
// without a sound card mixes only through the loopback.
class OpenAlAudio : public AudioBackend {
public:
    explicit OpenAlAudio(bool outputDevice) : outputDevice_(outputDevice) {}
    std::unique_ptr<AudioMixer> OpenDevice(std::string& why) override;
    std::unique_ptr<AudioMixer> OpenLoopback(int rate, std::string& why) override;

private:
    bool outputDevice_;
};

}  // namespace shimmer
