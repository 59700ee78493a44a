#include "flow/glitter_index.h"

#include <algorithm>
#include <cmath>

namespace shimmer {

float SmallestStretch(const glm::mat3& m) {
    // The square root of the least eigenvalue of the symmetric mᵀm, in closed form
    // (the trigonometric solution of its characteristic cubic), in double precision.
    double b[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            b[i][j] = double(m[i][0]) * m[j][0] + double(m[i][1]) * m[j][1] + double(m[i][2]) * m[j][2];
    const double off = b[0][1] * b[0][1] + b[0][2] * b[0][2] + b[1][2] * b[1][2];
    double least;
    if (off == 0) {
        least = std::min({b[0][0], b[1][1], b[2][2]});
    } else {
        const double q = (b[0][0] + b[1][1] + b[2][2]) / 3;
        const double p = std::sqrt(((b[0][0] - q) * (b[0][0] - q) + (b[1][1] - q) * (b[1][1] - q) +
                                    (b[2][2] - q) * (b[2][2] - q) + 2 * off) / 6);
        double c[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) c[i][j] = (b[i][j] - (i == j ? q : 0)) / p;
        const double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) -
                           c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
                           c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0]);
        const double r = std::clamp(det / 2, -1.0, 1.0);
        least = q + 2 * p * std::cos(std::acos(r) / 3 + 2 * 3.14159265358979323846 / 3);
    }
    return least > 0 && std::isfinite(least) ? static_cast<float>(std::sqrt(least)) : 0.0f;
}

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

Vector3 GlitterIndex::PlaceOf(const SceneNode& particle, const Matrix4& toFrame) const {
    if (!frame_) return particle.position();
    // A child's own position is its place, exactly; a deeper node goes through the matrix.
    if (particle.parent() == frame_) return particle.localPosition();
    return Vector3(toFrame * glm::vec4(particle.position(), 1.0f));
}

void GlitterIndex::File(const Ref<SceneNode>& particle, const Matrix4& toFrame) {
    if (!particle) return;
    const Vector3 p = PlaceOf(*particle, toFrame);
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

void GlitterIndex::Rebuild(const std::vector<Ref<SceneNode>>& particles, float minDist, const SceneNode* frame,
                           float stretch) {
    // The room stays for the next list.
    std::fill(table_.begin(), table_.end(), Cell{});
    cellCount_ = 0;
    entries_.clear();
    unplaced_.clear();
    minDist_ = minDist;
    frame_ = frame;
    stretch_ = stretch;
    // Cells a little wider than the distance seen in the frame: a particle within it
    // of a point is in the point's cell or one of the 26 around it, rounding of the
    // divisions included.
    cell_ = (minDist > 1e-4f && std::isfinite(minDist) ? minDist * 1.001f : 1.0f) / stretch;
    indexed_ = 0;
    firstNode_ = particles.empty() ? nullptr : particles.front().Unchecked();
}

bool GlitterIndex::AnyWithin(const std::vector<Ref<SceneNode>>& particles, const Vector3& point, float minDist,
                            const SceneNode* frame) {
    if (!std::isfinite(minDist) || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
        return AnyGlitterWithinScan(particles, point, minDist);  // nothing to file by; keep the exact answer
    Matrix4 toFrame(1.0f);
    float stretch = 1.0f;
    if (frame) {
        stretch = SmallestStretch(glm::mat3(frame->localToWorldMatrix()));
        // A flattened frame (a scale of 0) has no cells to speak of.
        if (!(stretch > 1e-6f)) return AnyGlitterWithinScan(particles, point, minDist);
        toFrame = frame->worldToLocalMatrix();
    }
    const SceneNode* first = particles.empty() ? nullptr : particles.front().Unchecked();
    // The cells stay good while the frame stretches lengths no less than when they were
    // sized (a sway turns it, which stretches nothing); the margin of the cell's width
    // covers the rounding of that test.
    if (minDist != minDist_ || frame != frame_ || stretch < stretch_ * 0.9995f || particles.size() < indexed_ ||
        (indexed_ > 0 && first != firstNode_))
        Rebuild(particles, minDist, frame, stretch);
    if (indexed_ == 0) firstNode_ = first;
    for (; indexed_ < particles.size(); ++indexed_) File(particles[indexed_], toFrame);

    for (const Ref<SceneNode>& p : unplaced_)
        if (p && WithinGlitterDistance(p->position(), point, minDist)) return true;
    const Key c = CellOf(frame ? Vector3(toFrame * glm::vec4(point, 1.0f)) : point);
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
