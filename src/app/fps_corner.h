// The frame-rate readout of `--fps`: a label in the top-left corner of the
// screen with an FPSDisplay on it, put into every scene the run loads.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/core/scene_node.h"

namespace shimmer {

class FpsCorner final : public EngineSystem {
public:
    // At the start of a frame, the readout is made again when the scene it was in has gone.
    void BeginFrame() override;
    // The readout's node ("FPS Corner"), or null before the first frame.
    SceneNode* node() const { return corner_.Get(); }

private:
    Ref<SceneNode> corner_;
};

}  // namespace shimmer
