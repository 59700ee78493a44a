/*
 * Lists, in one function, the component types that the engine and the game offer by name, from
 * colliders and labels to level flow and toolkit motions. The three run functions in run.cpp call
 * it before they construct an Engine, so the types are known by the time a scene is loaded. It
 * takes no arguments, returns nothing and tests no condition, so play, headless and edit runs get
 * the same set. A new component type needs its header included here and a line of its own in the
 * function.
 */
#include "app/component_registry.h"

#include "audio/sound_manager.h"
#include "audio/vibrator.h"
#include "flow/env_manager.h"
#include "flow/fog_manager.h"
#include "flow/game_controller.h"
#include "flow/level_detail_script.h"
#include "flow/level_manager.h"
#include "flow/part_finisher.h"
#include "flow/path_manager.h"
#include "flow/scene_loader.h"
#include "input/brush_follower.h"
#include "input/marker_manager.h"
#include "input/swipe_input.h"
#include "input/touch_manager.h"
#include "interface/bonus_tile.h"
#include "interface/brush_upgrade.h"
#include "interface/coin.h"
#include "interface/incremental_system.h"
#include "interface/level_section_info.h"
#include "interface/multiplier.h"
#include "interface/ui_manager.h"
#include "platform/anim/animator.h"
#include "meta/app_rating_script.h"
#include "meta/fake_leaderboard.h"
#include "meta/gui_manager.h"
#include "meta/scroll_view_item.h"
#include "meta/table_layout_helper.h"
#include "meta/random_name.h"
#include "platform/render/art_part.h"
#include "platform/audio/audio.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"
#include "platform/render/paint.h"
#include "platform/render/particles.h"
#include "platform/render/scene_fog.h"
#include "platform/render/stage_look.h"
#include "platform/physics/physics.h"
#include "platform/core/pool.h"
#include "platform/core/serialize.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_graphic.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_rating_dialog.h"
#include "platform/ui/ui_scroll.h"
#include "toolkit/anim_param_manager.h"
#include "toolkit/animate_rect_functions.h"
#include "toolkit/animate_transform_functions.h"
#include "toolkit/camera_shake.h"
#include "toolkit/circle_generater.h"
#include "toolkit/despawn_to_pool.h"
#include "toolkit/destroy_by_time.h"
#include "toolkit/distance_checker.h"
#include "toolkit/execute_functions.h"
#include "toolkit/fake_gravity.h"
#include "toolkit/fps_display.h"
#include "toolkit/functions_loop.h"
#include "toolkit/hold_transform.h"
#include "toolkit/material_with_string.h"
#include "toolkit/paint_save_helper.h"
#include "toolkit/pattern_generator.h"
#include "toolkit/return_to_pool.h"
#include "toolkit/scene_references.h"
#include "toolkit/spin_motion.h"
#include "toolkit/tween_motion.h"
#include "toolkit/ui_events.h"
#include "toolkit/ui_utilities.h"
#include "toolkit/utilities.h"

namespace shimmer {

// Each call passes its type as a template argument, so a misspelt or undeclared type stops the
// build instead of failing at run time. In a windowed run this has returned before the helper
// thread starts, and that thread makes the engine and loads the first scene; moving the call later
// would let loading run ahead of registration.
void RegisterAllComponents() {
    // Platform.
    RegisterComponent<AudioSource>();
    RegisterComponent<ObjectPool>();
    RegisterComponent<ParticleEmitter>();
    RegisterComponent<Paintable>();
    RegisterComponent<PaintBrush>();
    RegisterComponent<MeshFilter>();
    RegisterComponent<MeshRenderer>();
    RegisterComponent<ArtPart>();
    RegisterComponent<BoxCollider>();
    // A line names one concrete type, so the box, sphere and mesh colliders each have their own.
    RegisterComponent<SphereCollider>();
    RegisterComponent<MeshCollider>();
    RegisterComponent<Rigidbody>();
    RegisterComponent<Camera>();
    RegisterComponent<StageLook>();
    // Interface.
    RegisterComponent<UiRect>();
    // FpsCorner also adds this type directly from code, together with UiRect and UiLabel, so not
    // every use of them comes from a scene file.
    RegisterComponent<UiCanvas>();
    RegisterComponent<UiGroup>();
    RegisterComponent<UiImage>();
    RegisterComponent<UiLabel>();
    RegisterComponent<UiButton>();
    RegisterComponent<UiLayoutSize>();
    RegisterComponent<UiColumn>();
    RegisterComponent<UiTable>();
    RegisterComponent<UiScroller>();
    RegisterComponent<UiRecycledList>();
    RegisterComponent<UiRatingDialog>();
    // Animator and SceneFog have their headers under platform/anim and platform/render; the group
    // headings here do not follow the folders strictly.
    RegisterComponent<Animator>();
    RegisterComponent<SceneFog>();
    // Game flow.
    RegisterComponent<GameController>();
    // After a scene is loaded, HasLevelToPlay in run.cpp looks at LevelManager::Instance: a null
    // one passes, while one without a playable level ends the run with exit code 1.
    RegisterComponent<LevelManager>();
    RegisterComponent<SceneLoader>();
    RegisterComponent<LevelDetailScript>();
    RegisterComponent<PartFinisher>();
    RegisterComponent<EnvManager>();
    RegisterComponent<FogManager>();
    RegisterComponent<PathManager>();
    // Input.
    RegisterComponent<TouchManager>();
    RegisterComponent<MarkerManager>();
    RegisterComponent<SwipeInput>();
    // No included header is named after this type or the next, so search for the class name to
    // find them.
    RegisterComponent<GlueMovementController>();
    RegisterComponent<GlitterMovementController>();
    // Interface and meta.
    RegisterComponent<UIManager>();
    RegisterComponent<IncrementalSystem>();
    RegisterComponent<LevelSectionInfo>();
    RegisterComponent<BonusTile>();
    // The type name matters on the command line too: for --set Node:Coin.field=5, ApplySet cuts
    // out "Coin" and takes the first component on the node whose type name equals it exactly.
    RegisterComponent<Coin>();
    RegisterComponent<Multiplier>();
    RegisterComponent<BrushUpgrade>();
    RegisterComponent<AppRatingScript>();
    RegisterComponent<RandomName>();
    RegisterComponent<NameGenerator>();
    RegisterComponent<FakeLeaderboard>();
    RegisterComponent<DynamicScrollViewItem>();
    RegisterComponent<ScrollViewItem>();
    RegisterComponent<ScrollViewPerformanceHelper>();
    RegisterComponent<TableLayoutHelper>();
    RegisterComponent<GUIManager>();
    // Audio.
    RegisterComponent<SoundManager>();
    RegisterComponent<Vibrator>();
    // Toolkit.
    RegisterComponent<Utilities>();
    RegisterComponent<DespawnToPool>();
    RegisterComponent<ReturnToPool>();
    RegisterComponent<DestroyByTime>();
    RegisterComponent<AnimateTransformFunctions>();
    RegisterComponent<AnimateRectFunctions>();
    // Event lists.
    RegisterComponent<UIEventsMono>();
    RegisterComponent<ExecuteFunctionsOnEnable>();
    RegisterComponent<ExecuteFunctionsOnDisable>();
    RegisterComponent<FunctionsLoop>();
    // Toolkit: motion components.
    RegisterComponent<Rotation>();
    // The types from Rotation to ScaleAnim have no headers of their own names; the included
    // toolkit headers are named by theme instead.
    RegisterComponent<Rotator>();
    RegisterComponent<SetFixedRotation>();
    RegisterComponent<WorldRotationLock>();
    RegisterComponent<WorldPositionLock>();
    RegisterComponent<LookAt>();
    RegisterComponent<HarmonicMotion>();
    RegisterComponent<AnimateObj>();
    RegisterComponent<RotateObj>();
    RegisterComponent<ScaleAnim>();
    RegisterComponent<CameraShake>();
    RegisterComponent<FakeGravity>();
    RegisterComponent<DistanceChecker>();
    RegisterComponent<CircleGenerater>();
    RegisterComponent<PatternGenerator>();
    // Small scene helpers.
    RegisterComponent<MaterialWithString>();
    RegisterComponent<PaintSaveHelper>();
    // Registered whether or not --fps is given; that option only adds the FpsCorner system, which
    // is no component and so has no line here.
    RegisterComponent<FPSDisplay>();
    RegisterComponent<AnimParamManager>();
    RegisterComponent<SceneReferences>();
    RegisterComponent<UIUtilities>();
    RegisterComponent<TestCompression>();
}

}  // namespace shimmer
