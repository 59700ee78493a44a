/*
 * Scales the glue brush, its tip and the glitter reach by one factor taken from IncrementalSystem;
 * a target that is unset is skipped without an error.
 */
#include "interface/brush_upgrade.h"

#include <cmath>

#include "interface/incremental_system.h"
#include "platform/services/log.h"

namespace shimmer {

void BrushUpgrade::Start() {
    if (!IncrementalSystem::Instance) {
        Log::Error("BrushUpgrade: there is no IncrementalSystem in the scene; the brushes keep their size");
        return;
    }
    const float speed = IncrementalSystem::Instance->CurrentSpeedIncrease();
    // A designer's negative step never shrinks a brush to nothing or turns it inside out.
    appliedScale = std::isfinite(speed) && speed > 0 ? 1.0f + speed : 1.0f;
    // Multiplied in place, so a second call would compound: at a speed value of 0.3 a radius of
    // 0.5 becomes 0.65, then 0.845.
    if (PaintBrush* glue = _GlueBrush.Get()) glue->_Radius *= appliedScale;
    if (SceneNode* tip = _GlueTip.Get()) {
        Vector3 s = tip->localScale();
        tip->SetLocalScale(Vector3(s.x * appliedScale, s.y * appliedScale, s.z));
    }
    // A reach of 0 stays 0 at any factor.
    if (GlitterMovementController* glitter = _GlitterBrush.Get()) glitter->_Reach *= appliedScale;
}

}  // namespace shimmer
