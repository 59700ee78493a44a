// References to scene objects that other logic reaches through one place.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/instance_ref.h"
#include "platform/core/scene_node.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace shimmer {

class SceneReferences : public Component {
public:
    static constexpr const char* kTypeName = "SceneReferences";
    static inline InstanceRef<SceneReferences> Instance;

    Ref<SceneNode> _DroppedAlly;
    Asset<Material> _FadeCharacterMat;
    Ref<MeshRenderer> _FadeCharacterMesh;

    // The first one created becomes Instance.
    void Awake() override { Instance.Publish(this); }

    template <class V>
    static void Fields(V& v) {
        v("_DroppedAlly", &SceneReferences::_DroppedAlly);
        v("_FadeCharacterMat", &SceneReferences::_FadeCharacterMat);
        v("_FadeCharacterMesh", &SceneReferences::_FadeCharacterMesh);
    }
};

}  // namespace shimmer
