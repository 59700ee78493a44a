#include "backend/openal/openal_audio.h"

#include <dlfcn.h>

#include <cstdlib>

#include "platform/audio/audio.h"

namespace shimmer {

namespace {

// What the ALSA library calls with each of its own error lines.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Where the OpenAL library reaches the sound card through ALSA, the ALSA library prints
// its own lines to stderr when there is no card ("ALSA lib ... cannot find card '0'"),
// beside our one line saying that the game runs silently. It is the same library the
// OpenAL library loads, so a handler set here quiets those lines too. Nothing happens
// where there is no ALSA library (other systems, or one without sound at all).
void QuietAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);  // kept loaded, as the OpenAL library keeps it
    if (!alsa) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&IgnoreAlsaError);
}

// OpenAL Soft reads its settings from the environment when it first starts;
// its own console lines, and the ALSA library's, are quieted unless the user
// asked for them (ALSOFT_LOGLEVEL above 0).
void QuietLibrary() {
    static const bool done = [] {
        setenv("ALSOFT_LOGLEVEL", "0", /*overwrite=*/0);
        if (std::atoi(std::getenv("ALSOFT_LOGLEVEL")) <= 0) QuietAlsa();
        return true;
    }();
    (void)done;
}

std::string AlcError(ALCdevice* device) {
    const ALCenum e = alcGetError(device);
    const ALCchar* text = alcGetString(device, e);
    return text ? text : "error " + std::to_string(e);
}

}  // namespace

OpenAlMixer::~OpenAlMixer() {
    if (context_) {
        MakeCurrent();
        for (const auto& [id, buffer] : buffers_) alDeleteBuffers(1, &buffer);
        if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
}

std::unique_ptr<OpenAlMixer> OpenAlMixer::OpenDevice(std::string& why) {
    QuietLibrary();
    std::unique_ptr<OpenAlMixer> m(new OpenAlMixer());
    m->device_ = alcOpenDevice(nullptr);
    if (!m->device_) {
        why = "no output device can be opened";
        return nullptr;
    }
    m->context_ = alcCreateContext(m->device_, nullptr);
    if (!m->context_) {
        why = "the output device refused a context (" + AlcError(m->device_) + ")";
        return nullptr;
    }
    const ALCchar* name = alcGetString(m->device_, ALC_DEVICE_SPECIFIER);
    m->name_ = name ? name : "output device";
    return m;
}

std::unique_ptr<OpenAlMixer> OpenAlMixer::OpenLoopback(int rate, std::string& why) {
    QuietLibrary();
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        why = "the OpenAL library has no loopback device";
        return nullptr;
    }
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !render) {
        why = "the OpenAL library has no loopback device";
        return nullptr;
    }
    std::unique_ptr<OpenAlMixer> m(new OpenAlMixer());
    m->device_ = open(nullptr);
    if (!m->device_) {
        why = "the loopback device does not open";
        return nullptr;
    }
    // No HRTF and no output limiter: the rendered mix is the plain sum of the voices.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,            rate,            ALC_HRTF_SOFT,        ALC_FALSE,
                            ALC_OUTPUT_LIMITER_SOFT,  ALC_FALSE,       0};
    m->context_ = alcCreateContext(m->device_, attrs);
    if (!m->context_) {
        why = "the loopback device refused stereo floats at " + std::to_string(rate) + " Hz (" +
              AlcError(m->device_) + ")";
        return nullptr;
    }
    m->render_ = render;
    m->name_ = "loopback";
    return m;
}

void OpenAlMixer::MakeCurrent() const {
    // Each engine has its own context; calls go to whichever is current.
    if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
}

void OpenAlMixer::Render(float* out, int frames) {
    if (!render_ || frames <= 0) return;
    MakeCurrent();
    render_(device_, out, frames);
}

uint32_t OpenAlMixer::CreateVoice() {
    MakeCurrent();
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return 0;
    // Voices are not placed in space: at the listener, no distance fall-off.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0);
    return source;
}

void OpenAlMixer::DeleteVoice(uint32_t voice) {
    if (!voice) return;
    MakeCurrent();
    const ALuint source = voice;
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
}

ALuint OpenAlMixer::BufferFor(const AudioClip& clip) {
    if (auto it = buffers_.find(clip.id()); it != buffers_.end()) return it->second;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    const ALenum format = clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alBufferData(buffer, format, clip.samples().data(), static_cast<ALsizei>(clip.samples().size() * sizeof(int16_t)),
                 clip.frequency());
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        buffer = 0;
    }
    buffers_[clip.id()] = buffer;
    return buffer;
}

void OpenAlMixer::Start(uint32_t voice, const AudioClip& clip, bool loop, float gain, float pitch) {
    if (!voice || clip.empty()) return;
    MakeCurrent();
    const ALuint source = voice;
    alSourceStop(source);
    const ALuint buffer = BufferFor(clip);
    if (!buffer) return;
    // A voice that played this clip last keeps it: setting the buffer again would make
    // the library queue it afresh (an allocation per sound).
    ALint bound = 0;
    alGetSourcei(source, AL_BUFFER, &bound);
    if (bound != static_cast<ALint>(buffer)) alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    Update(voice, loop, gain, pitch);
    alSourcePlay(source);
}

void OpenAlMixer::Prepare(uint32_t voice, const AudioClip& clip) {
    if (!voice || clip.empty()) return;
    MakeCurrent();
    const ALuint source = voice;
    const ALuint buffer = BufferFor(clip);
    if (!buffer) return;
    ALint bound = 0;
    alGetSourcei(source, AL_BUFFER, &bound);
    if (bound == static_cast<ALint>(buffer)) return;
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    // The library makes its records of a voice at the voice's first start: started here at
    // no gain and stopped at once, before any mix reaches it.
    alSourcef(source, AL_GAIN, 0);
    alSourcePlay(source);
    alSourceStop(source);
}

void OpenAlMixer::Update(uint32_t voice, bool loop, float gain, float pitch) {
    if (!voice) return;
    MakeCurrent();
    const ALuint source = voice;
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(source, AL_GAIN, gain);
    alSourcef(source, AL_PITCH, pitch);
}

void OpenAlMixer::Stop(uint32_t voice) {
    if (!voice) return;
    MakeCurrent();
    alSourceStop(static_cast<ALuint>(voice));
}

bool OpenAlMixer::Playing(uint32_t voice) const {
    if (!voice) return false;
    MakeCurrent();
    ALint state = AL_STOPPED;
    alGetSourcei(static_cast<ALuint>(voice), AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

std::unique_ptr<AudioMixer> OpenAlAudio::OpenDevice(std::string& why) {
    if (!outputDevice_) {
        why = "a headless run has no output device";
        return nullptr;
    }
    return OpenAlMixer::OpenDevice(why);
}

std::unique_ptr<AudioMixer> OpenAlAudio::OpenLoopback(int rate, std::string& why) {
    return OpenAlMixer::OpenLoopback(rate, why);
}

}  // namespace shimmer
