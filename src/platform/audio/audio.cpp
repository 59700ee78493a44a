// Audio. Sections: clips; sources; the audio system (outputs, voices, the
// per-frame update and the loopback rendering).
#include "platform/audio/audio.h"

#include "platform/core/asset_store.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/services/log.h"
#include "platform/core/scene_node.h"

namespace shimmer {

namespace {
// Ids start at 1 because a voice uses clipId 0 to mean that it holds no clip yet. The counter is
// atomic, so clips made on different threads still get distinct ids.
uint64_t NextClipId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

// std::clamp alone would let NaN through, so a volume that is not finite counts as silence. A
// volume of 1.5 gives 1.
float AppliedGain(float volume) { return std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f; }
// Zero and negative pitches become 1/64, so a voice is not told to stand still or run backwards.
// NaN and infinity give normal speed.
float AppliedPitch(float pitch) { return std::isfinite(pitch) ? std::clamp(pitch, 1.0f / 64, 16.0f) : 1.0f; }
}  // namespace

const char* ToString(AudioOutput output) {
    switch (output) {
        case AudioOutput::Silent: return "silent";
        case AudioOutput::Device: return "device";
        case AudioOutput::Capture: return "capture";
    }
    return "?";
}

// ---- clips ----

std::shared_ptr<AudioClip> AudioClip::Load(const std::filesystem::path& file) {
    auto clip = std::make_shared<AudioClip>();
    // Name and id are set before the read, so a clip that fails to load still has both; callers
    // get an empty clip, not null.
    clip->name_ = file.stem().string();
    clip->id_ = NextClipId();
    std::string why;
    WavData data;
    if (!ReadWavFile(file, data, why)) {
        Log::Error(file.string() + ": cannot load the sound: " + why);
        return clip;
    }
    clip->samples_ = std::move(data.samples);
    clip->channels_ = data.channels;
    clip->frequency_ = data.frequency;
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::LoadAsset(const std::filesystem::path& file, std::string& /*error*/) {
    return Load(file);
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<int16_t> interleaved, int channels,
                                                  int frequency) {
    auto clip = std::make_shared<AudioClip>();
    clip->name_ = std::move(name);
    clip->id_ = NextClipId();
    if ((channels == 1 || channels == 2) && frequency > 0) {
        // Drops an incomplete last frame: five stereo samples become four. A single stereo sample
        // leaves nothing, and the clip then reports 0 channels and 0 Hz like any other empty one.
        interleaved.resize(interleaved.size() - interleaved.size() % static_cast<size_t>(channels));
        clip->samples_ = std::move(interleaved);
        clip->channels_ = clip->samples_.empty() ? 0 : channels;
        clip->frequency_ = clip->samples_.empty() ? 0 : frequency;
    }
    return clip;
}

float AudioClip::length() const {
    return frequency_ > 0 ? static_cast<float>(frameCount()) / static_cast<float>(frequency_) : 0.0f;
}

// ---- sources ----

void AudioSource::Play() {
    AudioSystem* sys = AudioSystem::Current();
    if (!sys) return;
    if (!isActiveAndEnabled()) {
        Log::Warning("AudioSource on \"" + node().PathName() + "\": a disabled audio source cannot play");
        return;
    }
    sys->Play(*this);
}

void AudioSource::Stop() {
    // No check for an enabled source here, since OnDisable comes this way to silence the source.
    if (AudioSystem* sys = AudioSystem::Current()) sys->StopAll(*this);
}

void AudioSource::PlayOneShot(const Asset<AudioClip>& oneShot, float volumeScale) {
    AudioSystem* sys = AudioSystem::Current();
    // An empty one-shot is ignored and leaves the source's other sounds alone, whereas Play with
    // an empty clip stops them all.
    if (!sys || !oneShot || oneShot->empty()) return;
    if (!isActiveAndEnabled()) {
        Log::Warning("AudioSource on \"" + node().PathName() + "\": a disabled audio source cannot play");
        return;
    }
    sys->PlayOneShot(*this, oneShot.ptr, volumeScale);
}

bool AudioSource::isPlaying() const {
    AudioSystem* sys = AudioSystem::Current();
    return sys && sys->IsPlaying(*this);
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

// ---- the audio system ----

AudioSystem::AudioSystem(std::shared_ptr<AudioBackend> backend) : backend_(std::move(backend)) {
    // Room for the full limit up front, so adding a voice during play does not reallocate the
    // vector.
    voices_.reserve(kMaxVoices);
}

AudioSystem::~AudioSystem() {
    FinishCapture();
    // Runs while the old mixer still exists, so each voice is stopped and deleted through the
    // mixer that made it and its owner forgets its index.
    Switch(nullptr, AudioOutput::Silent);
}

AudioSystem* AudioSystem::Current() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->GetSystem<AudioSystem>() : nullptr;
}

namespace {
double EngineRealTime() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->realTime() : 0.0;
}
}  // namespace

void AudioSystem::Switch(std::unique_ptr<AudioMixer> mixer, AudioOutput output) {
    // Voices belong to the old mixer's context: they end with it.
    for (size_t i = 0; i < voices_.size(); ++i) {
        if (voices_[i].inUse) FreeVoice(static_cast<int32_t>(i));
        if (mixer_) mixer_->DeleteVoice(voices_[i].source);
    }
    voices_.clear();
    mixer_ = std::move(mixer);
    output_ = output;
    // Loopback mixing resumes from the present moment. A switch at 2.5 s sets 120000, so the next
    // BeginFrame mixes only the time since then and not the 2.5 s before it.
    renderedFrames_ = std::llround(EngineRealTime() * kCaptureRate);
}

bool AudioSystem::EnsureMixer() {
    if (mixer_) return true;
    // A failure is remembered, so later sounds neither retry the loopback nor repeat the log line.
    // OpenOutputDevice and StartCapture do not look at this flag and can still install a mixer.
    if (mixerFailed_) return false;
    if (!backend_) {
        mixerFailed_ = true;
        return false;
    }
    std::string why;
    auto loopback = backend_->OpenLoopback(kCaptureRate, why);
    if (!loopback) {
        mixerFailed_ = true;
        Log::Info("audio: " + why + "; the game runs silently");
        return false;
    }
    Switch(std::move(loopback), AudioOutput::Silent);
    return true;
}

std::unique_ptr<AudioMixer> AudioSystem::TakeOpenedMixer() {
    // Moving the pointer out makes a second call return null. It is declared before the lock so
    // that the mutex outlives its guard.
    const std::shared_ptr<OpenedMixer> opened = std::move(opened_);
    if (!opened) return nullptr;
    std::lock_guard lock(opened->mutex);  // waits out an opening under way (a scene loaded at once meanwhile)
    // A loading task that gets the mutex only after this sees the flag and opens nothing, so no
    // mixer is left behind in the shared state.
    opened->taken = true;
    return std::move(opened->mixer);
}

void AudioSystem::SceneInstalled(Scene& scene) {
    // Taken whatever this scene needs, so that one not used is closed here, on this thread.
    std::unique_ptr<AudioMixer> ahead = TakeOpenedMixer();
    // Inactive sources count too, because they may be enabled and play later in the scene.
    if (!mixer_ && !mixerFailed_ && backend_ && !scene.FindAll<AudioSource>(/*includeInactive=*/true).empty()) {
        if (ahead) Switch(std::move(ahead), AudioOutput::Silent);
        else EnsureMixer();  // none was opened ahead (or it failed): here, saying why when it cannot
    }
    // Sounds this scene loaded that no voice holds yet (the first scene's, or new ones).
    PrepareVoices();
}

void AudioSystem::PrepareVoices() {
    Engine* engine = Engine::CurrentOrNull();
    if (!mixer_ || !engine) return;
    for (const std::shared_ptr<void>& loaded : engine->assets().LoadedShared(typeid(AudioClip))) {
        const auto& clip = *static_cast<const AudioClip*>(loaded.get());
        if (clip.empty()) continue;
        size_t holding = 0;
        // Counts playing and idle voices alike, so repeated calls only top a clip up to
        // kPreparedVoices. Starting from no voices, 24 clips at 4 each reach the limit of 96, and
        // clips after them get none ahead of time.
        for (const Voice& v : voices_) holding += v.source && v.clipId == clip.id();
        for (; holding < kPreparedVoices && voices_.size() < kMaxVoices; ++holding) {
            const uint32_t source = mixer_->CreateVoice();
            if (!source) return;
            voices_.push_back(Voice{});
            voices_.back().source = source;
            // The voice stays not in use, but its clip id lets TakeVoice pick it first for this
            // clip.
            voices_.back().clipId = clip.id();
            mixer_->Prepare(source, clip);
        }
    }
}

std::function<void(const SceneNode& built)> AudioSystem::LoadingThreadTask() {
    TakeOpenedMixer();  // an earlier load's, not used
    if (mixer_ || mixerFailed_ || !backend_) return {};
    // Each load gets its own state, so a slow task from an earlier load finds its own taken flag
    // and cannot hand its mixer to this one.
    opened_ = std::make_shared<OpenedMixer>();
    // Opening a loopback touches no state of this system, so the loading thread may do it.
    return [opened = opened_, backend = backend_](const SceneNode& built) {
        if (built.GetComponentsInChildren<AudioSource>(/*includeInactive=*/true).empty()) return;
        // Held through the opening, so TakeOpenedMixer on the main thread waits for the finished
        // mixer instead of missing it.
        std::lock_guard lock(opened->mutex);
        if (opened->taken) return;
        std::string why;  // a failure is said by the main thread's own attempt at the install
        opened->mixer = backend->OpenLoopback(kCaptureRate, why);
    };
}

bool AudioSystem::OpenOutputDevice() {
    // This text is logged only when there is no backend; otherwise OpenDevice supplies the reason.
    std::string why = "no audio backend is installed";
    auto device = backend_ ? backend_->OpenDevice(why) : nullptr;
    if (!device) {
        Log::Info("audio: " + why + "; the game runs silently");
        return false;
    }
    // Reached only once the device is open, so a failed attempt leaves the current mixer, its
    // sounds and any capture as they were.
    FinishCapture();
    const std::string name = device->deviceName();
    Switch(std::move(device), AudioOutput::Device);
    // Switch dropped every voice along with the old mixer, so the prepared ones must be made again
    // on the new one.
    PrepareVoices();
    Log::Info("audio: playing on \"" + name + "\"");
    return true;
}

bool AudioSystem::StartCapture(const std::filesystem::path& file) {
    FinishCapture();
    // Cleared after FinishCapture, which may set it for the previous capture. That capture has
    // ended even if this one then fails to open.
    captureFailed_ = false;
    std::string why = "no audio backend is installed";
    auto loopback = backend_ ? backend_->OpenLoopback(kCaptureRate, why) : nullptr;
    if (!loopback) {
        Log::Error("audio capture: " + why);
        return false;
    }
    if (!file.empty()) {
        auto writer = std::make_unique<WavFileWriter>();
        if (!writer->Open(file, 2, kCaptureRate, why)) {
            Log::Error("audio capture: " + file.string() + ": " + why);
            return false;
        }
        // Stored only once the file is open, so a failed start leaves no writer behind and the
        // current mixer keeps running.
        file_ = std::move(writer);
        Log::Info("audio: capturing the mix into " + file.string());
    }
    Switch(std::move(loopback), AudioOutput::Capture);
    PrepareVoices();
    captured_.clear();
    captureStart_ = EngineRealTime();
    return true;
}

bool AudioSystem::FinishCapture() {
    if (output_ == AudioOutput::Capture) output_ = AudioOutput::Silent;  // the mix goes on, unrecorded
    // With no file open this repeats the last result, so calling it again, as the destructor does,
    // is harmless and gives the same answer until the next StartCapture.
    if (!file_) return !captureFailed_;
    const std::string path = file_->path().string();
    const bool failedBefore = file_->failed();
    if (!file_->Finish()) {
        // A failure while writing was reported when it happened; one at closing is new.
        if (!failedBefore) Log::Error("audio capture: " + path + ": " + file_->error());
        captureFailed_ = true;
    } else {
        Log::Info("audio: wrote " + path);
    }
    file_.reset();
    return !captureFailed_;
}

size_t AudioSystem::voiceCount() const {
    size_t n = 0;
    // Prepared voices that are idle do not count.
    for (const Voice& v : voices_) n += v.inUse;
    return n;
}

int32_t AudioSystem::TakeVoice(bool oneShot, const AudioClip& clip) {
    int32_t holding = -1, empty = -1, anyFree = -1;
    size_t inUse = 0;
    int32_t oldest = -1;
    for (size_t i = 0; i < voices_.size(); ++i) {
        const Voice& v = voices_[i];
        if (!v.inUse) {
            if (!v.source) continue;
            const auto index = static_cast<int32_t>(i);
            if (holding < 0 && v.clipId == clip.id()) holding = index;
            if (empty < 0 && v.clipId == 0) empty = index;
            if (anyFree < 0) anyFree = index;
            continue;
        }
        ++inUse;
        // A lower start number means an older voice. Only one-shots are candidates, so a source's
        // main clip is not cut off to make room.
        if (v.oneShot && (oldest < 0 || v.started < voices_[static_cast<size_t>(oldest)].started))
            oldest = static_cast<int32_t>(i);
    }
    // Order of preference: a voice already holding this clip, then one holding none, then any idle
    // one, which has to change clips.
    const int32_t freeSlot = holding >= 0 ? holding : empty >= 0 ? empty : anyFree;
    int32_t slot = -1;
    // With no idle voice, the vector's size equals inUse, so adding one here keeps it within
    // kMaxVoices. If the mixer refuses to make one, slot stays -1 and a one-shot is replaced below
    // the limit too.
    if (inUse < kMaxVoices) {
        if (freeSlot >= 0) {
            slot = freeSlot;
        } else if (uint32_t source = mixer_->CreateVoice()) {
            voices_.push_back(Voice{});
            voices_.back().source = source;
            slot = static_cast<int32_t>(voices_.size() - 1);
        }
    }
    if (slot < 0) {
        // Every voice is taken: the oldest one-shot gives way.
        if (oldest < 0) return -1;
        FreeVoice(oldest);
        slot = oldest;
    }
    Voice& v = voices_[static_cast<size_t>(slot)];
    v.inUse = true;
    v.oneShot = oneShot;
    v.started = ++startCounter_;
    v.clipId = clip.id();  // what it holds once started
    return slot;
}

// Ends the use of a voice but keeps its slot, mixer voice and clipId, so the next start of the
// same clip can reuse it. The owner's index is reset only if it still points here.
void AudioSystem::FreeVoice(int32_t index) {
    Voice& v = voices_[static_cast<size_t>(index)];
    if (!v.inUse) return;
    if (mixer_) mixer_->Stop(v.source);
    if (AudioSource* owner = v.owner.Get(); owner && !v.oneShot && owner->mainVoice_ == index) owner->mainVoice_ = -1;
    v.inUse = false;
    v.owner = nullptr;
    v.clip.reset();
}

void AudioSystem::Play(AudioSource& s) {
    if (!s.clip || s.clip->empty()) {
        // Playing with no clip, or an empty one, silences the source, one-shots included.
        StopAll(s);
        return;
    }
    if (!EnsureMixer()) return;
    // A source already playing restarts on the voice it has, so Play does not stack copies of its
    // clip.
    if (!OwnsMainVoice(s)) {
        s.mainVoice_ = TakeVoice(false, *s.clip.ptr);
        if (s.mainVoice_ < 0) return;
    }
    Voice& v = voices_[static_cast<size_t>(s.mainVoice_)];
    v.owner = &s;
    v.clip = s.clip.ptr;
    // Set again because a reused main voice may have held a different clip before.
    v.clipId = v.clip->id();
    v.loop = s.loop;
    v.gain = AppliedGain(s.volume);
    v.pitch = AppliedPitch(s.pitch);
    mixer_->Start(v.source, *v.clip, v.loop, v.gain, v.pitch);
}

void AudioSystem::PlayOneShot(AudioSource& s, const std::shared_ptr<AudioClip>& clip, float volumeScale) {
    if (!EnsureMixer()) return;
    const int32_t index = TakeVoice(true, *clip);
    if (index < 0) return;
    Voice& v = voices_[static_cast<size_t>(index)];
    v.owner = &s;
    v.clip = clip;
    // The scale has no upper limit, unlike the volume: volume 0.5 at scale 3 starts at gain 1.5.
    // Negative or non-finite scales give silence.
    const float scale = std::isfinite(volumeScale) ? std::max(volumeScale, 0.0f) : 0.0f;
    mixer_->Start(v.source, *clip, false, AppliedGain(s.volume) * scale, AppliedPitch(s.pitch));
}

void AudioSystem::StopAll(AudioSource& s) {
    for (size_t i = 0; i < voices_.size(); ++i)
        if (voices_[i].inUse && voices_[i].owner.Get() == &s) FreeVoice(static_cast<int32_t>(i));
    s.mainVoice_ = -1;
}

bool AudioSystem::OwnsMainVoice(const AudioSource& s) const {
    if (s.mainVoice_ < 0 || static_cast<size_t>(s.mainVoice_) >= voices_.size()) return false;
    const Voice& v = voices_[static_cast<size_t>(s.mainVoice_)];
    // The index alone proves nothing, since slots are reused; the voice must be in use, not a
    // one-shot, and owned by this source.
    return v.inUse && !v.oneShot && v.owner.Get() == &s;
}

bool AudioSystem::IsPlaying(const AudioSource& s) const {
    // The mixer is asked because a voice whose clip has ended stays in use until EndFrame frees
    // it.
    return mixer_ && OwnsMainVoice(s) && mixer_->Playing(voices_[static_cast<size_t>(s.mainVoice_)].source);
}

void AudioSystem::EndFrame() {
    if (!mixer_) return;
    // Main voices follow their source's settings; finished voices are freed for reuse.
    for (size_t i = 0; i < voices_.size(); ++i) {
        Voice& v = voices_[i];
        if (!v.inUse) continue;
        AudioSource* owner = v.owner.Get();
        // A source that no longer exists loses its sounds here, one-shots included.
        if (!owner || !mixer_->Playing(v.source)) {
            FreeVoice(static_cast<int32_t>(i));
            continue;
        }
        if (v.oneShot) continue;
        const float gain = AppliedGain(owner->volume), pitch = AppliedPitch(owner->pitch);
        // Exact comparison works because the applied values are never NaN, which would differ from
        // itself and cause an update every frame.
        if (gain == v.gain && pitch == v.pitch && owner->loop == v.loop) continue;
        v.gain = gain;
        v.pitch = pitch;
        v.loop = owner->loop;
        mixer_->Update(v.source, v.loop, v.gain, v.pitch);
    }
}

void AudioSystem::BeginFrame() {
    if (!mixer_ || !mixer_->loopback()) return;
    // Mix up to the start of this frame: what the frame starts sounds from here on.
    const int64_t target = std::llround(EngineRealTime() * kCaptureRate);
    if (target > renderedFrames_) Render(target - renderedFrames_);
}

void AudioSystem::Render(int64_t frames) {
    constexpr int64_t kChunk = 4096;
    scratch_.resize(static_cast<size_t>(kChunk * 2));
    while (frames > 0) {
        // Long gaps are mixed in pieces to keep the buffer small: 10000 frames become 4096, 4096
        // and 1808.
        const int n = static_cast<int>(std::min(frames, kChunk));
        mixer_->Render(scratch_.data(), n);
        if (output_ == AudioOutput::Capture) {
            // After a write error the mixing goes on, so sounds still advance and end; the samples
            // are just not kept.
            if (file_ && !file_->failed()) {
                file_->Write(scratch_.data(), static_cast<size_t>(n) * 2);
                if (file_->failed()) {
                    captureFailed_ = true;
                    Log::Error("audio capture: " + file_->path().string() + ": " + file_->error() +
                               "; the rest of the run is not recorded");
                }
            } else if (!file_) {
                // Only the first n * 2 floats are new; after a short last piece the rest of the
                // buffer is left over from earlier.
                captured_.insert(captured_.end(), scratch_.begin(), scratch_.begin() + n * 2);
            }
        }
        frames -= n;
        renderedFrames_ += n;
    }
}

}  // namespace shimmer
