// Paint saves: any bytes as the PNG saved under a paintable's save name, loaded
// back into a 16x16 texture.
#include "fuzz_support.h"
#include "platform/render/mesh.h"
#include "platform/render/paint.h"
#include "support/square_mesh.h"

using namespace shimmer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    static Engine* const engine = &fuzz::KeptEngine();
    static Paintable* const paintable = [] {
        SceneNode* n = engine->CreateNode("Part");
        n->SetActive(false);
        n->AddComponent<MeshFilter>()->SetMesh(test::SquareMesh());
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
