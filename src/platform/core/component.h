// Components: the behaviour attached to scene nodes, and the moments at which
// the engine calls them.
//
// A component class derives from Component, declares its registered name as
// `static constexpr const char* kTypeName`, optionally
// `static constexpr bool kRunInEditMode = true`, overrides the moments it needs
// (as public members), and lists its fields and methods once in
// `template <class V> static void Fields(V& v)` (see fields.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/object.h"

namespace shimmer {

class Collider;
class Component;
class SceneNode;
class Routine;
struct FieldOps;

// What the engine knows about a component class.
struct ComponentType {
    const char* name = "";
    Component* (*create)() = nullptr;
    bool runInEditMode = false;
    bool hasUpdate = false;
    bool hasFixedUpdate = false;
    bool hasLateUpdate = false;
    // Loading, saving, copying and method tables; installed when the type is registered.
    mutable const FieldOps* ops = nullptr;
};

template <class T>
const ComponentType& TypeOf();

// A started routine; empty when the routine could not start or has ended.
struct RoutineHandle {
    uint32_t slot = UINT32_MAX;
    uint32_t generation = 0;
    explicit operator bool() const { return slot != UINT32_MAX; }
    friend bool operator==(const RoutineHandle&, const RoutineHandle&) = default;
};

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    // The moments. Order within one frame is described in engine.h.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Called by an edit run on every component of the scene, active or not, once its
    // frames have run and before the scene is written: fields kept for the designer
    // (display names) are brought up to date here. Never called in play.
    virtual void OnValidate() {}

    SceneNode& node() const { return *node_; }
    const ComponentType& type() const { return *type_; }

    bool enabled() const { return enabled_; }
    // Enabling or disabling calls OnEnable / OnDisable when the node is active.
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const;

    // Timed routines. The first step runs inside the start call. A routine stops
    // when it ends, when it is stopped, when this component's node is
    // deactivated, and when this component is destroyed.
    RoutineHandle StartRoutine(Routine routine, std::string_view name = {});
    // Starts a registered method that returns a Routine, under its own name.
    RoutineHandle StartRoutine(std::string_view methodName);
    void StopRoutine(RoutineHandle handle);
    // Stops every routine of this component started under that name.
    void StopRoutine(std::string_view name);
    void StopAllRoutines();
    bool IsRoutineRunning(RoutineHandle handle) const;

    // Calls a registered method by name once, after `delay` seconds of game time.
    void Invoke(std::string_view methodName, float delay);
    // Cancels pending Invokes of that method (all of this component's with an empty name).
    void CancelInvoke(std::string_view methodName = {});

private:
    friend class SceneNode;
    friend class Engine;
    friend class Scheduler;
    friend class SceneBuilder;

    SceneNode* node_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;          // OnEnable called and OnDisable not yet
    bool startQueued_ = false;
    int32_t updateIndex_ = -1;   // slots in the engine's moment lists
    int32_t fixedIndex_ = -1;
    int32_t lateIndex_ = -1;
    // The first of this component's routines in the scheduler's records, which
    // chain the rest (a list that costs no allocation).
    uint32_t firstRoutine_ = UINT32_MAX;
};

namespace detail {
template <class T>
constexpr bool OverridesUpdate = !std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>;
template <class T>
constexpr bool OverridesFixedUpdate =
    !std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>;
template <class T>
constexpr bool OverridesLateUpdate =
    !std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>;
template <class T>
constexpr bool RunInEditMode() {
    if constexpr (requires { T::kRunInEditMode; }) return T::kRunInEditMode;
    else return false;
}
}  // namespace detail

template <class T>
const ComponentType& TypeOf() {
    static_assert(std::is_base_of_v<Component, T>, "TypeOf<T> needs a Component");
    static const ComponentType type{
        T::kTypeName,
        []() -> Component* { return new T(); },
        detail::RunInEditMode<T>(),
        detail::OverridesUpdate<T>,
        detail::OverridesFixedUpdate<T>,
        detail::OverridesLateUpdate<T>,
    };
    return type;
}

}  // namespace shimmer
