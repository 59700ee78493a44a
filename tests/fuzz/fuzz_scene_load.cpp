// A whole scene load with a few frames, as the game runs one: the input is the
// scene file, in a copy of the shipped assets (so it can place the shipped
// templates and name the shipped levels), with a fresh engine and an empty save.
// A finger sweeps across the middle of the screen meanwhile, so the touch, brush
// and ray-cast paths run on whatever the scene holds; then every registered method
// of every component is called with a few extreme arguments, as scripts, buttons and
// stored calls may, and two more frames run.
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "platform/core/registry.h"
#include "platform/input/input.h"

using namespace shimmer;

namespace {
void Collect(SceneNode& node, std::vector<Ref<Component>>& out) {
    for (size_t i = 0; i < node.ComponentCount(); ++i) out.emplace_back(node.GetComponentAt(i));
    for (size_t i = 0; i < node.ChildCount(); ++i) Collect(*node.GetChild(i), out);
}

// Argument lists of every kind a method takes, at the ends of their ranges; a list that
// does not fit a method is refused by the call itself.
const std::vector<Json>& ArgumentLists() {
    static const std::vector<Json> lists = {
        Json::array(), Json::parse("[0]"), Json::parse("[-1]"), Json::parse("[2147483647]"),
        Json::parse("[-2147483648]"), Json::parse("[1e30]"), Json::parse("[-1e30]"), Json::parse("[true]"),
        Json::parse("[\"@/\"]"), Json::parse("[\"\"]"), Json::parse("[[1e30, -1e30, 0]]"),
        Json::parse("[[2147483647, -1, 1e30]]"), Json::parse("[0, 0]"), Json::parse("[-1, 1e30]")};
    return lists;
}

void CallEveryMethod(Engine& engine) {
    std::vector<Ref<Component>> components;
    Collect(engine.activeScene().root(), components);
    for (const Ref<Component>& ref : components) {
        if (!ref || !ref->type().ops) continue;
        for (const MethodInfo& m : ref->type().ops->methods)
            for (const Json& args : ArgumentLists()) {
                if (!ref) break;  // a call destroyed it
                std::string error;
                m.invoke(*ref, args, error);
            }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    static const std::filesystem::path assets = [] {
        const std::filesystem::path dir = fuzz::ScratchDir() / "assets";
        std::filesystem::copy(DefaultAssetsDir(), dir, std::filesystem::copy_options::recursive);
        return dir;
    }();
    const std::filesystem::path save = fuzz::ScratchDir() / "save";
    fuzz::EmptyFolder(save);
    fuzz::WriteFile(assets / "scenes" / "Fuzz.json", data, size);
    const std::unique_ptr<Engine> engine = fuzz::MakeEngine(assets, save);
    if (!engine->LoadSceneNow("Fuzz")) return 0;
    constexpr int kFrames = 6;
    for (int f = 0; f < kFrames; ++f) {
        if (InputSystem* input = InputSystem::Current()) {
            const TouchPhase phase = f == 0 ? TouchPhase::Began : f == kFrames - 1 ? TouchPhase::Ended : TouchPhase::Moved;
            input->InjectTouch(0, phase, {200.0f + 30.0f * static_cast<float>(f), 480.0f});
        }
        engine->Step();
    }
    CallEveryMethod(*engine);
    engine->StepFrames(2);
    return 0;
}
