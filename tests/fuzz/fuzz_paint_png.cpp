// Paint saves: any bytes as the PNG saved under a paintable's save name, loaded
// back into a 16x16 texture.
#include "fuzz_support.h"
#include "platform/render/mesh.h"
#include "platform/render/paint.h"

using namespace shimmer;

namespace {
// A flat square with a planar mapping, all of it front face.
std::shared_ptr<Mesh> Square() {
    auto m = std::make_shared<Mesh>();
    m->positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    m->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->indices = {0, 3, 2, 0, 2, 1};
    m->ranges = {{kFrontFaceRange, 0, 2}};
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    static Engine* const engine = &fuzz::KeptEngine();
    static Paintable* const paintable = [] {
        SceneNode* n = engine->CreateNode("Part");
        n->SetActive(false);
        n->AddComponent<MeshFilter>()->SetMesh(Square());
        Paintable* p = n->AddComponent<Paintable>();
        p->_Resolution = 16;
        p->_SaveName = "fuzz";
        n->SetActive(true);
        if (!p->EnsureReady()) std::abort();
        return p;
    }();
    fuzz::WriteFile(paintable->SavePath(), data, size);
    paintable->Load();
    return 0;
}
