// The platform systems every engine gets, in frame order. One line per kind.
#include "platform/services/analytics.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/services/haptics.h"
#include "platform/input/input.h"
#include "platform/services/java_bridge.h"
#include "platform/render/particles.h"
#include "platform/render/render_system.h"
#include "platform/render/text_system.h"
#include "platform/physics/physics.h"
#include "platform/core/pool.h"
#include "platform/services/prefs.h"
#include "platform/services/rating_popup.h"
#include "platform/tween/tween_system.h"
#include "platform/ui/ui_system.h"

namespace shimmer::detail {

void InstallPlatformSystems(Engine& engine) {
    engine.AddSystem<InputSystem>();  // first: the frame starts from its input
    engine.AddSystem<PoolSystem>();
    engine.AddSystem<PhysicsSystem>();  // steps in FixedStep, raises triggers
    engine.AddSystem<TweenSystem>(&engine);  // after Update, before emitters read their nodes
    engine.AddSystem<ParticleEmitterSystem>(engine.desc().seed.value_or(0x5eedu));
    engine.AddSystem<AnalyticsService>(engine.saveDir());
    engine.AddSystem<RatingPopupService>();
    const DeviceBackends& devices = engine.desc().devices;
    engine.AddSystem<JavaBridgeSystem>(engine.desc().platform, devices.java);
    engine.AddSystem<HapticsSystem>(engine.desc().platform, devices.haptics);
    engine.AddSystem<AudioSystem>(devices.audio);  // mixes at the start of a frame what the last one left
    engine.AddSystem<PrefsReporter>(engine.prefs());
    engine.AddSystem<TextSystem>(engine.desc().fontPath);
    RenderSystem& render = engine.AddSystem<RenderSystem>(devices.render);  // draws after LateUpdate, when there is a render device
    // Reads the pointer when a frame starts (after the input system) and draws the interface last.
    render.AddOverlayPainter(&engine.AddSystem<UiSystem>());
}

}  // namespace shimmer::detail
