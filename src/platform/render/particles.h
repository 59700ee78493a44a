// CPU particles: a ParticleEmitter on a node emits particles from the node's
// world position in a cone or a sphere of directions; the ParticleEmitterSystem
// steps every playing emitter once a frame, after Update, with the scaled frame
// time. Particles live in world space in flat arrays of fixed capacity, so a
// warm emitter allocates nothing per frame.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace shimmer {

enum class ParticleColorMode { Color, TwoColors };

template <>
struct EnumNames<ParticleColorMode> {
    static constexpr std::pair<ParticleColorMode, const char*> entries[] = {
        {ParticleColorMode::Color, "Color"},
        {ParticleColorMode::TwoColors, "TwoColors"},
    };
};

// A start colour: one colour, or a random blend of two drawn anew for each particle.
struct ParticleColor {
    ParticleColorMode mode = ParticleColorMode::Color;
    Color color = Color::White();     // the colour in Color mode
    Color colorMin = Color::White();  // the two ends in TwoColors mode
    Color colorMax = Color::White();

    static ParticleColor Single(Color c) { return {ParticleColorMode::Color, c, c, c}; }
    static ParticleColor Blend(Color a, Color b) { return {ParticleColorMode::TwoColors, b, a, b}; }
    // The colour at blend position t in 0..1 (t is ignored for a single colour).
    Color Evaluate(float t) const;

    friend bool operator==(const ParticleColor&, const ParticleColor&) = default;

    template <class V>
    static void Fields(V& v) {
        v("mode", &ParticleColor::mode);
        v("color", &ParticleColor::color);
        v("colorMin", &ParticleColor::colorMin);
        v("colorMax", &ParticleColor::colorMax);
    }
};

enum class EmitterShape { Cone, Sphere };

template <>
struct EnumNames<EmitterShape> {
    static constexpr std::pair<EmitterShape, const char*> entries[] = {
        {EmitterShape::Cone, "Cone"},
        {EmitterShape::Sphere, "Sphere"},
    };
};

// The live particles of one emitter, for drawing: index i < count in every array.
struct ParticleView {
    int count = 0;
    const float* x = nullptr;
    const float* y = nullptr;
    const float* z = nullptr;
    const float* size = nullptr;
    const float* r = nullptr;
    const float* g = nullptr;
    const float* b = nullptr;
    const float* a = nullptr;
    const float* age = nullptr;
    const float* lifetime = nullptr;
};

class ParticleEmitter : public Component {
public:
    static constexpr const char* kTypeName = "ParticleEmitter";

    bool _PlayOnEnable = true;
    // Seconds of one emission cycle; a looping emitter starts the next cycle at once.
    float _Duration = 5.0f;
    bool _Looping = true;
    // Particles per second while playing, and at once when a cycle starts.
    float _RateOverTime = 10.0f;
    int _Burst = 0;
    float _StartLifetime = 1.0f;
    float _StartSpeed = 1.0f;
    float _StartSize = 0.1f;
    ParticleColor _StartColor;
    // Cone: directions within _ConeAngle degrees of the node's forward (+z) axis.
    EmitterShape _Shape = EmitterShape::Cone;
    float _ConeAngle = 25.0f;
    // Most particles alive at once; more are not emitted while it is full. The
    // arrays grow by doubling up to this size, then stay.
    int _MaxParticles = 1000;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // Starts emitting (a new cycle); particles alive stay.
    void Play();
    // Stops emitting; particles alive live on until their lifetime ends.
    void Stop();
    // Removes every live particle.
    void Clear();
    // Emits `count` particles now (within capacity).
    void Emit(int count);
    bool isPlaying() const { return playing_; }
    // Particles alive now.
    int particleCount() const { return count_; }
    int capacity() const { return capacity_; }

    const ParticleColor& startColor() const { return _StartColor; }
    void SetStartColor(const ParticleColor& c) { _StartColor = c; }

    // Advances the particles and the emission by `dt` seconds (the system calls it).
    void Simulate(float dt);
    ParticleView View() const;

    template <class V>
    static void Fields(V& v) {
        v("_PlayOnEnable", &ParticleEmitter::_PlayOnEnable);
        v("_Duration", &ParticleEmitter::_Duration);
        v("_Looping", &ParticleEmitter::_Looping);
        v("_RateOverTime", &ParticleEmitter::_RateOverTime);
        v("_Burst", &ParticleEmitter::_Burst);
        v("_StartLifetime", &ParticleEmitter::_StartLifetime);
        v("_StartSpeed", &ParticleEmitter::_StartSpeed);
        v("_StartSize", &ParticleEmitter::_StartSize);
        v("_StartColor", &ParticleEmitter::_StartColor);
        v("_Shape", &ParticleEmitter::_Shape);
        v("_ConeAngle", &ParticleEmitter::_ConeAngle);
        v("_MaxParticles", &ParticleEmitter::_MaxParticles);
        v.Method("Play", &ParticleEmitter::Play);
        v.Method("Stop", &ParticleEmitter::Stop);
        v.Method("Clear", &ParticleEmitter::Clear);
    }

private:
    friend class ParticleEmitterSystem;

    enum Array { kX, kY, kZ, kVX, kVY, kVZ, kAge, kLife, kSize, kR, kG, kB, kA, kArrays };
    float* A(Array a) { return data_.data() + static_cast<size_t>(a) * static_cast<size_t>(capacity_); }
    const float* A(Array a) const { return data_.data() + static_cast<size_t>(a) * static_cast<size_t>(capacity_); }
    // How many of `wanted` new particles fit (growing the arrays up to _MaxParticles).
    int Room(int wanted);
    void Grow(int newCapacity);
    float NextUnit();  // uniform in [0, 1)
    Vector3 NextDirection();

    bool playing_ = false;
    float cycleTime_ = 0;
    double emitDebt_ = 0;  // fractional particles owed by the rate
    int count_ = 0;
    int capacity_ = 0;
    uint64_t rng_ = 0;
    int32_t systemIndex_ = -1;
    // Structure of arrays in one block: kArrays arrays of capacity_ floats each.
    std::vector<float> data_;
};

// Steps every enabled emitter after Update.
class ParticleEmitterSystem final : public EngineSystem {
public:
    explicit ParticleEmitterSystem(uint64_t seed);
    void AfterUpdate() override;

    void Add(ParticleEmitter& e);
    void Remove(ParticleEmitter& e);
    // A seed for a new emitter's own generator (particles draw from their own
    // streams, so that effects do not shift the game's shared random sequence).
    uint64_t NextSeed();

    int emitterCount() const { return static_cast<int>(emitters_.size()); }
    // Live particles over all emitters.
    int particleCount() const;
    const std::vector<ParticleEmitter*>& emitters() const { return emitters_; }

private:
    std::vector<ParticleEmitter*> emitters_;
    uint64_t seedState_;
};

}  // namespace shimmer
