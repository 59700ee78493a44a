#include "flow/glitter_index.h"

#include <algorithm>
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

size_t GlitterIndex::Slot(const Key& key) const {
    const size_t mask = table_.size() - 1;
    size_t i = Hash(key) & mask;
    while (table_[i].first >= 0 && !(table_[i].key == key)) i = (i + 1) & mask;
    return i;
}

void GlitterIndex::Rehash(size_t slots) {
    std::vector<Cell> old = std::move(table_);
    table_.assign(slots, Cell{});
    for (const Cell& c : old)
        if (c.first >= 0) table_[Slot(c.key)] = c;
}

void GlitterIndex::Reserve(size_t count) {
    entries_.reserve(count);
    // Each particle may open a cell of its own; the table stays at most half full.
    size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    if (slots > table_.size()) Rehash(slots);
}

void GlitterIndex::File(const Ref<SceneNode>& particle) {
    if (!particle) return;
    const Vector3 p = particle->position();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) ||
        std::abs(p.x / cell_) > 1e15f || std::abs(p.y / cell_) > 1e15f || std::abs(p.z / cell_) > 1e15f) {
        unplaced_.push_back(particle);
        return;
    }
    if (2 * (cellCount_ + 1) > table_.size()) Rehash(std::max<size_t>(16, table_.size() * 2));
    const Key key = CellOf(p);
    Cell& cell = table_[Slot(key)];
    if (cell.first < 0) {
        cell.key = key;
        ++cellCount_;
    }
    entries_.push_back({particle, cell.first});
    cell.first = static_cast<int32_t>(entries_.size() - 1);
}

void GlitterIndex::Rebuild(const std::vector<Ref<SceneNode>>& particles, float minDist) {
    // The room stays for the next list.
    std::fill(table_.begin(), table_.end(), Cell{});
    cellCount_ = 0;
    entries_.clear();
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
                if (table_.empty()) continue;
                const Cell& cell = table_[Slot({c.x + dx, c.y + dy, c.z + dz})];
                for (int32_t e = cell.first; e >= 0; e = entries_[static_cast<size_t>(e)].next) {
                    const Ref<SceneNode>& p = entries_[static_cast<size_t>(e)].node;
                    if (p && WithinGlitterDistance(p->position(), point, minDist)) return true;
                }
            }
    return false;
}

}  // namespace shimmer
