#include "app/component_registry.h"

#include "audio/sound_manager.h"
#include "flow/game_controller.h"
#include "flow/level_detail_script.h"
#include "flow/level_manager.h"
#include "interface/ui_manager.h"
#include "meta/app_rating_script.h"
#include "platform/particles.h"
#include "platform/pool.h"
#include "platform/serialize.h"
#include "toolkit/utilities.h"

namespace shimmer {

void RegisterAllComponents() {
    // Platform.
    RegisterComponent<ObjectPool>();
    RegisterComponent<ParticleEmitter>();
    // Game flow.
    RegisterComponent<GameController>();
    RegisterComponent<LevelManager>();
    RegisterComponent<LevelDetailScript>();
    // Interface and meta.
    RegisterComponent<UIManager>();
    RegisterComponent<AppRatingScript>();
    // Audio.
    RegisterComponent<SoundManager>();
    // Toolkit.
    RegisterComponent<Utilities>();
}

}  // namespace shimmer
