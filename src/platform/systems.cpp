// The platform systems every engine gets, in frame order. One line per kind.
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "platform/pool.h"
#include "platform/rating_popup.h"

namespace shimmer::detail {

void InstallPlatformSystems(Engine& engine) {
    engine.AddSystem<InputSystem>();  // first: the frame starts from its input
    engine.AddSystem<PoolSystem>();
    engine.AddSystem<ParticleEmitterSystem>(engine.desc().seed.value_or(0x5eedu));
    engine.AddSystem<AnalyticsService>(engine.saveDir());
    engine.AddSystem<RatingPopupService>();
}

}  // namespace shimmer::detail
