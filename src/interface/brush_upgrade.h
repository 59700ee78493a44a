// Puts the speed upgrade on the brushes when a level starts: the glue disc's
// radius (and the tip that shows it) and the glitter brush's reach grow by
// CurrentSpeedIncrease, as a fraction (0.3: 30 % larger). A purchase shows on
// the next level, which reloads the scene.
#pragma once

#include "input/brush_follower.h"
#include "platform/core/component.h"
#include "platform/core/scene_node.h"
#include "platform/render/paint.h"

namespace shimmer {

class BrushUpgrade : public Component {
public:
    static constexpr const char* kTypeName = "BrushUpgrade";

    Ref<PaintBrush> _GlueBrush;
    // Drawn at the glue disc's size: scaled with it in x and y.
    Ref<SceneNode> _GlueTip;
    Ref<GlitterMovementController> _GlitterBrush;
    // Run-time: the factor applied (1 + the speed value).
    float appliedScale = 1;

    // After every Awake, so the upgrade levels are read.
    void Start() override;

    template <class V>
    static void Fields(V& v) {
        v("_GlueBrush", &BrushUpgrade::_GlueBrush);
        v("_GlueTip", &BrushUpgrade::_GlueTip);
        v("_GlitterBrush", &BrushUpgrade::_GlitterBrush);
        v("appliedScale", &BrushUpgrade::appliedScale);
    }
};

}  // namespace shimmer
