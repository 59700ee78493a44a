/*
 * Turns emitter settings into particles in the shared store and drives them each frame:
 * AfterUpdate ages and moves what is alive, then steps the playing emitters, whose rate and bursts
 * both end in Emit. Add hands an emitter the store pointer, a section and an owner slot; Remove
 * takes the store and slot back. Outside that span emitting and clearing do nothing and the count
 * is 0. Random draws come from a state kept in each emitter, which Awake seeds from the system's
 * own sequence.
 */
#include "platform/render/particles.h"

#include "platform/render/render_system.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_node.h"

namespace shimmer {

namespace {
constexpr float kTwoPi = 6.2831853f;
// A designer's typo of a few extra zeros must not take the machine's memory.
constexpr int kCapacityLimit = 1 << 20;

// The state advances by a fixed odd step and the mixing touches only the returned copy, so a seed
// of 0 works like another.
uint64_t SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

ParticleEmitterSystem* System() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->GetSystem<ParticleEmitterSystem>() : nullptr;
}
}  // namespace

Color ParticleColor::Evaluate(float t) const {
    if (mode == ParticleColorMode::Color) return color;
    return {colorMin.r + (colorMax.r - colorMin.r) * t, colorMin.g + (colorMax.g - colorMin.g) * t,
            colorMin.b + (colorMax.b - colorMin.b) * t, colorMin.a + (colorMax.a - colorMin.a) * t};
}

// ---- ParticleEmitter ----

void ParticleEmitter::Awake() {
    ParticleEmitterSystem* sys = System();
    rng_ = sys ? sys->NextSeed() : 0x5eedull;
    if (_Material)
        if (RenderSystem* render = RenderSystem::Current()) SetMaterial(render->ParticleMaterialKey(_Material.ptr));
}

void ParticleEmitter::OnEnable() {
    // Add must come before Play, whose burst is emitted at once and would be dropped without a
    // store.
    if (ParticleEmitterSystem* sys = System()) sys->Add(*this);
    if (_PlayOnEnable) Play();
}

void ParticleEmitter::OnDisable() {
    // Remove has already released the slot and nulled store_, so the Clear below then returns
    // early.
    if (ParticleEmitterSystem* sys = System()) sys->Remove(*this);
    playing_ = false;
    Clear();
}

void ParticleEmitter::Play() {
    playing_ = true;
    cycleTime_ = 0;
    emitDebt_ = 0;
    Emit(_Burst);
}

void ParticleEmitter::Stop() { playing_ = false; }

void ParticleEmitter::Clear() {
    // A fresh slot: the old one's particles go at the store's next sweep.
    if (!store_ || owner_ < 0 || store_->CountOf(static_cast<uint32_t>(owner_)) == 0) return;
    // The new slot counts from zero, so the full capacity is free again at once, before the sweep.
    store_->Release(static_cast<uint32_t>(owner_));
    owner_ = static_cast<int32_t>(store_->Acquire());
}

int ParticleEmitter::particleCount() const {
    return store_ && owner_ >= 0 ? store_->CountOf(static_cast<uint32_t>(owner_)) : 0;
}

int ParticleEmitter::capacity() const { return std::clamp(_MaxParticles, 0, kCapacityLimit); }

void ParticleEmitter::SetMaterial(uint32_t key) {
    if (key == material_) return;
    material_ = key;
    // Outside the system the key is only remembered; Add looks up its section later.
    if (!store_) return;
    const int section = store_->SectionOf(key);
    // Move needs the old section_, so the field is overwritten only afterwards.
    if (owner_ >= 0) store_->Move(static_cast<uint32_t>(owner_), section_, section);
    section_ = section;
}

// The top 24 bits fit a float exactly, so the largest result is 16777215/16777216 and never rounds
// up to 1.
float ParticleEmitter::NextUnit() { return static_cast<float>(SplitMix(rng_) >> 40) * (1.0f / 16777216.0f); }

Vector3 ParticleEmitter::NextDirection() {
    float cosT;
    if (_Shape == EmitterShape::Sphere) {
        cosT = 1.0f - 2.0f * NextUnit();
    } else {
        // At 60 degrees the cosine is 0.5 and cosT falls between 0.5 and 1; at 180 it spans the
        // whole sphere, at 0 it is always 1.
        const float angle = glm::radians(std::clamp(_ConeAngle, 0.0f, 180.0f));
        cosT = 1.0f - NextUnit() * (1.0f - std::cos(angle));  // uniform over the cap's area
    }
    const float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
    const float phi = kTwoPi * NextUnit();
    return {sinT * std::cos(phi), sinT * std::sin(phi), cosT};
}

void ParticleEmitter::Emit(int count) {
    if (count <= 0 || !store_ || owner_ < 0) return;
    const uint32_t owner = static_cast<uint32_t>(owner_);
    // With a capacity of 1000 and 990 alive, a request for 50 becomes 10. The result is negative
    // if _MaxParticles was lowered below the live count.
    count = std::min(count, capacity() - store_->CountOf(owner));
    if (count <= 0) return;
    const ParticleStore::Batch p = store_->Append(section_, owner, count);
    if (p.count == 0) return;
    const Vector3 origin = node().position();
    const Quaternion rotation = node().rotation();
    const bool blend = _StartColor.mode == ParticleColorMode::TwoColors;
    const Color single = _StartColor.color;
    for (int i = 0; i < p.count; ++i) {
        // Velocity is fixed in world space at birth, so turning the node later does not bend
        // particles already flying.
        const Vector3 v = rotation * NextDirection() * _StartSpeed;
        p.x[i] = origin.x;
        p.y[i] = origin.y;
        p.z[i] = origin.z;
        p.vx[i] = v.x;
        p.vy[i] = v.y;
        p.vz[i] = v.z;
        p.age[i] = 0;
        p.lifetime[i] = _StartLifetime;
        p.size[i] = _StartSize;
        const Color c = blend ? _StartColor.Evaluate(NextUnit()) : single;
        p.r[i] = c.r;
        p.g[i] = c.g;
        p.b[i] = c.b;
        p.a[i] = c.a;
    }
}

void ParticleEmitter::StepEmission(float dt) {
    if (!playing_ || dt <= 0) return;
    cycleTime_ += dt;
    // A tolerance so that a rate that divides the frame time evenly is not one short
    // after rounding (10 per second at 60 frames per second is 1 every 6 frames).
    emitDebt_ += static_cast<double>(std::max(0.0f, _RateOverTime)) * dt;
    // At 25 per second and steps of 0.1 s, the debt of 2.5 emits 2 and keeps 0.5, then 3.0 emits
    // 3. Whole particles leave the debt even if Emit has no room, so a full emitter builds up no
    // backlog.
    const double whole = std::floor(emitDebt_ + 1e-6);
    emitDebt_ = std::max(0.0, emitDebt_ - whole);
    Emit(static_cast<int>(whole));
    if (cycleTime_ + 1e-6f >= _Duration) {
        if (_Looping && _Duration > 0) {
            // The overshoot carries over: 5.02 s of a 5 s cycle starts the next at 0.02. The clamp
            // covers a cycle ended slightly early by the tolerance.
            cycleTime_ = std::max(0.0f, cycleTime_ - _Duration);
            Emit(_Burst);
        } else {
            playing_ = false;
        }
    }
}

// ---- ParticleEmitterSystem ----

ParticleEmitterSystem::ParticleEmitterSystem(uint64_t seed) : seedState_(seed) { emitters_.reserve(4096); }

uint64_t ParticleEmitterSystem::NextSeed() { return SplitMix(seedState_); }

void ParticleEmitterSystem::SceneInstalled(Scene& scene) {
    RenderSystem* render = RenderSystem::Current();
    std::vector<uint32_t> unseen;
    for (const ParticleEmitter* e : scene.FindAll<ParticleEmitter>(/*includeInactive=*/true)) {
        // The key its Awake will take (none without a material or a renderer).
        const uint32_t key = e->_Material && render ? render->ParticleMaterialKey(e->_Material.ptr) : 0;
        if (!store_.HasSection(key) && std::find(unseen.begin(), unseen.end(), key) == unseen.end())
            unseen.push_back(key);
    }
    // Only the number of distinct new keys matters here; a spare section gets its material later.
    store_.ReserveSections(static_cast<int>(unseen.size()));
}

void ParticleEmitterSystem::Add(ParticleEmitter& e) {
    // systemIndex_ doubles as the registered mark, so a second Add cannot take another slot.
    if (e.systemIndex_ >= 0) return;
    e.systemIndex_ = static_cast<int32_t>(emitters_.size());
    emitters_.push_back(&e);
    e.store_ = &store_;
    e.section_ = store_.SectionOf(e.material_);
    e.owner_ = static_cast<int32_t>(store_.Acquire());
}

void ParticleEmitterSystem::Remove(ParticleEmitter& e) {
    if (e.systemIndex_ < 0) return;
    const size_t i = static_cast<size_t>(e.systemIndex_);
    // The last emitter fills the gap and learns its new index. If e is itself the last, this
    // rewrites its own index, so the reset to -1 has to follow.
    emitters_[i] = emitters_.back();
    emitters_[i]->systemIndex_ = static_cast<int32_t>(i);
    emitters_.pop_back();
    e.systemIndex_ = -1;
    store_.Release(static_cast<uint32_t>(e.owner_));
    e.owner_ = -1;
    e.store_ = nullptr;
}

void ParticleEmitterSystem::AfterUpdate() {
    const float dt = static_cast<float>(Engine::Current().deltaTime());
    // Particles born this frame are not moved in it: the store moves first.
    store_.Update(dt);
    // Adding or removing emitters inside this loop would invalidate its iteration.
    for (ParticleEmitter* e : emitters_)
        if (e->playing_) e->StepEmission(dt);
}

}  // namespace shimmer
