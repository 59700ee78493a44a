// The loading screen's loader: when first activated it starts loading the game's
// scene on the loading thread and shows the progress as a filling bar and a
// percentage until the loaded scene takes over.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/routine.h"
#include "platform/ui/ui_graphic.h"

namespace shimmer {

class SceneLoader : public Component {
public:
    static constexpr const char* kTypeName = "SceneLoader";

    std::string _SceneName;
    Ref<UiImage> _Fill;
    Ref<UiLabel> _ProgressTxt;
    // The last progress read, 0 to 1.
    float progress = 0;

    void Start() override;

    // Begins the load and shows its progress once per frame. It has no end of its own: it stops
    // when the loaded scene replaces this one. A name that names no scene gives no load (one
    // error line), and the screen stays as it is.
    Routine LoadSceneAsync();

    template <class V>
    static void Fields(V& v) {
        v("_SceneName", &SceneLoader::_SceneName);
        v("_Fill", &SceneLoader::_Fill);
        v("_ProgressTxt", &SceneLoader::_ProgressTxt);
        v("progress", &SceneLoader::progress);
    }
};

}  // namespace shimmer
