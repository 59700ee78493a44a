// The audio system's device side: an OpenAL Soft context on the output device
// or on the loopback device (the mix rendered to memory on demand), with one
// buffer per clip and one OpenAL source per voice. Internal to the platform.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace shimmer {
class AudioClip;
}

namespace shimmer::detail {

class OpenAlMixer {
public:
    ~OpenAlMixer();
    OpenAlMixer(const OpenAlMixer&) = delete;
    OpenAlMixer& operator=(const OpenAlMixer&) = delete;

    // The default output device; null, with the reason in `why`, when there is none.
    static std::unique_ptr<OpenAlMixer> OpenDevice(std::string& why);
    // The loopback device: stereo floats at `rate`, mixed only when Render is called.
    static std::unique_ptr<OpenAlMixer> OpenLoopback(int rate, std::string& why);

    bool loopback() const { return render_ != nullptr; }
    const std::string& deviceName() const { return name_; }

    // Mixes the next `frames` frames of interleaved stereo into `out` (loopback only).
    void Render(float* out, int frames);

    // A voice (an OpenAL source); 0 when no more can be made.
    uint32_t CreateVoice();
    void DeleteVoice(uint32_t voice);
    // Starts `clip` on `voice` from its beginning.
    void Start(uint32_t voice, const AudioClip& clip, bool loop, float gain, float pitch);
    // Changes a playing voice.
    void Update(uint32_t voice, bool loop, float gain, float pitch);
    void Stop(uint32_t voice);
    bool Playing(uint32_t voice) const;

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

}  // namespace shimmer::detail
