/*
 * Turns rectangles, fills and glyphs into a flat vertex list, plus runs that say which texture and
 * clip each stretch of quads uses. Every shape ends in AddQuad, which drops what cannot be seen,
 * asks RunFor for a run and appends the vertices. The clip stack is read at that moment, so a clip
 * must be pushed before the quads it is meant for and popped after them. Runs follow the order of
 * adding and are not regrouped by texture, since later quads lie on top.
 */
#include "platform/render/quad_batch.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/render/glyph_atlas.h"
#include "platform/render/text_layout.h"

namespace shimmer {

namespace {
// The range tests come before the conversion, so the result fits in eight bits and PackColor's
// shifts cannot overlap. Values between are rounded, not cut: 0.5 gives 127.5 and so 128.
uint32_t Channel(float v) {
    if (!(v > 0)) return 0;  // NaN too
    if (v >= 1) return 255;
    return static_cast<uint32_t>(std::lround(v * 255.0f));
}

ScreenRect Intersect(const ScreenRect& a, const ScreenRect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}
}  // namespace

uint32_t PackColor(const Color& c) {
    return Channel(c.r) | (Channel(c.g) << 8) | (Channel(c.b) << 16) | (Channel(c.a) << 24);
}

QuadBatch::QuadBatch() {
    vertices_.reserve(4 * 1024);
    runs_.reserve(64);
    clips_.reserve(8);
}

void QuadBatch::Clear() {
    vertices_.clear();
    runs_.clear();
    clips_.clear();
}

void QuadBatch::PushClip(const ScreenRect& rect) {
    // Each entry is already cut by the ones below it, so the top alone is the clip in force and
    // PopClip has nothing to recompute. {50, 50, 100, 100} pushed over {0, 0, 100, 100} is stored
    // as {50, 50, 50, 50}.
    clips_.push_back(clips_.empty() ? rect : Intersect(clips_.back(), rect));
}

void QuadBatch::PopClip() {
    if (!clips_.empty()) clips_.pop_back();
}

// Looks at the last run and no further back, because joining an older one would change the drawing
// order. The reference returned points into runs_ and holds until the next run is pushed.
QuadRun& QuadBatch::RunFor(const TextureView* texture) {
    const uint64_t id = texture && *texture ? texture->id : 0;
    const bool clipped = !clips_.empty();
    if (!runs_.empty()) {
        QuadRun& last = runs_.back();
        if (last.texture.id == id && last.clipped == clipped && (!clipped || last.clip == clips_.back())) return last;
    }
    QuadRun run;
    if (id) run.texture = *texture;
    run.firstQuad = quadCount();
    run.clipped = clipped;
    if (clipped) run.clip = clips_.back();
    runs_.push_back(run);
    return runs_.back();
}

void QuadBatch::AddQuad(const Vector2 (&corners)[4], const Vector2 (&uvs)[4], const Color& color,
                        const TextureView* texture) {
    // Both early returns stand before RunFor, so a dropped quad neither starts an empty run nor
    // splits one.
    if (!clips_.empty() && (clips_.back().width <= 0 || clips_.back().height <= 0)) return;  // clipped away
    const uint32_t packed = PackColor(color);
    if ((packed >> 24) == 0) return;  // invisible
    QuadRun& run = RunFor(texture);
    for (int i = 0; i < 4; ++i) Vertex(corners[i], uvs[i], packed);
    ++run.quadCount;
}

void QuadBatch::AddRect(const ScreenRect& r, const Color& color, const TextureView* texture, Vector2 uvMin,
                        Vector2 uvMax) {
    const Vector2 corners[4] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    const Vector2 uvs[4] = {{uvMin.x, uvMin.y}, {uvMin.x, uvMax.y}, {uvMax.x, uvMax.y}, {uvMax.x, uvMin.y}};
    AddQuad(corners, uvs, color, texture);
}

void QuadBatch::AddFilledRect(const ScreenRect& r, const Color& color, const TextureView* texture, FillMethod method,
                              float amount, FillOrigin origin, bool clockwise, Vector2 uvMin, Vector2 uvMax) {
    AddFilled(r, nullptr, color, texture, method, amount, origin, clockwise, uvMin, uvMax);
}

void QuadBatch::AddFilledQuad(const Vector2 (&corners)[4], const Color& color, const TextureView* texture,
                              FillMethod method, float amount, FillOrigin origin, bool clockwise) {
    // The image's own frame: x along its bottom edge, y along its left edge, both in pixels,
    // so that a radial fill meets the corners at the angles the image's shape gives them.
    const Vector2 xEdge = corners[3] - corners[0], yEdge = corners[1] - corners[0];
    // Corner 2 is not read: the fill covers the parallelogram that the two edges span. For a
    // mirrored image with corner 0 at x = 100 and corner 3 at x = 40, the x axis is (-1, 0) and
    // local x = 15 lands at 85.
    const float width = glm::length(xEdge), height = glm::length(yEdge);
    if (!(width > 0) || !(height > 0)) return;
    const FillFrame frame{corners[0], xEdge / width, yEdge / height};
    AddFilled({0, 0, width, height}, &frame, color, texture, method, amount, origin, clockwise, Vector2(0.0f),
              Vector2(1.0f));
}

void QuadBatch::AddFilled(const ScreenRect& r, const FillFrame* frame, const Color& color, const TextureView* texture,
                          FillMethod method, float amount, FillOrigin origin, bool clockwise, Vector2 uvMin,
                          Vector2 uvMax) {
    if (!(amount > 0)) return;
    // Every corner made below is in the rectangle's own frame; `frame` places it on the screen.
    const auto quad = [&](const Vector2 (&corners)[4], const Vector2 (&uvs)[4]) {
        if (!frame) {
            AddQuad(corners, uvs, color, texture);
            return;
        }
        Vector2 placed[4];
        for (int i = 0; i < 4; ++i) placed[i] = frame->Place(corners[i]);
        AddQuad(placed, uvs, color, texture);
    };
    const auto rect = [&](const ScreenRect& part, Vector2 lo, Vector2 hi) {
        const Vector2 corners[4] = {{part.x, part.y}, {part.x, part.y + part.height},
                                    {part.x + part.width, part.y + part.height}, {part.x + part.width, part.y}};
        const Vector2 uvs[4] = {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, hi.y}, {hi.x, lo.y}};
        quad(corners, uvs);
    };
    if (amount >= 1) {
        rect(r, uvMin, uvMax);
        return;
    }
    const Vector2 uvSpan = uvMax - uvMin;
    if (method == FillMethod::Horizontal || method == FillMethod::Vertical) {
        ScreenRect part = r;
        Vector2 lo = uvMin, hi = uvMax;
        if (method == FillMethod::Horizontal) {
            // The texture is cut with the rectangle, not squeezed into it. With width 200, amount
            // 0.25 and origin Right, the part is 50 wide, starts 150 in, and lo.x moves to 0.75 of
            // the uv range.
            part.width = r.width * amount;
            if (origin == FillOrigin::Right) {
                part.x = r.x + r.width - part.width;
                lo.x = uvMax.x - uvSpan.x * amount;
            } else {
                hi.x = uvMin.x + uvSpan.x * amount;
            }
        } else {
            part.height = r.height * amount;
            if (origin == FillOrigin::Top) {
                part.y = r.y + r.height - part.height;
                lo.y = uvMax.y - uvSpan.y * amount;
            } else {
                hi.y = uvMin.y + uvSpan.y * amount;
            }
        }
        rect(part, lo, hi);
        return;
    }

    // Radial: triangles from the centre to the stretch of the border that the sweep passes.
    const Vector2 c(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    const float hw = r.width * 0.5f, hh = r.height * 0.5f;
    if (hw <= 0 || hh <= 0) return;
    constexpr float kPi = glm::pi<float>();
    float start = -kPi * 0.5f;  // the middle of the bottom edge
    if (origin == FillOrigin::Right) start = 0;
    else if (origin == FillOrigin::Top) start = kPi * 0.5f;
    else if (origin == FillOrigin::Left) start = kPi;
    const float dir = clockwise ? -1.0f : 1.0f;  // y is up: clockwise turns to smaller angles
    const float sweep = amount * 2.0f * kPi;
    // Follows a ray from the centre to whichever border line it meets first. With hw = 100 and hh
    // = 50, angle 0 gives tx = 100 and ty = 1e30, so it stops at the middle of the right edge.
    const auto border = [&](float angle) {
        const Vector2 d(std::cos(angle), std::sin(angle));
        const float tx = std::abs(d.x) > 1e-6f ? hw / std::abs(d.x) : 1e30f;
        const float ty = std::abs(d.y) > 1e-6f ? hh / std::abs(d.y) : 1e30f;
        return c + d * std::min(tx, ty);
    };
    const auto uvAt = [&](Vector2 p) {
        return Vector2(uvMin.x + (p.x - r.x) / r.width * uvSpan.x, uvMin.y + (p.y - r.y) / r.height * uvSpan.y);
    };
    // The corners' angles, in the direction of the sweep from the start.
    const float cornerAngle = std::atan2(hh, hw);
    const float corners[4] = {cornerAngle, kPi - cornerAngle, kPi + cornerAngle, 2 * kPi - cornerAngle};
    float stops[4];
    int stopCount = 0;
    for (float a : corners) {
        // How far along the sweep this corner lies, in 0..2pi.
        float along = (a - start) * dir;
        // fmod keeps the sign of its first operand, so a negative remainder is lifted by a full
        // turn. For a square filled clockwise from the bottom, the 45 degree corner is at -135,
        // hence 225 along the sweep.
        along = std::fmod(along, 2 * kPi);
        if (along < 0) along += 2 * kPi;
        // Corners beyond the sweep get no stop; the margin also leaves out those at its very ends,
        // which would give a triangle of almost no area.
        if (!(along > 1e-5f && along < sweep - 1e-5f)) continue;
        int at = stopCount++;  // kept in order as they come
        for (; at > 0 && stops[at - 1] > along; --at) stops[at] = stops[at - 1];
        stops[at] = along;
    }
    Vector2 prev = border(start);
    const Vector2 cuv = uvAt(c);
    // Each corner passed ends one triangle and starts the next; a single triangle across a corner
    // would cut it off. Half a clockwise turn from the bottom of a square has stops at 45 and 135
    // degrees and ends at 180: three triangles.
    for (int i = 0; i <= stopCount; ++i) {
        const float along = i < stopCount ? stops[i] : sweep;
        const Vector2 next = border(start + dir * along);
        const Vector2 tri[4] = {c, prev, next, next};
        const Vector2 uvs[4] = {cuv, uvAt(prev), uvAt(next), uvAt(next)};
        quad(tri, uvs);
        prev = next;
    }
}

void QuadBatch::AddText(const TextLayout& layout, Vector2 origin, float pixelsPerUnit, const Color& color,
                        const GlyphAtlas& atlas) {
    if (layout.glyphs.empty() || layout.Stale(atlas)) return;
    const TextureView tex = atlas.textureView();
    const float s = pixelsPerUnit > 0 ? pixelsPerUnit : 1.0f;
    for (const GlyphQuad& g : layout.glyphs) {
        const Vector2 lo = origin + g.min * s, hi = origin + g.max * s;
        const Vector2 corners[4] = {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, hi.y}, {hi.x, lo.y}};
        const Vector2 uvs[4] = {{g.uvMin.x, g.uvMin.y}, {g.uvMin.x, g.uvMax.y}, {g.uvMax.x, g.uvMax.y}, {g.uvMax.x, g.uvMin.y}};
        // The address of a local is enough, because RunFor copies the view into any run it starts.
        AddQuad(corners, uvs, color, &tex);
    }
}

}  // namespace shimmer
