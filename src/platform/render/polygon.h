// Flat outlines: area, cleaning, simplicity and triangulation, for the
// extruded art parts. Points are in the x/y plane; counter-clockwise means a
// positive signed area (x right, y up, as the camera sees the part).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"

namespace shimmer {

// The signed area (positive when counter-clockwise).
float SignedArea(const std::vector<Vector2>& outline);

// Drops repeated points (the closing copy of the first point too) and points
// that lie on the straight line between their neighbours. `tolerance` is a
// distance; 0 picks one from the outline's size.
std::vector<Vector2> CleanOutline(const std::vector<Vector2>& outline, float tolerance = 0);

// True when no two edges of the closed outline cross or touch, apart from
// neighbours sharing their corner.
bool IsSimpleOutline(const std::vector<Vector2>& outline);

// Ear clipping of a simple outline of either winding: appends index triples
// into `outline`, each counter-clockwise, covering the outline exactly
// (n - 2 triangles for n points; a triangle may be flat where three points lie
// on a line, which keeps the surface free of cracks). False, with nothing
// appended, when the outline has fewer than 3 points or is not simple.
bool TriangulateOutline(const std::vector<Vector2>& outline, std::vector<uint32_t>& triangles);

}  // namespace shimmer
