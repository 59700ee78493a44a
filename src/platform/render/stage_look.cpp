/*
 * Lists the look with the current render system while enabled; without one, both calls do nothing.
 */
#include "platform/render/stage_look.h"

#include "platform/render/render_system.h"

namespace shimmer {

void StageLook::OnEnable() {
    if (RenderSystem* r = RenderSystem::Current()) r->AddLook(this);
}

void StageLook::OnDisable() {
    if (RenderSystem* r = RenderSystem::Current()) r->RemoveLook(this);
}

}  // namespace shimmer
