// The audio system's device side: a mixer of voices, each playing one clip at
// a gain and a pitch, and the backend that opens mixers. src/backend/ holds
// the implementations; the engine is given one through EngineDesc::devices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace shimmer {

class AudioClip;

// A mix of voices on one device (an output device or a loopback that mixes
// into memory when asked). Voice 0 is never a voice, and every call ignores it.
class AudioMixer {
public:
    virtual ~AudioMixer() = default;

    // True for a loopback, which mixes only when Render is called.
    virtual bool loopback() const = 0;
    // The device's name, for the log.
    virtual const std::string& deviceName() const = 0;
    // Mixes the next `frames` frames of interleaved stereo into `out` (loopback only).
    virtual void Render(float* out, int frames) = 0;

    // A new voice; 0 when no more can be made.
    virtual uint32_t CreateVoice() = 0;
    // Frees a voice made by CreateVoice.
    virtual void DeleteVoice(uint32_t voice) = 0;
    // Starts `clip` on `voice` from its beginning.
    virtual void Start(uint32_t voice, const AudioClip& clip, bool loop, float gain, float pitch) = 0;
    // Changes a playing voice.
    virtual void Update(uint32_t voice, bool loop, float gain, float pitch) = 0;
    // Silences a voice; it can be started again.
    virtual void Stop(uint32_t voice) = 0;
    // True while the voice sounds (a clip that is not looping ends by itself).
    virtual bool Playing(uint32_t voice) const = 0;
    // Makes ready, silently, what starting `clip` on `voice` needs, so that a later Start
    // of that clip there costs no allocation (the clip's samples on the device, the voice
    // holding them). The voice is left stopped.
    virtual void Prepare(uint32_t /*voice*/, const AudioClip& /*clip*/) {}
};

// Opens mixers: the kind of audio device an engine plays on.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // The default output device; null, with the reason in `why`, when there is none.
    virtual std::unique_ptr<AudioMixer> OpenDevice(std::string& why) = 0;
    // A loopback mixing stereo floats at `rate`; null, with the reason, when it cannot be made.
    virtual std::unique_ptr<AudioMixer> OpenLoopback(int rate, std::string& why) = 0;
};

}  // namespace shimmer
