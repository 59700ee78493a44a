#include "platform/render/particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/scene_node.h"

namespace shimmer {

namespace {
constexpr float kTwoPi = 6.2831853f;
// A designer's typo of a few extra zeros must not take the machine's memory.
constexpr int kCapacityLimit = 1 << 20;
// Frame times that add up to a lifetime end it in that frame despite float rounding.
constexpr float kAgeSlack = 1e-5f;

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
}

void ParticleEmitter::OnEnable() {
    if (ParticleEmitterSystem* sys = System()) sys->Add(*this);
    if (_PlayOnEnable) Play();
}

void ParticleEmitter::OnDisable() {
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

void ParticleEmitter::Clear() { count_ = 0; }

int ParticleEmitter::Room(int wanted) {
    const int limit = std::clamp(_MaxParticles, 0, kCapacityLimit);
    const int target = std::min(count_ + wanted, limit);
    if (target > capacity_) Grow(std::min(std::max({target, capacity_ * 2, 16}), limit));
    return std::max(0, std::min(wanted, capacity_ - count_));
}

void ParticleEmitter::Grow(int newCapacity) {
    std::vector<float> grown(static_cast<size_t>(newCapacity) * kArrays);
    for (int a = 0; a < kArrays && count_ > 0; ++a)
        std::memcpy(grown.data() + static_cast<size_t>(a) * static_cast<size_t>(newCapacity),
                    data_.data() + static_cast<size_t>(a) * static_cast<size_t>(capacity_),
                    static_cast<size_t>(count_) * sizeof(float));
    data_.swap(grown);
    capacity_ = newCapacity;
}

float ParticleEmitter::NextUnit() { return static_cast<float>(SplitMix(rng_) >> 40) * (1.0f / 16777216.0f); }

Vector3 ParticleEmitter::NextDirection() {
    float cosT;
    if (_Shape == EmitterShape::Sphere) {
        cosT = 1.0f - 2.0f * NextUnit();
    } else {
        const float angle = std::clamp(_ConeAngle, 0.0f, 180.0f) * kDeg2Rad;
        cosT = 1.0f - NextUnit() * (1.0f - std::cos(angle));  // uniform over the cap's area
    }
    const float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
    const float phi = kTwoPi * NextUnit();
    return {sinT * std::cos(phi), sinT * std::sin(phi), cosT};
}

void ParticleEmitter::Emit(int count) {
    if (count <= 0) return;
    count = Room(count);
    if (count == 0) return;
    const Vector3 origin = node().position();
    const Quaternion rotation = node().rotation();
    float *x = A(kX), *y = A(kY), *z = A(kZ), *vx = A(kVX), *vy = A(kVY), *vz = A(kVZ);
    float *age = A(kAge), *life = A(kLife), *size = A(kSize), *r = A(kR), *g = A(kG), *b = A(kB), *al = A(kA);
    const bool blend = _StartColor.mode == ParticleColorMode::TwoColors;
    const Color single = _StartColor.color;
    for (int n = 0; n < count; ++n) {
        const int i = count_++;
        const Vector3 v = rotation * NextDirection() * _StartSpeed;
        x[i] = origin.x;
        y[i] = origin.y;
        z[i] = origin.z;
        vx[i] = v.x;
        vy[i] = v.y;
        vz[i] = v.z;
        age[i] = 0;
        life[i] = _StartLifetime;
        size[i] = _StartSize;
        const Color c = blend ? _StartColor.Evaluate(NextUnit()) : single;
        r[i] = c.r;
        g[i] = c.g;
        b[i] = c.b;
        al[i] = c.a;
    }
}

void ParticleEmitter::Simulate(float dt) {
    if (count_ > 0) {
        float *x = A(kX), *y = A(kY), *z = A(kZ), *vx = A(kVX), *vy = A(kVY), *vz = A(kVZ);
        float *age = A(kAge), *life = A(kLife);
        for (int i = 0; i < count_;) {
            age[i] += dt;
            if (age[i] + kAgeSlack >= life[i]) {
                // Swap the last live particle into this slot.
                const int last = --count_;
                for (int a = 0; a < kArrays; ++a) {
                    float* arr = A(static_cast<Array>(a));
                    arr[i] = arr[last];
                }
                continue;
            }
            x[i] += vx[i] * dt;
            y[i] += vy[i] * dt;
            z[i] += vz[i] * dt;
            ++i;
        }
    }
    if (!playing_ || dt <= 0) return;
    cycleTime_ += dt;
    // A tolerance so that a rate that divides the frame time evenly is not one short
    // after rounding (10 per second at 60 frames per second is 1 every 6 frames).
    emitDebt_ += static_cast<double>(std::max(0.0f, _RateOverTime)) * dt;
    const double whole = std::floor(emitDebt_ + 1e-6);
    emitDebt_ = std::max(0.0, emitDebt_ - whole);
    Emit(static_cast<int>(whole));
    if (cycleTime_ + 1e-6f >= _Duration) {
        if (_Looping && _Duration > 0) {
            cycleTime_ = std::max(0.0f, cycleTime_ - _Duration);
            Emit(_Burst);
        } else {
            playing_ = false;
        }
    }
}

ParticleView ParticleEmitter::View() const {
    if (capacity_ == 0) return {};
    return {count_,    A(kX), A(kY), A(kZ), A(kSize), A(kR), A(kG), A(kB), A(kA), A(kAge), A(kLife)};
}

// ---- ParticleEmitterSystem ----

ParticleEmitterSystem::ParticleEmitterSystem(uint64_t seed) : seedState_(seed) { emitters_.reserve(256); }

uint64_t ParticleEmitterSystem::NextSeed() { return SplitMix(seedState_); }

void ParticleEmitterSystem::Add(ParticleEmitter& e) {
    if (e.systemIndex_ >= 0) return;
    e.systemIndex_ = static_cast<int32_t>(emitters_.size());
    emitters_.push_back(&e);
}

void ParticleEmitterSystem::Remove(ParticleEmitter& e) {
    if (e.systemIndex_ < 0) return;
    const size_t i = static_cast<size_t>(e.systemIndex_);
    emitters_[i] = emitters_.back();
    emitters_[i]->systemIndex_ = static_cast<int32_t>(i);
    emitters_.pop_back();
    e.systemIndex_ = -1;
}

void ParticleEmitterSystem::AfterUpdate() {
    const float dt = static_cast<float>(Engine::Current().deltaTime());
    for (ParticleEmitter* e : emitters_)
        if (e->playing_ || e->count_ > 0) e->Simulate(dt);
}

int ParticleEmitterSystem::particleCount() const {
    int n = 0;
    for (const ParticleEmitter* e : emitters_) n += e->count_;
    return n;
}

}  // namespace shimmer
