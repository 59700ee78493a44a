// The --script loader, and the calls and touches of a script that loads, all
// made at once against a fresh Game scene (then two frames).
#include <limits>

#include "app/script.h"
#include "fuzz_support.h"
#include "platform/services/prefs.h"

using namespace shimmer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    static Engine* const engine = &fuzz::KeptEngine();
    const std::filesystem::path file = fuzz::ScratchDir() / "script.json";
    fuzz::WriteFile(file, data, size);
    Script script;
    std::string error;
    if (!script.Load(file, error)) return 0;
    // Every input starts from the same state: an empty store and a new Game scene.
    Prefs::DeleteAll();
    if (!engine->LoadSceneNow("Game")) std::abort();
    engine->Step();
    script.RunFrame(std::numeric_limits<int>::max());
    engine->StepFrames(2);
    return 0;
}
