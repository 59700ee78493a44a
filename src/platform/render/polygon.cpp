#include "platform/render/polygon.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace shimmer {

namespace {

// Twice the signed area of (a, b, c): positive for a left turn.
double Cross(const Vector2& a, const Vector2& b, const Vector2& c) {
    return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
           (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

bool OnSegment(const Vector2& p, const Vector2& a, const Vector2& b) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

// Segments ab and cd cross or touch.
bool SegmentsMeet(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& d) {
    const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    return (d1 == 0 && OnSegment(a, c, d)) || (d2 == 0 && OnSegment(b, c, d)) || (d3 == 0 && OnSegment(c, a, b)) ||
           (d4 == 0 && OnSegment(d, a, b));
}

// p inside triangle abc (counter-clockwise) or on its border.
bool InTriangle(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c) {
    return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

float Extent(const std::vector<Vector2>& pts) {
    if (pts.empty()) return 0;
    Vector2 lo = pts[0], hi = pts[0];
    for (const Vector2& p : pts) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return std::max(hi.x - lo.x, hi.y - lo.y);
}

}  // namespace

float SignedArea(const std::vector<Vector2>& outline) {
    double sum = 0;
    for (size_t i = 0, n = outline.size(); i < n; ++i) {
        const Vector2& p = outline[i];
        const Vector2& q = outline[(i + 1) % n];
        sum += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return static_cast<float>(sum * 0.5);
}

std::vector<Vector2> CleanOutline(const std::vector<Vector2>& outline, float tolerance) {
    if (tolerance <= 0) tolerance = 1e-6f * std::max(Extent(outline), 1e-6f);
    std::vector<Vector2> pts;
    for (const Vector2& p : outline)
        if (pts.empty() || glm::distance(pts.back(), p) > tolerance) pts.push_back(p);
    while (pts.size() > 1 && glm::distance(pts.front(), pts.back()) <= tolerance) pts.pop_back();
    // Remove points on the line through their neighbours until none is left;
    // each removal can make its neighbour collinear in turn.
    bool removed = true;
    while (removed && pts.size() >= 3) {
        removed = false;
        for (size_t i = 0; i < pts.size() && pts.size() >= 3; ++i) {
            const Vector2& a = pts[(i + pts.size() - 1) % pts.size()];
            const Vector2& b = pts[i];
            const Vector2& c = pts[(i + 1) % pts.size()];
            const double len = glm::distance(a, c);
            // Distance of b from the line ac, and b lying between a and c.
            const bool between = glm::dot(b - a, c - a) >= 0 && glm::dot(b - c, a - c) >= 0;
            if (len > 0 && between && std::abs(Cross(a, b, c)) / len <= tolerance) {
                pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
                --i;
            }
        }
    }
    return pts;
}

bool IsSimpleOutline(const std::vector<Vector2>& pts) {
    const size_t n = pts.size();
    if (n < 3) return false;
    for (size_t i = 0; i < n; ++i) {
        const Vector2& a = pts[i];
        const Vector2& b = pts[(i + 1) % n];
        for (size_t j = i + 1; j < n; ++j) {
            const size_t jn = (j + 1) % n;
            if (j == i + 1 || jn == i) {
                // Neighbours share one corner; they must not fold back over each other.
                const Vector2& shared = j == i + 1 ? b : a;
                const Vector2& far1 = j == i + 1 ? a : b;
                const Vector2& far2 = j == i + 1 ? pts[jn] : pts[j];
                if (Cross(shared, far1, far2) == 0 && glm::dot(far1 - shared, far2 - shared) > 0) return false;
                continue;
            }
            if (SegmentsMeet(a, b, pts[j], pts[jn])) return false;
        }
    }
    return true;
}

bool TriangulateOutline(const std::vector<Vector2>& outline, std::vector<uint32_t>& triangles) {
    const size_t n = outline.size();
    if (n < 3 || !IsSimpleOutline(outline)) return false;
    // Work counter-clockwise.
    std::vector<uint32_t> ring(n);
    for (size_t i = 0; i < n; ++i) ring[i] = static_cast<uint32_t>(i);
    if (SignedArea(outline) < 0) std::reverse(ring.begin(), ring.end());

    const size_t start = triangles.size();
    std::vector<uint32_t> reflex;
    std::vector<std::pair<double, size_t>> candidates;
    // An ear at ring position i: its corner turns left (or, with allowFlat, goes
    // straight on) and no other corner lies in it or on it, or the cut would cross the outline.
    auto isEar = [&](size_t i, bool allowFlat) {
        const size_t m = ring.size();
        const uint32_t ia = ring[(i + m - 1) % m], ib = ring[i], ic = ring[(i + 1) % m];
        const Vector2 &a = outline[ia], &b = outline[ib], &c = outline[ic];
        const double turn = Cross(a, b, c);
        if (allowFlat ? turn < 0 : turn <= 0) return false;
        // Only corners that turn right (or go straight) can lie inside an ear.
        for (uint32_t ik : reflex) {
            if (ik == ia || ik == ib || ik == ic) continue;
            const Vector2& p = outline[ik];
            if (p == a || p == b || p == c) continue;
            if (turn > 0 ? InTriangle(p, a, b, c) : OnSegment(p, a, c) && Cross(a, c, p) == 0) return false;
        }
        return true;
    };
    // How close to equilateral an ear is (1 at best): clipping the roundest ear
    // first keeps triangles compact, where taking the first ear found would fan
    // long slivers from one corner (slow for ray casts, poor for drawing).
    auto quality = [&](size_t i) {
        const size_t m = ring.size();
        const Vector2 &a = outline[ring[(i + m - 1) % m]], &b = outline[ring[i]], &c = outline[ring[(i + 1) % m]];
        const double l = glm::dot(b - a, b - a) + glm::dot(c - b, c - b) + glm::dot(a - c, a - c);
        return l > 0 ? Cross(a, b, c) / l : 0.0;
    };
    while (ring.size() > 3) {
        const size_t m = ring.size();
        reflex.clear();
        for (size_t k = 0; k < m; ++k)
            if (Cross(outline[ring[(k + m - 1) % m]], outline[ring[k]], outline[ring[(k + 1) % m]]) <= 0) reflex.push_back(ring[k]);
        // Try the corners from the roundest down; the first ear found is the best one.
        candidates.clear();
        for (size_t i = 0; i < m; ++i)
            if (const double q = quality(i); q > 0) candidates.emplace_back(q, i);
        std::sort(candidates.begin(), candidates.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        size_t best = m;
        for (const auto& [q, i] : candidates)
            if (isEar(i, false)) {
                best = i;
                break;
            }
        // A flat corner only when no proper ear is left.
        for (size_t i = 0; i < m && best == m; ++i)
            if (isEar(i, true)) best = i;
        if (best == m) {
            triangles.resize(start);
            return false;
        }
        triangles.push_back(ring[(best + m - 1) % m]);
        triangles.push_back(ring[best]);
        triangles.push_back(ring[(best + 1) % m]);
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(best));
    }
    triangles.push_back(ring[0]);
    triangles.push_back(ring[1]);
    triangles.push_back(ring[2]);
    return true;
}

}  // namespace shimmer
