/*
 * Lists the fog with the current render system while enabled; without one, both calls do nothing.
 */
#include "platform/render/scene_fog.h"

#include "platform/render/render_system.h"

namespace shimmer {

void SceneFog::OnEnable() {
    if (RenderSystem* r = RenderSystem::Current()) r->AddFog(this);
}

void SceneFog::OnDisable() {
    if (RenderSystem* r = RenderSystem::Current()) r->RemoveFog(this);
}

}  // namespace shimmer
