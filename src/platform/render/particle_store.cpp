/*
 * Stores particles as parallel float arrays, one section per material, and moves, ages and expires
 * them in bulk. Append tags new slots with an owner id from Acquire, and the caller fills them.
 * Release merely marks an owner that still has particles; Sweep, run first in Update and Views,
 * removes them and frees the id. Removal moves a section's last particle into the gap, so live
 * slots stay contiguous but indices and order do not last.
 */
#include "platform/render/particle_store.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace shimmer {

namespace {
// Frame times that add up to a lifetime end it in that frame despite float rounding.
constexpr float kAgeSlack = 1e-5f;
// Room made up front in a new section: the game's own scenes never grow past it.
constexpr int kInitialCapacity = 4096;
constexpr int kBlock = 8;

// The moving pass over whole blocks of eight. Slots past the live count are
// moved too: they hold finished values and nobody reads them, and a count that
// is a known multiple of the vector width lets the compiler replace the loop
// with vector code outright (no scalar tail, no alias checks).
void Integrate(float* __restrict x, float* __restrict y, float* __restrict z, const float* __restrict vx,
               const float* __restrict vy, const float* __restrict vz, float* __restrict age, int blocks, float dt) {
    // With 13 live particles, two blocks run and 16 slots are written. That stays inside the
    // arrays because Grow rounds capacity up to a multiple of kBlock.
    const int n = blocks * kBlock;
    for (int i = 0; i < n; ++i) {
        age[i] += dt;
        x[i] += vx[i] * dt;
        y[i] += vy[i] * dt;
        z[i] += vz[i] * dt;
    }
}

// Whether any of eight particles has reached its lifetime.
bool AnyDue(const float* __restrict age, const float* __restrict life) {
    int due = 0;
    for (int k = 0; k < kBlock; ++k) due |= age[k] + kAgeSlack >= life[k];
    return due != 0;
}
}  // namespace

ParticleStore::ParticleStore() {
    sections_.reserve(8);
    views_.reserve(8);
    ownerCount_.reserve(1024);
    ownerReleased_.reserve(1024);
    freeOwners_.reserve(1024);
    releasedOwners_.reserve(1024);
}

// ---- owners and sections ----

int ParticleStore::SectionOf(uint32_t material) {
    for (size_t i = 0; i < sections_.size(); ++i)
        if (sections_[i].material == material) return static_cast<int>(i);
    // A spare already has its arrays. Adding a section may move the others in memory, so callers
    // keep the index, not a reference.
    if (!spareSections_.empty()) {
        sections_.push_back(std::move(spareSections_.back()));
        spareSections_.pop_back();
        sections_.back().material = material;
    } else {
        Section& s = sections_.emplace_back();
        s.material = material;
        Grow(s, kInitialCapacity);
    }
    return static_cast<int>(sections_.size() - 1);
}

bool ParticleStore::HasSection(uint32_t material) const {
    for (const Section& s : sections_)
        if (s.material == material) return true;
    return false;
}

void ParticleStore::ReserveSections(int count) {
    // The count is a target, not an addition: asking for 3 with 2 in stock makes one.
    while (static_cast<int>(spareSections_.size()) < count) {
        Section& s = spareSections_.emplace_back();
        Grow(s, kInitialCapacity);
    }
    sections_.reserve(sections_.size() + spareSections_.size());
    views_.reserve(sections_.capacity());
}

uint32_t ParticleStore::Acquire() {
    if (!freeOwners_.empty()) {
        const uint32_t o = freeOwners_.back();
        freeOwners_.pop_back();
        return o;
    }
    ownerCount_.push_back(0);
    ownerReleased_.push_back(0);
    return static_cast<uint32_t>(ownerCount_.size() - 1);
}

void ParticleStore::Release(uint32_t owner) {
    assert(owner < ownerCount_.size() && !ownerReleased_[owner]);
    // With no particles left, the id can be reused at once. Otherwise it waits for Sweep, or a new
    // owner would inherit the old particles.
    if (ownerCount_[owner] == 0) {
        freeOwners_.push_back(owner);
        return;
    }
    ownerReleased_[owner] = 1;
    pendingDead_ += ownerCount_[owner];
    releasedOwners_.push_back(owner);
}

void ParticleStore::Grow(Section& s, int capacity) {
    capacity = (capacity + kBlock - 1) / kBlock * kBlock;
    // The arrays lie end to end, so a new capacity shifts where they start and each is copied
    // separately. s.capacity changes last, because s.A must still find the old layout during the
    // copy.
    std::vector<float> grown(static_cast<size_t>(capacity) * kArrays);
    if (s.count > 0)
        for (int a = 0; a < kArrays; ++a)
            std::memcpy(grown.data() + static_cast<size_t>(a) * static_cast<size_t>(capacity), s.A(static_cast<Array>(a)),
                        static_cast<size_t>(s.count) * sizeof(float));
    s.data.swap(grown);
    s.owner.resize(static_cast<size_t>(capacity));
    s.capacity = capacity;
}

ParticleStore::Batch ParticleStore::Append(int section, uint32_t owner, int wanted) {
    Section& s = sections_[static_cast<size_t>(section)];
    const int room = kSectionLimit - s.count;
    // A negative request becomes 0 and one beyond the section's limit is cut, so callers go by the
    // batch's count.
    const int n = std::clamp(wanted, 0, room);
    // At 4090 of 4096, adding 10 needs 4100 and asks for 8192, or the limit if that is lower.
    if (s.count + n > s.capacity) Grow(s, std::min(std::max(s.count + n, s.capacity * 2), kSectionLimit));
    const int first = s.count;
    s.count += n;
    total_ += n;
    ownerCount_[owner] += n;
    std::fill(s.owner.begin() + first, s.owner.begin() + first + n, owner);
    return {n,
            s.A(kX) + first,   s.A(kY) + first,   s.A(kZ) + first,    s.A(kVX) + first, s.A(kVY) + first,
            s.A(kVZ) + first,  s.A(kAge) + first, s.A(kLife) + first, s.A(kSize) + first, s.A(kR) + first,
            s.A(kG) + first,   s.A(kB) + first,   s.A(kA) + first};
}

void ParticleStore::Move(uint32_t owner, int from, int to) {
    // Within one section, the appended copy would be swapped back into slot i and the loop could
    // run forever.
    if (from == to || ownerCount_[owner] == 0) return;
    Section& src = sections_[static_cast<size_t>(from)];
    for (int i = 0; i < src.count;) {
        if (src.owner[static_cast<size_t>(i)] != owner) {
            ++i;
            continue;
        }
        const Batch b = Append(to, owner, 1);  // grows only the other section's arrays
        if (b.count == 1) {
            // Listed in the order of the Array enum, since dst[a] receives array a.
            float* dst[] = {b.x, b.y, b.z, b.vx, b.vy, b.vz, b.age, b.lifetime, b.size, b.r, b.g, b.b, b.a};
            for (int a = 0; a < kArrays; ++a) *dst[a] = src.A(static_cast<Array>(a))[i];
        }
        // Balances the counts Append raised. If the target section was full, there is no copy and
        // the particle is dropped.
        RemoveAt(src, i);
    }
}

// ---- removal ----

void ParticleStore::RemoveAt(Section& s, int i) {
    const int last = --s.count;
    --total_;
    // Must come before the owner slot is overwritten below, or the wrong owner would lose a
    // particle.
    --ownerCount_[s.owner[static_cast<size_t>(i)]];
    if (i != last) {
        for (int a = 0; a < kArrays; ++a) {
            float* arr = s.A(static_cast<Array>(a));
            arr[i] = arr[last];
        }
        s.owner[static_cast<size_t>(i)] = s.owner[static_cast<size_t>(last)];
    }
}

void ParticleStore::Sweep() {
    if (releasedOwners_.empty()) return;
    for (Section& s : sections_)
        for (int i = 0; i < s.count;) {
            if (ownerReleased_[s.owner[static_cast<size_t>(i)]]) RemoveAt(s, i);
            else ++i;
        }
    // Ids are freed after the scan of all sections, as one owner can have particles in several.
    for (uint32_t o : releasedOwners_) {
        ownerReleased_[o] = 0;
        freeOwners_.push_back(o);
    }
    releasedOwners_.clear();
    pendingDead_ = 0;
}

// ---- update ----

void ParticleStore::UpdateSection(Section& s, float dt) {
    if (s.count == 0) return;
    Integrate(s.A(kX), s.A(kY), s.A(kZ), s.A(kVX), s.A(kVY), s.A(kVZ), s.A(kAge), (s.count + kBlock - 1) / kBlock, dt);
    const float* age = s.A(kAge);
    const float* life = s.A(kLife);
    // Ageing is finished before this pass, so a particle moved into a gap is not aged twice. With
    // 20 live and none due, slots 0-7 and 8-15 take one test each; 16-19 are tested singly.
    for (int i = 0; i < s.count;) {
        // Whole blocks with nothing due are passed over in one test.
        if (i % kBlock == 0 && i + kBlock <= s.count && !AnyDue(age + i, life + i)) {
            i += kBlock;
            continue;
        }
        if (age[i] + kAgeSlack >= life[i]) RemoveAt(s, i);  // the last one now sits at i
        else ++i;
    }
}

void ParticleStore::Update(float dt) {
    Sweep();
    for (Section& s : sections_) UpdateSection(s, dt);
}

// ---- reading ----

const std::vector<ParticleView>& ParticleStore::Views() {
    // Drops particles released since the last Update. The views point into the sections' arrays,
    // so fetch them again after appending, moving or updating.
    Sweep();
    views_.clear();
    for (const Section& s : sections_)
        views_.push_back({s.material, s.count, s.A(kX), s.A(kY), s.A(kZ), s.A(kSize), s.A(kR), s.A(kG), s.A(kB), s.A(kA),
                          s.A(kAge), s.A(kLife)});
    return views_;
}

ParticleSample ParticleStore::Sample(const Section& s, int i) {
    ParticleSample p;
    p.position = {s.A(kX)[i], s.A(kY)[i], s.A(kZ)[i]};
    p.velocity = {s.A(kVX)[i], s.A(kVY)[i], s.A(kVZ)[i]};
    p.size = s.A(kSize)[i];
    p.color = {s.A(kR)[i], s.A(kG)[i], s.A(kB)[i], s.A(kA)[i]};
    p.age = s.A(kAge)[i];
    p.lifetime = s.A(kLife)[i];
    return p;
}

}  // namespace shimmer
