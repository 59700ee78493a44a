#include "flow/glitter_index.h"

#include <cmath>

namespace shimmer {

bool AnyGlitterWithinScan(const std::vector<Ref<SceneNode>>& particles, const Vector3& point, float minDist) {
    for (const Ref<SceneNode>& p : particles)
        if (p && WithinGlitterDistance(p->position(), point, minDist)) return true;
    return false;
}

GlitterIndex::Key GlitterIndex::CellOf(const Vector3& p) const {
    return {static_cast<int64_t>(std::floor(p.x / cell_)), static_cast<int64_t>(std::floor(p.y / cell_)),
            static_cast<int64_t>(std::floor(p.z / cell_))};
}

void GlitterIndex::File(const Ref<SceneNode>& particle) {
    if (!particle) return;
    const Vector3 p = particle->position();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) ||
        std::abs(p.x / cell_) > 1e15f || std::abs(p.y / cell_) > 1e15f || std::abs(p.z / cell_) > 1e15f) {
        unplaced_.push_back(particle);
        return;
    }
    cells_[CellOf(p)].push_back(particle);
}

void GlitterIndex::Rebuild(const std::vector<Ref<SceneNode>>& particles, float minDist) {
    cells_.clear();
    unplaced_.clear();
    minDist_ = minDist;
    // Cells a little wider than the distance: a particle within it of a point is in
    // the point's cell or one of the 26 around it, rounding of the divisions included.
    cell_ = minDist > 1e-4f && std::isfinite(minDist) ? minDist * 1.001f : 1.0f;
    indexed_ = 0;
    firstNode_ = particles.empty() ? nullptr : particles.front().Unchecked();
}

bool GlitterIndex::AnyWithin(const std::vector<Ref<SceneNode>>& particles, const Vector3& point, float minDist) {
    if (!std::isfinite(minDist) || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
        return AnyGlitterWithinScan(particles, point, minDist);  // nothing to file by; keep the exact answer
    const SceneNode* first = particles.empty() ? nullptr : particles.front().Unchecked();
    if (minDist != minDist_ || particles.size() < indexed_ || (indexed_ > 0 && first != firstNode_))
        Rebuild(particles, minDist);
    if (indexed_ == 0) firstNode_ = first;
    for (; indexed_ < particles.size(); ++indexed_) File(particles[indexed_]);

    for (const Ref<SceneNode>& p : unplaced_)
        if (p && WithinGlitterDistance(p->position(), point, minDist)) return true;
    const Key c = CellOf(point);
    for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dz = -1; dz <= 1; ++dz) {
                auto it = cells_.find({c.x + dx, c.y + dy, c.z + dz});
                if (it == cells_.end()) continue;
                for (const Ref<SceneNode>& p : it->second)
                    if (p && WithinGlitterDistance(p->position(), point, minDist)) return true;
            }
    return false;
}

}  // namespace shimmer
