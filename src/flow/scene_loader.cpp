#include "flow/scene_loader.h"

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
            if (_ProgressTxt) _ProgressTxt->SetText(FloatText(progress * 100.0f) + "%");
            if (_Fill) _Fill->SetFillAmount(progress);
        }
        co_await NextFrame();
    }
}

}  // namespace shimmer
