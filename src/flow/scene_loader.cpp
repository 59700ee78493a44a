#include "flow/scene_loader.h"

#include <cmath>
#include <memory>

#include "interface/number_text.h"
#include "platform/core/engine.h"
#include "platform/core/scene_load.h"

namespace shimmer {

void SceneLoader::Start() { StartRoutine(LoadSceneAsync(), "LoadSceneAsync"); }

Routine SceneLoader::LoadSceneAsync() {
    const std::shared_ptr<SceneLoadOperation> load = Engine::Current().LoadSceneAsync(_SceneName);
    if (!load) co_return;
    for (;;) {
        if (load->isDone()) {
            if (_Fill) _Fill->SetFillAmount(1.0f);
            if (_ProgressTxt) _ProgressTxt->SetText("100%");
        } else {
            progress = load->progress();
            // The product is held to hundredths of a percent: 0.15 × 100 in floats is
            // 15.000001, which the shortest-text form would show as it is.
            if (_ProgressTxt) _ProgressTxt->SetText(FloatText(std::round(progress * 10000.0f) / 100.0f) + "%");
            if (_Fill) _Fill->SetFillAmount(progress);
        }
        co_await NextFrame();
    }
}

}  // namespace shimmer
