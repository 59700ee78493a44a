// The --set argument of an edit run ("NODE:TYPE.FIELD=JSON") applied to a fresh
// Game scene in edit mode, then one edit frame and the written-back form.
#include <string>

#include "app/run.h"
#include "fuzz_support.h"
#include "platform/core/asset_store.h"
#include "platform/core/scene_file.h"

using namespace shimmer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    const std::string set(reinterpret_cast<const char*>(data), size);
    // A fresh engine each time: designer tools rename the templates the engine keeps.
    const std::unique_ptr<Engine> engine = fuzz::MakeEngine({}, fuzz::ScratchDir() / "save", RunMode::Edit);
    if (!engine->LoadSceneNow("Game")) std::abort();
    std::string error;
    if (!ApplySet(*engine, set, error)) return 0;
    engine->Step();
    DumpScene(engine->activeScene(), &engine->assets(), /*onlyChanged=*/true);
    return 0;
}
