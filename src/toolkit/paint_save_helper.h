// Saves and loads the painted texture on its node under a name made of
// `_ParentName` and the node's name, so that copies of one template under
// different parents keep their paint apart.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/render/paint.h"

namespace shimmer {

class PaintSaveHelper : public Component {
public:
    static constexpr const char* kTypeName = "PaintSaveHelper";

    // Read by nothing; kept for the scenes that set it.
    bool saveTexture = false;
    std::string _ParentName;
    // `_ParentName` followed directly by the node's name, made when the component is created.
    std::string _SaveName;
    // Set: the saved texture is not loaded at the start (this helper only saves).
    bool _SaveFrom = false;
    // Read by nothing; kept for the scenes that set it.
    bool _LoadOn = false;
    // The paintable texture on this node, found when the component is created.
    Ref<Paintable> _PaintTexture;

    void Awake() override;
    void Start() override;

    // Saves the texture under its save name and writes "Saved" to the log.
    void SaveTexture();

    template <class V>
    static void Fields(V& v) {
        v("saveTexture", &PaintSaveHelper::saveTexture);
        v("_ParentName", &PaintSaveHelper::_ParentName);
        v("_SaveName", &PaintSaveHelper::_SaveName, ReadOnly{});
        v("_SaveFrom", &PaintSaveHelper::_SaveFrom);
        v("_LoadOn", &PaintSaveHelper::_LoadOn);
        v("_PaintTexture", &PaintSaveHelper::_PaintTexture, ReadOnly{});
        v.Method("SaveTexture", &PaintSaveHelper::SaveTexture);
    }
};

}  // namespace shimmer
