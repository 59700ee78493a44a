// A small mesh for tests and fuzz targets that paint or hit a part without building one.
#pragma once

#include <memory>

#include "platform/render/mesh.h"

namespace shimmer::test {

// A flat 2x2 square at z = 0 with a planar mapping, all of it front face.
inline std::shared_ptr<Mesh> SquareMesh() {
    auto m = std::make_shared<Mesh>();
    m->positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    m->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->indices = {0, 3, 2, 0, 2, 1};
    m->ranges = {{kFrontFaceRange, 0, 2}};
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

}  // namespace shimmer::test
