// Physics: colliders on nodes, ray casts against layer masks, triggers and
// bodies, on a rigid-body library that stays inside physics.cpp.
//
// - A collider takes part while it is enabled on an active node of the live
//   scene (it joins the world in OnEnable and leaves in OnDisable). Templates
//   and inactive nodes never take part, but their bounds() can be read.
// - A collider is in its node's layer, read at the moment of each cast, so a
//   node moved to another layer (SceneNode::SetLayer) is filtered accordingly
//   by the very next cast.
// - Node transforms (position, rotation, scale) are copied into the world
//   before every physics step and every cast: only those of the colliders'
//   nodes that moved (or whose ancestors moved) since the last copy.
// - Each fixed step (FixedStep of PhysicsSystem, after FixedUpdate) the world
//   advances, dynamic bodies write their pose back to their nodes, and trigger
//   contacts that began in that step call OnTriggerEnter on the enabled
//   components of both nodes, each given the other collider.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/render/mesh.h"
#include "platform/core/object.h"
#include "platform/core/scene_node.h"

namespace shimmer {

class Rigidbody;

namespace detail {
struct PhysicsBody;
struct MeshShape;
class PhysicsWorld;
}  // namespace detail

enum class ForceMode {
    Force,           // newtons, over the next step (scaled by 1 / mass)
    Acceleration,    // units per second squared over the next step, whatever the mass
    Impulse,         // an instant change of momentum (scaled by 1 / mass)
    VelocityChange,  // an instant change of velocity, whatever the mass
};

template <>
struct EnumNames<ForceMode> {
    static constexpr std::pair<ForceMode, const char*> entries[] = {
        {ForceMode::Force, "Force"},
        {ForceMode::Acceleration, "Acceleration"},
        {ForceMode::Impulse, "Impulse"},
        {ForceMode::VelocityChange, "VelocityChange"},
    };
};

enum class ColliderShape { Box, Sphere, Mesh };

// The shape of a node for casts, triggers and bodies. Change a live collider's
// shape through the setters, which tell the world; plain field writes are for
// set-up before the collider is enabled.
class Collider : public Component {
public:
    // A trigger reports contacts (OnTriggerEnter) and never pushes bodies.
    bool isTrigger = false;
    // Offset of the shape from the node, in the node's local units (boxes and spheres).
    Vector3 center{0.0f};

    ~Collider() override;

    ColliderShape shape() const { return shape_; }
    // The world axis-aligned box of the shape where its node is now; works on
    // templates and inactive nodes too. Empty (zero size at the node) for a mesh
    // collider without a mesh.
    Bounds bounds() const;
    // The enabled Rigidbody on the same node, if any.
    Rigidbody* attachedRigidbody() const;
    // True while the collider is in the world.
    bool inWorld() const { return body_ != nullptr; }
    // True while the world keeps a body made ahead for it (Physics::Prepare), out of
    // every cast, trigger and contact until the collider is enabled.
    bool reserved() const { return parked_ != nullptr; }

    void SetIsTrigger(bool trigger);
    void SetCenter(const Vector3& c);

    void OnEnable() override;
    void OnDisable() override;

protected:
    explicit Collider(ColliderShape shape) : shape_(shape) {}
    // Rebuilds the collider's shape in the world after a change.
    void ShapeChanged();

    template <class V>
    static void ColliderFields(V& v) {
        v("isTrigger", &Collider::isTrigger);
        v("center", &Collider::center);
    }

private:
    friend class detail::PhysicsWorld;
    ColliderShape shape_;
    detail::PhysicsBody* body_ = nullptr;    // in the world
    detail::PhysicsBody* parked_ = nullptr;  // kept in the world, out of play, while disabled
};

// A box of `size` (local units, before the node's scale) around `center`.
class BoxCollider : public Collider {
public:
    static constexpr const char* kTypeName = "BoxCollider";
    Vector3 size{1.0f};

    BoxCollider() : Collider(ColliderShape::Box) {}
    void SetSize(const Vector3& s);

    template <class V>
    static void Fields(V& v) {
        ColliderFields(v);
        v("size", &BoxCollider::size);
    }
};

// A sphere of `radius` around `center`; the radius grows with the largest axis of the node's scale.
class SphereCollider : public Collider {
public:
    static constexpr const char* kTypeName = "SphereCollider";
    float radius = 0.5f;

    SphereCollider() : Collider(ColliderShape::Sphere) {}
    void SetRadius(float r);

    template <class V>
    static void Fields(V& v) {
        ColliderFields(v);
        v("radius", &SphereCollider::radius);
    }
};

// A triangle mesh (static shape with a bounding-volume tree). Its mesh is, in
// this order: one set with SetMesh, the mesh file `sharedMesh`, the node's
// MeshFilter, a MeshSource on the node (ArtPart). `center` is not used.
// Casts report the triangle index and the texture coordinate of the hit.
class MeshCollider : public Collider {
public:
    static constexpr const char* kTypeName = "MeshCollider";
    Asset<Mesh> sharedMesh;

    MeshCollider() : Collider(ColliderShape::Mesh) {}
    ~MeshCollider() override;

    // The mesh the collider uses (resolved as above); null when there is none.
    std::shared_ptr<const Mesh> mesh() const;
    // Uses `m` from now on (null: resolve again from the fields and the node).
    // A run-time choice: copies (Instantiate) and saved scenes do not keep it.
    void SetMesh(std::shared_ptr<const Mesh> m);
    // Resolves the mesh again (after the node's mesh was rebuilt) and updates the world.
    void RefreshMesh();
    // Builds the collision mesh (its bounding volume tree) where the file is built (see
    // FieldOps::prepare), on the loading thread for a scene loading in the background;
    // says nothing (a mesh that cannot be used is said when the collider joins the world).
    void PrepareFromFields();
    // Shares the collision mesh the original built (never changed once built).
    void CopyPrepared(const MeshCollider& from);
    // Whether the collision mesh is built (prepared, or made on joining a world).
    bool isPrepared() const { return meshShape_ != nullptr; }

    template <class V>
    static void Fields(V& v) {
        v("isTrigger", &MeshCollider::isTrigger);
        v("sharedMesh", &MeshCollider::sharedMesh);
    }

private:
    friend class detail::PhysicsWorld;
    std::shared_ptr<const Mesh> override_;
    // Built once per mesh and kept while disabled, so a pooled node re-enables cheaply.
    std::shared_ptr<detail::MeshShape> meshShape_;
};

// A body that moves its node. Kinematic bodies follow their node (the game
// moves it) and push dynamic bodies; dynamic bodies are moved by the world
// (gravity, contacts, added forces) and write their pose back to the node
// after every step. The body's shape is the first enabled collider on its node
// (none: a point mass that touches nothing). Other colliders on the node, and
// colliders on child nodes, follow their nodes but add no mass.
class Rigidbody : public Component {
public:
    static constexpr const char* kTypeName = "Rigidbody";

    float mass = 1.0f;
    // Fraction of the velocity lost per second (0..1), linear and angular.
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    bool freezeRotation = false;

    ~Rigidbody() override;

    // Adds a force for the next physics step (Force, Acceleration) or changes the
    // velocity now (Impulse, VelocityChange). Wakes a resting body. Ignored on a
    // kinematic body.
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    Vector3 velocity() const;
    void SetVelocity(const Vector3& v);
    Vector3 angularVelocity() const;  // radians per second, world axes
    void SetAngularVelocity(const Vector3& w);
    void SetIsKinematic(bool kinematic);
    void SetUseGravity(bool use);
    void SetMass(float m);
    bool IsSleeping() const;
    void WakeUp();

    void OnEnable() override;
    void OnDisable() override;

    template <class V>
    static void Fields(V& v) {
        v("mass", &Rigidbody::mass);
        v("drag", &Rigidbody::drag);
        v("angularDrag", &Rigidbody::angularDrag);
        v("useGravity", &Rigidbody::useGravity);
        v("isKinematic", &Rigidbody::isKinematic);
        v("freezeRotation", &Rigidbody::freezeRotation);
    }

private:
    friend class detail::PhysicsWorld;
    void SettingsChanged();
    // Forces wait here for the next step; velocity lives here while there is no body.
    Vector3 pendingForce_{0.0f};  // newtons
    Vector3 velocity_{0.0f};
    Vector3 angularVelocity_{0.0f};
    bool inWorld_ = false;                // between OnEnable and OnDisable in a world
    detail::PhysicsBody* body_ = nullptr;  // the body it drives, while in the world
};

// The result of a cast: a plain value. A cleared hit (the default) has no
// collider, zero point, normal, distance and texture coordinate, and triangle index -1.
struct RaycastHit {
    Vector3 point{0.0f};
    // The surface normal on the side the ray came from, unit length.
    Vector3 normal{0.0f};
    float distance = 0.0f;
    Ref<Collider> collider;
    // Triangle of a mesh collider's mesh (see mesh.h); -1 for other shapes.
    int triangleIndex = -1;
    // Interpolated from the mesh's uvs at the hit; zero for other shapes or a mesh without uvs.
    Vector2 textureCoord{0.0f};
    // Weights of the triangle's three corners at the hit; zero for other shapes.
    Vector3 barycentricCoordinate{0.0f};

    void Clear() { *this = RaycastHit(); }
    // The hit collider's node; null for a cleared hit (or once the collider is destroyed).
    SceneNode* node() const {
        Collider* c = collider.Get();
        return c ? &c->node() : nullptr;
    }
    Rigidbody* rigidbody() const {
        Collider* c = collider.Get();
        return c ? c->attachedRigidbody() : nullptr;
    }

    template <class V>
    static void Fields(V& v) {
        v("point", &RaycastHit::point);
        v("normal", &RaycastHit::normal);
        v("distance", &RaycastHit::distance);
        v("collider", &RaycastHit::collider);
        v("triangleIndex", &RaycastHit::triangleIndex);
        v("textureCoord", &RaycastHit::textureCoord);
        v("barycentricCoordinate", &RaycastHit::barycentricCoordinate);
    }
};

// Class-wide access to the current engine's physics.
class Physics {
public:
    // A cast without a length limit.
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // The nearest collider in `layerMask` along `ray` within `maxDistance`
    // (kInfinity for no limit). Fills `hit` and returns true; on a miss, clears
    // `hit` and returns false. A zero direction, a non-finite origin or a
    // distance that is not positive never hits.
    static bool Raycast(const Ray& ray, float maxDistance, LayerMask layerMask, RaycastHit& hit);
    // Copies the transforms of moved nodes into the world now (casts and steps do it themselves).
    static void SyncTransforms();
    // Builds ahead what a collider will need when it is enabled (a mesh
    // collider's mesh and triangle tree, and for a collider of the live scene
    // whose node has no Rigidbody its whole body), so that switching on a part
    // later in play builds none of it. Such a body stays in the world, out of
    // every cast, trigger and contact, while the collider is disabled, so
    // switching it off and on again builds nothing either; casts, triggers and
    // contacts see it exactly as they see a body made when the collider is enabled.
    static void Prepare(Collider& collider);
    static Vector3 gravity();
    static void SetGravity(const Vector3& g);
    // Whether casts hit trigger colliders (default true).
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);
};

// The engine system that owns the world.
class PhysicsSystem final : public EngineSystem {
public:
    PhysicsSystem();
    ~PhysicsSystem() override;

    void FixedStep(float dt) override;
    // Gives the world's working arrays room for every collider of the scene, active or not.
    void SceneInstalled(Scene& scene) override;

    bool Raycast(const Ray& ray, float maxDistance, LayerMask layerMask, RaycastHit& hit);
    void SyncTransforms();

    // Colliders in the world now.
    int colliderCount() const;
    // How many body poses were copied from their nodes into the world (for tests of the skip).
    uint64_t transformSyncCount() const;

    detail::PhysicsWorld& world() { return *world_; }

private:
    std::unique_ptr<detail::PhysicsWorld> world_;
};

}  // namespace shimmer
