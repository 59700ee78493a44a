// CPU particles: a ParticleEmitter on a node emits particles from the node's
// world position in a cone or a sphere of directions; the ParticleEmitterSystem
// advances every particle once a frame, after Update, with the scaled frame
// time, then lets each playing emitter emit. Particles live in world space in
// the system's one ParticleStore (particle_store.h), which the renderer draws
// from, one material section at a time; an emitter owns a slot there.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/render/material.h"
#include "platform/render/particle_store.h"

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
    // Most particles alive at once; more are not emitted while it is full.
    int _MaxParticles = 1000;
    // What its particles are drawn with (none: the default additive sparkle).
    Asset<Material> _Material;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // Starts emitting (a new cycle); particles alive stay.
    void Play();
    // Stops emitting; particles alive live on until their lifetime ends.
    void Stop();
    // Removes every live particle.
    void Clear();
    // Emits `count` particles now (within capacity). Only an enabled emitter
    // on an active node has particles: elsewhere nothing is emitted.
    void Emit(int count);
    bool isPlaying() const { return playing_; }
    // Particles alive now.
    int particleCount() const;
    // Most particles alive at once: _MaxParticles within the engine's limit.
    int capacity() const;

    const ParticleColor& startColor() const { return _StartColor; }
    void SetStartColor(const ParticleColor& c) { _StartColor = c; }

    // The material its particles are drawn with: the key of a section of the
    // store (0, the default sparkle, unless the renderer assigns others). Live
    // particles move with it.
    uint32_t material() const { return material_; }
    void SetMaterial(uint32_t key);

    // Calls f(const ParticleSample&) for each live particle, in no set order.
    template <class F>
    void ForEachParticle(F&& f) const {
        if (store_ && owner_ >= 0) store_->ForEachOf(static_cast<uint32_t>(owner_), section_, f);
    }

    template <class V>
    static void Fields(V& v) {
        v("_PlayOnEnable", &ParticleEmitter::_PlayOnEnable);
        v("_Duration", &ParticleEmitter::_Duration);
        v("_Looping", &ParticleEmitter::_Looping);
        v("_RateOverTime", &ParticleEmitter::_RateOverTime, Limit{0, 100000});
        v("_Burst", &ParticleEmitter::_Burst, Limit{0, 100000});
        v("_StartLifetime", &ParticleEmitter::_StartLifetime);
        v("_StartSpeed", &ParticleEmitter::_StartSpeed);
        v("_StartSize", &ParticleEmitter::_StartSize);
        v("_StartColor", &ParticleEmitter::_StartColor);
        v("_Shape", &ParticleEmitter::_Shape);
        v("_ConeAngle", &ParticleEmitter::_ConeAngle);
        v("_MaxParticles", &ParticleEmitter::_MaxParticles, Limit{0, 100000});
        v("_Material", &ParticleEmitter::_Material);
        v.Method("Play", &ParticleEmitter::Play);
        v.Method("Stop", &ParticleEmitter::Stop);
        v.Method("Clear", &ParticleEmitter::Clear);
    }

private:
    friend class ParticleEmitterSystem;

    // The emission of one frame of `dt` seconds (the system calls it after moving the particles).
    void StepEmission(float dt);
    float NextUnit();  // uniform in [0, 1)
    Vector3 NextDirection();

    bool playing_ = false;
    float cycleTime_ = 0;
    double emitDebt_ = 0;  // fractional particles owed by the rate
    uint64_t rng_ = 0;
    uint32_t material_ = 0;
    int32_t systemIndex_ = -1;
    // Its slot in the store while it is in the system (enabled), else -1.
    ParticleStore* store_ = nullptr;
    int32_t owner_ = -1;
    int section_ = 0;
};

// Owns the particle store; after Update it advances the particles, then steps
// the emission of every enabled emitter.
class ParticleEmitterSystem final : public EngineSystem {
public:
    explicit ParticleEmitterSystem(uint64_t seed);
    void AfterUpdate() override;
    // Registers the materials of the scene's emitters, active or not, and makes the store's
    // sections for those it has none of yet.
    void SceneInstalled(Scene& scene) override;

    // Every live particle, by material: what the renderer draws.
    ParticleStore& store() { return store_; }
    const ParticleStore& store() const { return store_; }

    void Add(ParticleEmitter& e);
    void Remove(ParticleEmitter& e);
    // A seed for a new emitter's own generator (particles draw from their own
    // streams, so that effects do not shift the game's shared random sequence).
    uint64_t NextSeed();

    int emitterCount() const { return static_cast<int>(emitters_.size()); }
    // Live particles over all emitters.
    int particleCount() const { return store_.Count(); }
    const std::vector<ParticleEmitter*>& emitters() const { return emitters_; }

private:
    ParticleStore store_;
    std::vector<ParticleEmitter*> emitters_;
    uint64_t seedState_;
};

}  // namespace shimmer
