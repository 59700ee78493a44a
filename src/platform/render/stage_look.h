// The look of a scene as a whole: its background, its light, and how parts in
// play and parts still to come stand out. Of those enabled in play the one
// enabled last is used, so an environment placed for a level brings its own
// sky over the scene's; otherwise the first found in the scene; a scene without
// one gets the defaults.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/scene_node.h"

namespace shimmer {

class StageLook : public Component {
public:
    static constexpr const char* kTypeName = "StageLook";

    // A vertical gradient behind everything, with a soft round glow in the middle.
    Color _BackgroundBottom{0.93f, 0.86f, 0.90f, 1};
    Color _BackgroundTop{0.78f, 0.84f, 0.96f, 1};
    Color _BackgroundGlow{1, 1, 1, 0.15f};
    // The light: the direction it comes from (towards the light, world space), its colour, and the ambient.
    Vector3 _LightDirection{-0.35f, 0.55f, -0.76f};
    Color _LightColor{0.7f, 0.7f, 0.68f, 1};
    Color _Ambient{0.42f, 0.42f, 0.46f, 1};
    // Renderers on these layers pulse gently: the part the player works on.
    LayerMask _HighlightLayers;
    // Colour of the silhouettes of parts still to come (renderers with _ShowWhenInactive).
    Color _GhostColor{1, 1, 1, 0.22f};

    void OnEnable() override;
    void OnDisable() override;

    template <class V>
    static void Fields(V& v) {
        v("_BackgroundBottom", &StageLook::_BackgroundBottom);
        v("_BackgroundTop", &StageLook::_BackgroundTop);
        v("_BackgroundGlow", &StageLook::_BackgroundGlow);
        v("_LightDirection", &StageLook::_LightDirection);
        v("_LightColor", &StageLook::_LightColor);
        v("_Ambient", &StageLook::_Ambient);
        v("_HighlightLayers", &StageLook::_HighlightLayers);
        v("_GhostColor", &StageLook::_GhostColor);
    }
};

}  // namespace shimmer
