// Every live particle of the engine in one structure of arrays, split into one
// packed section per material, so that the renderer draws each material with a
// single instanced call straight from the arrays, and one pass over plain
// float arrays advances them all (the compiler vectorises it).
//
// Emitters own particles through an owner slot: the store counts each slot's
// particles, and a slot that is released has its particles removed by the next
// sweep (at the next update or read), so clearing a thousand emitters in one
// frame costs one pass, not a thousand. Order inside a section is not kept:
// a dying particle's place is taken by the section's last one.
//
// Memory grows by doubling and is kept: a warm store allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"

namespace shimmer {

// The live particles of one material, for drawing: index i < count in every
// array. Valid until the store changes (the next update, emission or sweep).
struct ParticleView {
    uint32_t material = 0;
    int count = 0;
    const float* x = nullptr;
    const float* y = nullptr;
    const float* z = nullptr;
    const float* size = nullptr;
    const float* r = nullptr;
    const float* g = nullptr;
    const float* b = nullptr;
    const float* a = nullptr;
    const float* age = nullptr;       // seconds since birth
    const float* lifetime = nullptr;  // seconds it lives in all
};

// One particle's values, copied out (for tools and tests; drawing uses the views).
struct ParticleSample {
    Vector3 position{0.0f};
    Vector3 velocity{0.0f};
    float size = 0;
    Color color;
    float age = 0;
    float lifetime = 0;
};

class ParticleStore {
public:
    // Particles one section holds at most; emission beyond it is dropped.
    static constexpr int kSectionLimit = 1 << 22;

    // Where newly emitted particles go: index i < count of each array; the
    // emitter writes every value.
    struct Batch {
        int count = 0;
        float *x, *y, *z, *vx, *vy, *vz, *age, *lifetime, *size, *r, *g, *b, *a;
    };

    ParticleStore();

    // ---- reading (the renderer) ----
    // One view per material section (sections that are empty included), after
    // removing the particles of released owners.
    const std::vector<ParticleView>& Views();
    // Particles alive over every material (released owners' ones not counted).
    int Count() const { return total_ - pendingDead_; }

    // ---- writing (emitters) ----
    // The section of a material, made on first use; indices stay valid.
    int SectionOf(uint32_t material);
    bool HasSection(uint32_t material) const;
    // Makes `count` sections ahead (kept beside those in use), so that the first emitter
    // of a new material, woken in play, finds its section ready without allocating.
    void ReserveSections(int count);
    uint32_t MaterialOf(int section) const { return sections_[static_cast<size_t>(section)].material; }
    // A new owner slot, holding no particles.
    uint32_t Acquire();
    // Gives a slot back; its particles vanish from counts at once and from the
    // arrays at the next sweep.
    void Release(uint32_t owner);
    int CountOf(uint32_t owner) const { return ownerCount_[owner]; }
    // Room for up to `wanted` new particles of `owner` in a section (fewer
    // when the section is at its limit); the caller fills the batch.
    Batch Append(int section, uint32_t owner, int wanted);
    // Moves the particles of `owner` from one section to another (a material change).
    void Move(uint32_t owner, int from, int to);

    // Ages every particle by dt, moves it along its velocity and removes those
    // whose lifetime is over. dt may be 0 (particles at their end still go).
    void Update(float dt);

    // Calls f(const ParticleSample&) for each particle of `owner` in `section`.
    template <class F>
    void ForEachOf(uint32_t owner, int section, F&& f) const {
        const Section& s = sections_[static_cast<size_t>(section)];
        for (int i = 0; i < s.count; ++i)
            if (s.owner[static_cast<size_t>(i)] == owner) f(Sample(s, i));
    }

    // Sections made so far, and the slot capacity of one (for tests of growth).
    int SectionCount() const { return static_cast<int>(sections_.size()); }
    int CapacityOf(int section) const { return sections_[static_cast<size_t>(section)].capacity; }

private:
    enum Array { kX, kY, kZ, kVX, kVY, kVZ, kAge, kLife, kSize, kR, kG, kB, kA, kArrays };
    struct Section {
        uint32_t material = 0;
        int count = 0;
        int capacity = 0;  // a multiple of 8, so a pass may run to count rounded up
        std::vector<float> data;       // kArrays arrays of `capacity` floats
        std::vector<uint32_t> owner;   // the owner slot of each particle
        float* A(Array a) { return data.data() + static_cast<size_t>(a) * static_cast<size_t>(capacity); }
        const float* A(Array a) const { return data.data() + static_cast<size_t>(a) * static_cast<size_t>(capacity); }
    };

    static ParticleSample Sample(const Section& s, int i);
    void Grow(Section& s, int capacity);
    void RemoveAt(Section& s, int i);
    void Sweep();
    void UpdateSection(Section& s, float dt);

    std::vector<Section> sections_;
    std::vector<Section> spareSections_;  // made ahead, not yet given a material
    std::vector<ParticleView> views_;
    std::vector<int> ownerCount_;
    std::vector<uint8_t> ownerReleased_;
    std::vector<uint32_t> freeOwners_;
    std::vector<uint32_t> releasedOwners_;  // waiting for the sweep
    int total_ = 0;        // particles in the arrays
    int pendingDead_ = 0;  // of them, those of released owners
};

}  // namespace shimmer
