// The distance test of glitter deposition: whether a point lies within the
// minimum distance of any particle laid on a part. It answers exactly as
// testing every particle in list order would (same distance, same <=), but
// looks only at the grid cells around the point, so a drag step costs the same
// on an empty part and on a full one.
//
// Particles are filed by where they were when added, in the frame of the node
// they are laid on (a part), so a part that moves (a piece that sways) carries
// its filed particles with it: a laid particle keeps its place on its part. The
// distance itself is taken from the node's current world position, as the plain
// scan does.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/scene_node.h"

namespace shimmer {

// The one distance rule, shared by the index and the plain scan.
inline bool WithinGlitterDistance(const Vector3& particle, const Vector3& point, float minDist) {
    return glm::distance(particle, point) <= minDist;
}

// The least factor by which `m` stretches a length (its smallest singular value):
// a world distance d between two points is at least this times d in the frame
// `m` maps from. 0 for a flattening matrix.
float SmallestStretch(const glm::mat3& m);

// The plain scan over the list: the reference the index must agree with.
bool AnyGlitterWithinScan(const std::vector<Ref<SceneNode>>& particles, const Vector3& point, float minDist);

class GlitterIndex {
public:
    // Whether some particle of `particles` is within `minDist` of `point`. The
    // index follows the list: it files what was appended since the last call,
    // and starts over when the list, the distance or the frame changed otherwise.
    // `frame` is the node the particles are laid on (they keep their place in
    // it, as its children do), or null for particles that never move.
    bool AnyWithin(const std::vector<Ref<SceneNode>>& particles, const Vector3& point, float minDist,
                   const SceneNode* frame = nullptr);
    size_t indexedCount() const { return indexed_; }
    // Room for `count` particles, made now, so that filing up to that many
    // allocates nothing (a level makes room for what its parts can hold).
    void Reserve(size_t count);

private:
    struct Key {
        int64_t x, y, z;
        friend bool operator==(const Key&, const Key&) = default;
    };
    // A grid cell in the open-addressed table: its key and its first entry.
    struct Cell {
        Key key{};
        int32_t first = -1;  // -1: the slot is free
    };
    // A filed particle and the next one of its cell.
    struct Entry {
        Ref<SceneNode> node;
        int32_t next;
    };

    static size_t Hash(const Key& k) {
        uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h ^ (h >> 29));
    }
    Key CellOf(const Vector3& p) const;
    void Rebuild(const std::vector<Ref<SceneNode>>& particles, float minDist, const SceneNode* frame, float stretch);
    // Where a particle is filed: its place in the frame (its world position without one).
    Vector3 PlaceOf(const SceneNode& particle, const Matrix4& toFrame) const;
    void File(const Ref<SceneNode>& particle, const Matrix4& toFrame);
    // The slot of `key`: the cell holding it, or the free slot where it belongs.
    size_t Slot(const Key& key) const;
    // A table of `slots` slots (a power of two) holding the cells filed so far.
    void Rehash(size_t slots);

    float minDist_ = -1;
    float cell_ = 1;  // in the frame's units
    const SceneNode* frame_ = nullptr;
    float stretch_ = 1;  // the frame's least stretch when the cells were sized
    size_t indexed_ = 0;
    const SceneNode* firstNode_ = nullptr;  // to notice a list that was replaced
    std::vector<Cell> table_;              // kept at most half full
    size_t cellCount_ = 0;
    std::vector<Entry> entries_;
    std::vector<Ref<SceneNode>> unplaced_;  // particles with a position that fits no cell (not finite)
};

}  // namespace shimmer
