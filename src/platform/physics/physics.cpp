// Physics on the rigid-body library. Sections: the world and its bodies;
// placing bodies (shapes, objects, which collider carries a Rigidbody);
// transform sync; steps and triggers; casts; components; facades.
#include "platform/physics/physics.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/core/game_call.h"
#include "platform/services/log.h"

namespace shimmer {

namespace {

btVector3 Bt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
Vector3 Glm(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
btQuaternion Bt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Quaternion Glm(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }

// A zero scale would divide by zero inside the library; keep the sign, bound the size.
Vector3 SafeScale(Vector3 s) {
    constexpr float kMin = 1e-6f;
    for (int i = 0; i < 3; ++i)
        if (!(std::abs(s[i]) >= kMin)) s[i] = s[i] < 0 ? -kMin : kMin;
    return s;
}

float MaxAbs(const Vector3& v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }

// Pairs for contact response: only where a dynamic body meets something solid.
// Triggers find their contacts by their own query, so they never pair here.
struct ResponsePairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        if (!a->hasContactResponse() || !b->hasContactResponse()) return false;
        return !a->isStaticOrKinematicObject() || !b->isStaticOrKinematicObject();
    }
};

}  // namespace

// ---- the world and its bodies ----

namespace detail {

// A mesh's triangles as the library's bounding-volume tree; shared by every
// collider of that mesh, whatever their scale.
struct MeshShape {
    std::shared_ptr<const Mesh> mesh;
    btTriangleIndexVertexArray array;
    std::unique_ptr<btBvhTriangleMeshShape> bvh;
};

// The collision mesh of `mesh`, with its bounding volume tree; null, with `error`
// set, when the mesh cannot be used. Touches no world, so any thread may build one.
std::shared_ptr<MeshShape> BuildMeshShape(const std::shared_ptr<const Mesh>& mesh, std::string& error) {
    if (mesh->triangleCount() == 0) error = "it has no triangles";
    else mesh->Validate(error);
    if (!error.empty()) return nullptr;
    auto shape = std::make_shared<MeshShape>();
    shape->mesh = mesh;
    btIndexedMesh part;
    part.m_numTriangles = mesh->triangleCount();
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
    part.m_triangleIndexStride = 3 * sizeof(uint32_t);
    part.m_numVertices = mesh->vertexCount();
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->positions.data());
    part.m_vertexStride = sizeof(Vector3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    shape->array.addIndexedMesh(part, PHY_INTEGER);
    shape->bvh = std::make_unique<btBvhTriangleMeshShape>(&shape->array, /*useQuantizedAabbCompression=*/true);
    return shape;
}

// One object in the world: a collider's shape, possibly carrying its node's
// Rigidbody, or a Rigidbody alone (a point mass) when its node has no collider.
struct PhysicsBody {
    PhysicsWorld* world = nullptr;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    SceneNode* node = nullptr;
    std::shared_ptr<MeshShape> mesh;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // null while the shape cannot be built
    uint32_t id = 0;
    size_t index = 0;
    int layer = 0;
    bool trigger = false;
    bool dynamic = false;
    bool poseKnown = false;
    // Made ahead (Physics::Prepare): while its collider is disabled the body
    // stays in the world, parked, in no group and matching none, so nothing
    // is freed or built when the collider goes off and on.
    bool kept = false;
    bool parked = false;
    Matrix4 pose{1.0f};       // the node's world matrix when last copied
    uint64_t poseVersion = 0;  // and its world version then (SceneNode::worldVersion)
    Vector3 scale{1.0f};      // the node's (safe) scale built into the shape
    Vector3 offset{0.0f};     // the collider's centre, local units
    Vector3 size{0.0f};       // a box's size or a sphere's radius (x) built into the shape, before the scale

    btRigidBody* rigid() const { return btRigidBody::upcast(object.get()); }
};

// Bullet's dispatcher and solver, whose working arrays (protected members) can be
// given room ahead of play: they otherwise grow the first time a step needs more.
class RoomyDispatcher : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    void Reserve(int manifolds) { m_manifoldsPtr.reserve(manifolds); }
};

class RoomySolver : public btSequentialImpulseConstraintSolver {
public:
    void Reserve(int bodies, int contacts) {
        m_tmpSolverBodyPool.reserve(bodies + 1);
        m_tmpSolverContactConstraintPool.reserve(contacts);
        m_tmpSolverContactFrictionConstraintPool.reserve(contacts);
        m_orderTmpConstraintPool.reserve(contacts);
        m_orderFrictionConstraintPool.reserve(contacts);
    }
};

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();

    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c, bool refreshNode);
    void ColliderChanged(Collider& c);
    void AddRigidbody(Rigidbody& rb);
    void RemoveRigidbody(Rigidbody& rb, bool refreshNode);
    void RigidbodyChanged(Rigidbody& rb);

    void Sync();
    void Prepare(Collider& c);
    // A parked body's collider is gone: the body goes too.
    void DropParked(Collider& c);
    void Step(float dt);
    bool Raycast(const Ray& ray, float maxDistance, LayerMask mask, RaycastHit& hit);
    // Room in Bullet's working arrays for a scene of this many colliders.
    void Reserve(int colliders);

    int colliderCount() const { return colliders_; }
    uint64_t syncCount() const { return syncCount_; }
    Vector3 gravity() const { return Glm(world_.getGravity()); }
    void SetGravity(const Vector3& g) { world_.setGravity(Bt(g)); }
    bool hitTriggers = true;

private:
    PhysicsBody* NewBody(SceneNode& node);
    void DeleteBody(PhysicsBody* b);
    void Place(PhysicsBody& b, Rigidbody* rb);
    void Unplace(PhysicsBody& b);
    bool BuildShape(PhysicsBody& b);
    // Whether the shape built into a parked body is still the one its collider asks for.
    bool SameShape(const PhysicsBody& b) const;
    // Takes a kept body out of play (its collider was disabled) and back in (enabled).
    void Park(PhysicsBody& b);
    bool Unpark(PhysicsBody& b);
    // Pairs a body's broadphase entry with every entry its box overlaps, as adding it does.
    void FindPairs(PhysicsBody& b);
    btTransform TransformOf(const PhysicsBody& b) const;
    void RefreshNode(SceneNode& node);
    std::shared_ptr<MeshShape> MeshShapeFor(MeshCollider& c);
    // Copies one body's node into the world if it moved; true when it did.
    bool SyncBody(PhysicsBody& b);
    void UpdateReach();
    void WriteBack();
    void FindTriggerContacts();

    btDefaultCollisionConfiguration config_;
    RoomyDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    RoomySolver solver_;
    btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
    ResponsePairFilter pairFilter_;

    std::vector<std::unique_ptr<PhysicsBody>> bodies_;
    std::unordered_map<const Mesh*, std::weak_ptr<MeshShape>> meshCache_;
    uint32_t nextId_ = 1;
    int colliders_ = 0;
    uint64_t syncCount_ = 0;
    bool dirty_ = true;
    // The active scene and its watched stamp at the last walk over the bodies.
    const Scene* syncedScene_ = nullptr;
    uint64_t syncedStamp_ = 0;
    // Box of everything in the world, so that a cast of unlimited length gets a finite end.
    bool haveReach_ = false;
    Vector3 reachCenter_{0.0f};
    float reachRadius_ = 0;

    // Trigger contacts of the last step, as sorted pair keys (lower id << 32 | higher id).
    struct Contact {
        uint64_t key;
        Ref<Collider> a, b;
    };
    std::vector<uint64_t> touching_;
    std::vector<Contact> contacts_;
    std::vector<PhysicsBody*> found_;
    std::vector<Contact> entered_;
};

PhysicsWorld::PhysicsWorld() {
    world_.setGravity(btVector3(0, -9.81f, 0));
    world_.getPairCache()->setOverlapFilterCallback(&pairFilter_);
    // The broadphase's walking stacks (pairs of its two trees, ray casts), which grow by
    // doubling when a walk goes deeper than they have room for.
    constexpr int kStackRoom = 1024;
    for (btDbvt& set : broadphase_.m_sets) set.m_stkStack.reserve(kStackRoom);
    for (int i = 0; i < broadphase_.m_rayTestStacks.size(); ++i) broadphase_.m_rayTestStacks[i].reserve(kStackRoom);
    Reserve(0);
}

void PhysicsWorld::Reserve(int colliders) {
    const int bodies = std::max(colliders, 0) + 64;
    dispatcher_.Reserve(2 * bodies);
    solver_.Reserve(bodies, 4 * bodies);
}

PhysicsWorld::~PhysicsWorld() {
    for (auto& b : bodies_) {
        if (b->object) world_.removeCollisionObject(b->object.get());
        if (b->collider) b->collider->body_ = b->collider->parked_ = nullptr;
        if (b->rigidbody) {
            b->rigidbody->body_ = nullptr;
            b->rigidbody->inWorld_ = false;
        }
    }
    bodies_.clear();
}

PhysicsBody* PhysicsWorld::NewBody(SceneNode& node) {
    auto b = std::make_unique<PhysicsBody>();
    b->world = this;
    b->node = &node;
    b->id = nextId_++;
    b->index = bodies_.size();
    bodies_.push_back(std::move(b));
    return bodies_.back().get();
}

void PhysicsWorld::DeleteBody(PhysicsBody* b) {
    Unplace(*b);
    const size_t i = b->index;
    if (i + 1 != bodies_.size()) {
        std::swap(bodies_[i], bodies_.back());
        bodies_[i]->index = i;
    }
    bodies_.pop_back();
    dirty_ = true;
}

void PhysicsWorld::AddCollider(Collider& c) {
    if (c.body_) return;
    if (PhysicsBody* b = c.parked_) {
        c.parked_ = nullptr;
        if (Unpark(*b)) {
            c.body_ = b;
            ++colliders_;
            RefreshNode(c.node());
            return;
        }
        DeleteBody(b);  // its mesh is gone: logged, and the collider stays out as below
    }
    std::shared_ptr<MeshShape> mesh;
    if (auto* mc = dynamic_cast<MeshCollider*>(&c)) {
        mesh = MeshShapeFor(*mc);
        if (!mesh) return;  // logged; the collider stays out of the world
    }
    PhysicsBody* b = NewBody(c.node());
    b->collider = &c;
    b->mesh = std::move(mesh);
    c.body_ = b;
    ++colliders_;
    RefreshNode(c.node());
    if (!b->object) Place(*b, nullptr);
}

void PhysicsWorld::RemoveCollider(Collider& c, bool refreshNode) {
    PhysicsBody* b = c.body_;
    if (!b) return;
    if (b->rigidbody && b->rigidbody->body_ == b) b->rigidbody->body_ = nullptr;
    c.body_ = nullptr;
    --colliders_;
    SceneNode& node = *b->node;
    // Disabled (not destroyed): a kept body that carries no Rigidbody waits, parked.
    if (refreshNode && b->kept && !b->rigidbody && b->object) {
        Park(*b);
        c.parked_ = b;
    } else {
        DeleteBody(b);
    }
    if (refreshNode) RefreshNode(node);
}

void PhysicsWorld::Prepare(Collider& c) {
    if (c.body_) {
        c.body_->kept = true;
        return;
    }
    if (c.parked_) return;
    std::shared_ptr<MeshShape> mesh;
    if (c.shape() == ColliderShape::Mesh) {
        mesh = MeshShapeFor(static_cast<MeshCollider&>(c));
        if (!mesh) return;
    }
    // Only bodies of the live scene's colliders are made ahead, and only where no
    // Rigidbody may ask for a body of another kind.
    Engine* engine = Engine::CurrentOrNull();
    SceneNode& node = c.node();
    if (!engine || node.scene() != &engine->activeScene() || node.GetComponent<Rigidbody>()) return;
    PhysicsBody* b = NewBody(node);
    b->collider = &c;
    b->mesh = std::move(mesh);
    b->kept = b->parked = true;
    Place(*b, nullptr);
    if (!b->object) {
        DeleteBody(b);
        return;
    }
    c.parked_ = b;
    // Room for the triggers' contacts of every body there is now.
    const size_t room = bodies_.capacity();
    found_.reserve(room);
    contacts_.reserve(room);
    entered_.reserve(room);
    touching_.reserve(room);
}

void PhysicsWorld::DropParked(Collider& c) {
    PhysicsBody* b = c.parked_;
    if (!b) return;
    c.parked_ = nullptr;
    DeleteBody(b);
}

void PhysicsWorld::Park(PhysicsBody& b) {
    b.parked = true;
    btBroadphaseProxy* proxy = b.object->getBroadphaseHandle();
    proxy->m_collisionFilterGroup = 0;
    proxy->m_collisionFilterMask = 0;
    broadphase_.getOverlappingPairCache()->removeOverlappingPairsContainingProxy(proxy, &dispatcher_);
    dirty_ = true;
}

bool PhysicsWorld::Unpark(PhysicsBody& b) {
    Collider& c = *b.collider;
    b.parked = false;
    b.id = nextId_++;  // a new arrival for the triggers, as a body made now would be
    dirty_ = true;
    if (c.shape() == ColliderShape::Mesh) {
        std::shared_ptr<MeshShape> mesh = MeshShapeFor(static_cast<MeshCollider&>(c));
        if (!mesh) return false;
        if (mesh != b.mesh) {
            b.mesh = std::move(mesh);
            Place(b, nullptr);
            return true;
        }
    }
    // Fields written while it was parked: built again.
    if (!b.object || b.trigger != c.isTrigger || !SameShape(b)) {
        Place(b, nullptr);
        return true;
    }
    b.layer = b.node->layer();
    btCollisionObject* object = b.object.get();
    btBroadphaseProxy* proxy = object->getBroadphaseHandle();
    proxy->m_collisionFilterGroup = static_cast<int>(1u << b.layer);
    proxy->m_collisionFilterMask = btBroadphaseProxy::AllFilter;
    // Where its node is now; a new scale builds it again.
    b.poseKnown = false;
    SyncBody(b);
    if (b.object.get() == object) FindPairs(b);
    return true;
}

namespace {
// Each broadphase entry whose box a body's box overlaps, offered to the pair cache
// (whose filter decides), as the broadphase does for an entry it adds.
struct OverlapPairs : btDbvt::ICollide {
    btBroadphaseProxy* self = nullptr;
    btOverlappingPairCache* cache = nullptr;
    void Process(const btDbvtNode* leaf) override {
        auto* other = static_cast<btBroadphaseProxy*>(leaf->data);
        if (other != self) cache->addOverlappingPair(self, other);
    }
};
}  // namespace

void PhysicsWorld::FindPairs(PhysicsBody& b) {
    OverlapPairs pairs;
    pairs.self = b.object->getBroadphaseHandle();
    pairs.cache = broadphase_.getOverlappingPairCache();
    const btDbvtVolume box = btDbvtVolume::FromMM(pairs.self->m_aabbMin, pairs.self->m_aabbMax);
    for (btDbvt& set : broadphase_.m_sets) set.collideTV(set.m_root, box, pairs);
}

bool PhysicsWorld::SameShape(const PhysicsBody& b) const {
    switch (b.collider->shape()) {
        case ColliderShape::Box: {
            const auto& box = static_cast<const BoxCollider&>(*b.collider);
            return box.size == b.size && box.center == b.offset;
        }
        case ColliderShape::Sphere: {
            const auto& sphere = static_cast<const SphereCollider&>(*b.collider);
            return sphere.radius == b.size.x && sphere.center == b.offset;
        }
        case ColliderShape::Mesh: return true;
    }
    return false;
}

void PhysicsWorld::ColliderChanged(Collider& c) {
    if (auto* mc = dynamic_cast<MeshCollider*>(&c)) {
        if (!c.body_) {
            if (c.isActiveAndEnabled()) AddCollider(c);  // a mesh may have appeared
            return;
        }
        auto mesh = MeshShapeFor(*mc);
        if (!mesh) {
            RemoveCollider(c, true);
            return;
        }
        c.body_->mesh = std::move(mesh);
    }
    if (c.body_) Place(*c.body_, c.body_->rigidbody);
}

void PhysicsWorld::AddRigidbody(Rigidbody& rb) {
    if (rb.inWorld_) return;
    rb.inWorld_ = true;
    RefreshNode(rb.node());
}

void PhysicsWorld::RemoveRigidbody(Rigidbody& rb, bool refreshNode) {
    if (!rb.inWorld_) return;
    rb.inWorld_ = false;
    rb.body_ = nullptr;
    if (refreshNode) {
        RefreshNode(rb.node());
        return;
    }
    // Being destroyed without OnDisable: take its body out, touching nothing else on the node.
    for (size_t i = bodies_.size(); i-- > 0;) {
        PhysicsBody* b = bodies_[i].get();
        if (b->rigidbody != &rb) continue;
        Unplace(*b);
        b->rigidbody = nullptr;
        if (!b->collider) DeleteBody(b);
    }
}

void PhysicsWorld::RigidbodyChanged(Rigidbody& rb) {
    if (rb.body_) Place(*rb.body_, &rb);
}

// ---- placing bodies ----

// Decides which body carries the node's Rigidbody: its first collider in the
// world, else a point mass of its own; every other body on the node is static.
void PhysicsWorld::RefreshNode(SceneNode& node) {
    Rigidbody* rb = nullptr;
    for (size_t i = 0; i < node.ComponentCount() && !rb; ++i)
        if (auto* r = dynamic_cast<Rigidbody*>(node.GetComponentAt(i)); r && r->inWorld_) rb = r;
    PhysicsBody* driver = nullptr;
    if (rb)
        for (size_t i = 0; i < node.ComponentCount() && !driver; ++i)
            if (auto* c = dynamic_cast<Collider*>(node.GetComponentAt(i)); c && c->body_) driver = c->body_;
    for (size_t i = 0; i < node.ComponentCount(); ++i) {
        auto* c = dynamic_cast<Collider*>(node.GetComponentAt(i));
        if (!c || !c->body_) continue;
        Rigidbody* wanted = c->body_ == driver ? rb : nullptr;
        if (!c->body_->object || c->body_->rigidbody != wanted) Place(*c->body_, wanted);
    }
    // Point masses of this node: keep the one rb needs, drop the rest.
    PhysicsBody* pointMass = nullptr;
    for (size_t i = bodies_.size(); i-- > 0;) {
        PhysicsBody* b = bodies_[i].get();
        if (b->collider || b->node != &node) continue;
        if (rb && !driver && b->rigidbody == rb && !pointMass) pointMass = b;
        else DeleteBody(b);
    }
    if (rb && !driver && !pointMass) {
        pointMass = NewBody(node);
        Place(*pointMass, rb);
    }
    if (rb) rb->body_ = driver ? driver : pointMass;
}

void PhysicsWorld::Unplace(PhysicsBody& b) {
    if (!b.object) return;
    if (btRigidBody* body = b.rigid(); body && b.rigidbody && b.dynamic) {
        b.rigidbody->velocity_ = Glm(body->getLinearVelocity());
        b.rigidbody->angularVelocity_ = Glm(body->getAngularVelocity());
    }
    world_.removeCollisionObject(b.object.get());
    b.object.reset();
    b.shape.reset();
    dirty_ = true;
}

bool PhysicsWorld::BuildShape(PhysicsBody& b) {
    b.offset = Vector3(0.0f);
    if (!b.collider) {
        b.shape = std::make_unique<btSphereShape>(0.01f);
        return true;
    }
    const Vector3 s = b.scale;
    switch (b.collider->shape()) {
        case ColliderShape::Box: {
            const auto& box = static_cast<const BoxCollider&>(*b.collider);
            b.offset = box.center;
            b.size = box.size;
            // Built at its scaled size: the library keeps a safe margin for thin boxes itself.
            b.shape = std::make_unique<btBoxShape>(Bt(glm::abs(box.size * s) * 0.5f));
            return true;
        }
        case ColliderShape::Sphere: {
            const auto& sphere = static_cast<const SphereCollider&>(*b.collider);
            b.offset = sphere.center;
            b.size = Vector3(sphere.radius, 0.0f, 0.0f);
            b.shape = std::make_unique<btSphereShape>(std::abs(sphere.radius) * MaxAbs(s));
            return true;
        }
        case ColliderShape::Mesh:
            if (!b.mesh) return false;
            b.shape = std::make_unique<btScaledBvhTriangleMeshShape>(b.mesh->bvh.get(), Bt(s));
            return true;
    }
    return false;
}

btTransform PhysicsWorld::TransformOf(const PhysicsBody& b) const {
    const Quaternion rot = b.node->rotation();
    const Vector3 origin = b.node->position() + rot * (b.offset * b.scale);
    return btTransform(Bt(rot), Bt(origin));
}

void PhysicsWorld::Place(PhysicsBody& b, Rigidbody* rb) {
    Unplace(b);
    b.node->WatchMoves();
    b.rigidbody = rb;
    b.scale = SafeScale(b.node->lossyScale());
    b.pose = b.node->localToWorldMatrix();
    b.poseVersion = b.node->worldVersion();
    b.poseKnown = true;
    b.layer = b.node->layer();
    b.trigger = b.collider && b.collider->isTrigger;
    b.dynamic = rb && !rb->isKinematic;
    if (!BuildShape(b)) return;
    const btTransform t = TransformOf(b);
    // A parked body is in no group and matches none: no pair, cast or trigger query finds it.
    const bool inPlay = b.collider && !b.parked;
    const int group = inPlay ? static_cast<int>(1u << b.layer) : 0;
    const int mask = inPlay ? btBroadphaseProxy::AllFilter : 0;

    if (rb) {
        float mass = 0;
        btVector3 inertia(0, 0, 0);
        if (b.dynamic) {
            mass = rb->mass;
            if (!(mass > 0) || !std::isfinite(mass)) {
                Log::Error("Rigidbody on \"" + b.node->PathName() + "\": mass " + std::to_string(rb->mass) +
                           " must be above 0 (field mass); using 1");
                mass = 1;
            }
            if (b.collider && b.collider->shape() == ColliderShape::Mesh) {
                // A mesh has no inertia of its own in the library: use its box.
                btVector3 lo, hi;
                b.shape->getAabb(btTransform::getIdentity(), lo, hi);
                btBoxShape((hi - lo) * 0.5f).calculateLocalInertia(mass, inertia);
            } else {
                b.shape->calculateLocalInertia(mass, inertia);
            }
        }
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.shape.get(), inertia);
        info.m_startWorldTransform = t;
        info.m_linearDamping = std::clamp(rb->drag, 0.0f, 1.0f);
        info.m_angularDamping = std::clamp(rb->angularDrag, 0.0f, 1.0f);
        auto body = std::make_unique<btRigidBody>(info);
        int flags = body->getCollisionFlags();
        if (b.dynamic) {
            if (!rb->useGravity) body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setLinearVelocity(Bt(rb->velocity_));
            body->setAngularVelocity(Bt(rb->angularVelocity_));
            if (rb->freezeRotation) body->setAngularFactor(0);
        } else {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            body->setActivationState(DISABLE_DEACTIVATION);
        }
        if (b.trigger || !b.collider) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        body->setCollisionFlags(flags);
        body->setUserPointer(&b);
        btRigidBody* raw = body.get();
        b.object = std::move(body);
        world_.addRigidBody(raw, group, mask);
        if (b.dynamic && !rb->useGravity) raw->setGravity(btVector3(0, 0, 0));
    } else {
        auto obj = std::make_unique<btCollisionObject>();
        obj->setCollisionShape(b.shape.get());
        obj->setWorldTransform(t);
        if (b.trigger) obj->setCollisionFlags(obj->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        obj->setUserPointer(&b);
        btCollisionObject* raw = obj.get();
        b.object = std::move(obj);
        world_.addCollisionObject(raw, group, mask);
    }
    dirty_ = true;
}

std::shared_ptr<MeshShape> PhysicsWorld::MeshShapeFor(MeshCollider& c) {
    std::shared_ptr<const Mesh> mesh = c.mesh();
    // Named only when there is something to say.
    auto who = [&c] { return "MeshCollider on \"" + c.node().PathName() + "\""; };
    if (!mesh) {
        // A mesh source that failed (an ArtPart with bad data) has said why already.
        bool sourceFailed = false;
        for (size_t i = 0; i < c.node().ComponentCount() && !sourceFailed; ++i)
            sourceFailed = dynamic_cast<MeshSource*>(c.node().GetComponentAt(i)) != nullptr;
        if (!sourceFailed)
            Log::Error(who() + ": no mesh (set sharedMesh, or give the node a MeshFilter or an ArtPart); it takes no part in physics");
        c.meshShape_.reset();
        return nullptr;
    }
    if (c.meshShape_ && c.meshShape_->mesh == mesh) return c.meshShape_;
    if (auto it = meshCache_.find(mesh.get()); it != meshCache_.end())
        if (auto shared = it->second.lock()) return c.meshShape_ = shared;
    std::string error;
    auto shape = BuildMeshShape(mesh, error);
    if (!shape) {
        Log::Error(who() + ": mesh \"" + mesh->name + "\" cannot be used: " + error + "; it takes no part in physics");
        c.meshShape_.reset();
        return nullptr;
    }
    std::erase_if(meshCache_, [](const auto& kv) { return kv.second.expired(); });
    meshCache_[mesh.get()] = shape;
    return c.meshShape_ = shape;
}

// ---- transform sync ----

void PhysicsWorld::Sync() {
    // Every body's node is watched (Place), so an unchanged stamp of the active
    // scene means that none of them moved or changed layer since the last walk,
    // whatever else moved. Bodies live only in the active scene.
    Engine* engine = Engine::CurrentOrNull();
    const Scene* scene = engine ? &engine->activeScene() : nullptr;
    const uint64_t stamp = scene ? scene->watchedStamp() : 0;
    if (!dirty_ && scene && scene == syncedScene_ && stamp == syncedStamp_) return;
    // Place() may rebuild a body during the walk, but never adds or removes one.
    bool moved = false;
    for (size_t i = 0; i < bodies_.size(); ++i) moved |= SyncBody(*bodies_[i]);
    syncedScene_ = scene;
    syncedStamp_ = stamp;
    if (!moved && !dirty_) return;
    UpdateReach();
    dirty_ = false;
}

bool PhysicsWorld::SyncBody(PhysicsBody& b) {
    if (!b.object || b.parked) return false;
    if (const int layer = b.node->layer(); layer != b.layer && b.collider) {
        b.layer = layer;
        b.object->getBroadphaseHandle()->m_collisionFilterGroup = static_cast<int>(1u << layer);
    }
    // Only a node whose world matrix was made again since the last copy can have moved.
    const uint64_t version = b.node->worldVersion();
    if (b.poseKnown && version == b.poseVersion) return false;
    b.poseVersion = version;
    const Matrix4& m = b.node->localToWorldMatrix();
    if (b.poseKnown && m == b.pose) return false;
    ++syncCount_;
    b.pose = m;
    const Vector3 scale = SafeScale(b.node->lossyScale());
    if (scale != b.scale) {
        if (b.collider && b.collider->shape() == ColliderShape::Mesh && !b.dynamic) {
            b.scale = scale;
            b.shape->setLocalScaling(Bt(scale));
        } else {
            Place(b, b.rigidbody);  // a new size, and for a body a new inertia
            return true;
        }
    }
    const btTransform t = TransformOf(b);
    if (b.dynamic) {
        // The game moved a dynamic body's node: the body jumps there and keeps its velocity.
        btRigidBody* body = b.rigid();
        body->setWorldTransform(t);
        body->setInterpolationWorldTransform(t);
        body->activate(true);
    } else {
        // Kinematic bodies get their velocity from this move at the next step.
        b.object->setWorldTransform(t);
    }
    world_.updateSingleAabb(b.object.get());
    return true;
}

void PhysicsWorld::UpdateReach() {
    haveReach_ = false;
    btVector3 lo, hi;
    for (const auto& b : bodies_) {
        if (!b->object || !b->collider || b->parked) continue;
        const btBroadphaseProxy* p = b->object->getBroadphaseHandle();
        if (!haveReach_) {
            lo = p->m_aabbMin;
            hi = p->m_aabbMax;
            haveReach_ = true;
        } else {
            lo.setMin(p->m_aabbMin);
            hi.setMax(p->m_aabbMax);
        }
    }
    if (!haveReach_) return;
    reachCenter_ = Glm((lo + hi) * 0.5f);
    reachRadius_ = (hi - lo).length() * 0.5f;
}

// ---- steps and triggers ----

void PhysicsWorld::Step(float dt) {
    Sync();
    for (const auto& b : bodies_) {
        if (!b->dynamic || !b->rigidbody || !b->object) continue;
        Rigidbody& rb = *b->rigidbody;
        if (rb.pendingForce_ != Vector3(0.0f)) {
            btRigidBody* body = b->rigid();
            body->applyCentralForce(Bt(rb.pendingForce_));
            body->activate(true);
            rb.pendingForce_ = Vector3(0.0f);
        }
    }
    // One step of exactly dt: the engine already runs a fixed-step loop.
    world_.stepSimulation(dt, 0);
    WriteBack();
    Sync();
    FindTriggerContacts();

    // Callbacks may create, move or destroy anything: act on references only.
    for (const Contact& c : entered_) {
        for (int side = 0; side < 2; ++side) {
            Collider* self = (side == 0 ? c.a : c.b).Get();
            Collider* other = (side == 0 ? c.b : c.a).Get();
            if (!self || !other) break;
            Ref<SceneNode> node(&self->node());
            for (size_t i = 0; node && i < node->ComponentCount(); ++i) {
                Ref<Component> comp(node->GetComponentAt(i));
                if (!comp->isActiveAndEnabled()) continue;
                Collider* o = (side == 0 ? c.b : c.a).Get();
                if (!o) break;
                GuardedCall(comp.Get(), "OnTriggerEnter", [&] { comp->OnTriggerEnter(*o); });
            }
        }
    }
    entered_.clear();
}

void PhysicsWorld::WriteBack() {
    for (const auto& bp : bodies_) {
        PhysicsBody& b = *bp;
        if (!b.dynamic || !b.object) continue;
        btRigidBody* body = b.rigid();
        if (!body->isActive()) continue;
        const btTransform& t = body->getWorldTransform();
        const Quaternion rot = Glm(t.getRotation());
        const Vector3 pos = Glm(t.getOrigin()) - rot * (b.offset * b.scale);
        if (!b.rigidbody->freezeRotation) b.node->SetRotation(rot);
        b.node->SetPosition(pos);
        b.pose = b.node->localToWorldMatrix();
        b.poseVersion = b.node->worldVersion();
    }
}

namespace {
// Every collider that truly overlaps one trigger (the contact depth is below zero).
struct TriggerQuery : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self = nullptr;
    std::vector<PhysicsBody*>* out = nullptr;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        if (!(cp.getDistance() < 0)) return 0;
        const btCollisionObject* other = w0->getCollisionObject() == self ? w1->getCollisionObject() : w0->getCollisionObject();
        auto* b = static_cast<PhysicsBody*>(other->getUserPointer());
        // One entry for each collider found, however many points it touches at.
        if (b && b->collider && !b->parked && std::find(out->begin(), out->end(), b) == out->end()) out->push_back(b);
        return 0;
    }
};
}  // namespace

void PhysicsWorld::FindTriggerContacts() {
    contacts_.clear();
    for (const auto& bp : bodies_) {
        PhysicsBody& t = *bp;
        if (!t.trigger || !t.object || t.parked) continue;
        found_.clear();
        TriggerQuery q;
        q.self = t.object.get();
        q.out = &found_;
        world_.contactTest(t.object.get(), q);
        for (PhysicsBody* o : found_) {
            if (o->node == t.node) continue;  // a node's own colliders never trigger each other
            const uint32_t lo = std::min(t.id, o->id), hi = std::max(t.id, o->id);
            const bool tFirst = t.id < o->id;
            contacts_.push_back({(uint64_t(lo) << 32) | hi, tFirst ? t.collider : o->collider, tFirst ? o->collider : t.collider});
        }
    }
    std::sort(contacts_.begin(), contacts_.end(), [](const Contact& x, const Contact& y) { return x.key < y.key; });
    contacts_.erase(std::unique(contacts_.begin(), contacts_.end(), [](const Contact& x, const Contact& y) { return x.key == y.key; }),
                    contacts_.end());
    // Entered = touching now and not in the last step.
    entered_.clear();
    for (const Contact& c : contacts_)
        if (!std::binary_search(touching_.begin(), touching_.end(), c.key)) entered_.push_back(c);
    touching_.clear();
    for (const Contact& c : contacts_) touching_.push_back(c.key);
}

// ---- casts ----

namespace {

struct NearestHit : btCollisionWorld::ClosestRayResultCallback {
    NearestHit(const btVector3& from, const btVector3& to, uint32_t mask_, bool triggers)
        : ClosestRayResultCallback(from, to), mask(mask_), hitTriggers(triggers) {
        // The exact convex test: the default one is approximate on spheres and boxes.
        m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    uint32_t mask;
    bool hitTriggers;
    int triangle = -1;

    // Layers are read from the nodes here, so a node moved to another layer is filtered at once.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const auto* b = static_cast<const PhysicsBody*>(obj->getUserPointer());
        if (!b || !b->collider || b->parked) return false;
        if (b->trigger && !hitTriggers) return false;
        return (mask >> b->node->layer()) & 1u;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // Only ever called with a hit nearer than the ones before.
        triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

Vector3 Barycentric(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 v0 = b - a, v1 = c - a, v2 = p - a;
    const float d00 = glm::dot(v0, v0), d01 = glm::dot(v0, v1), d11 = glm::dot(v1, v1);
    const float d20 = glm::dot(v2, v0), d21 = glm::dot(v2, v1);
    const float den = d00 * d11 - d01 * d01;
    if (den == 0) return Vector3(1, 0, 0);
    const float v = (d11 * d20 - d01 * d21) / den;
    const float w = (d00 * d21 - d01 * d20) / den;
    Vector3 r = glm::clamp(Vector3(1.0f - v - w, v, w), 0.0f, 1.0f);
    return r / (r.x + r.y + r.z);
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool PhysicsWorld::Raycast(const Ray& ray, float maxDistance, LayerMask mask, RaycastHit& hit) {
    hit.Clear();
    const float dirLen = glm::length(ray.direction);
    if (!(dirLen > 0) || !std::isfinite(dirLen) || !Finite(ray.origin) || !(maxDistance > 0) || mask.value == 0) return false;
    Sync();
    if (!haveReach_) return false;
    const Vector3 dir = ray.direction / dirLen;
    // Beyond the far side of everything there is nothing to hit.
    const float reach = glm::length(ray.origin - reachCenter_) + reachRadius_ + 1.0f;
    const float length = std::min(maxDistance, reach);
    const btVector3 from = Bt(ray.origin), to = Bt(ray.origin + dir * length);
    NearestHit cb(from, to, mask.value, hitTriggers);
    world_.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;

    auto* b = static_cast<PhysicsBody*>(cb.m_collisionObject->getUserPointer());
    hit.distance = cb.m_closestHitFraction * length;
    hit.point = ray.origin + dir * hit.distance;
    hit.collider = b->collider;
    Vector3 n = Glm(cb.m_hitNormalWorld);
    if (cb.triangle >= 0 && b->mesh && cb.triangle < b->mesh->mesh->triangleCount()) {
        const Mesh& mesh = *b->mesh->mesh;
        const size_t t = static_cast<size_t>(cb.triangle) * 3;
        const Vector3& p0 = mesh.positions[mesh.indices[t]];
        const Vector3& p1 = mesh.positions[mesh.indices[t + 1]];
        const Vector3& p2 = mesh.positions[mesh.indices[t + 2]];
        // Barycentric weights survive the object's transform, so they are found in
        // the mesh's own space, where the library cast the ray.
        const btTransform& xf = cb.m_collisionObject->getWorldTransform();
        const Vector3 local = Glm(xf.invXform(Bt(hit.point))) / b->scale;
        hit.triangleIndex = cb.triangle;
        hit.barycentricCoordinate = Barycentric(local, p0, p1, p2);
        hit.textureCoord = mesh.UvAt(cb.triangle, hit.barycentricCoordinate);
        // The triangle's own normal, carried to the world by the inverse scale,
        // stays right under a non-uniform scale.
        if (const Vector3 fn = glm::cross(p1 - p0, p2 - p0); glm::dot(fn, fn) > 0) n = Glm(xf.getBasis() * Bt(fn / b->scale));
    }
    const float nl = glm::length(n);
    n = nl > 0 ? n / nl : -dir;
    hit.normal = glm::dot(n, dir) > 0 ? -n : n;
    return true;
}

}  // namespace detail

// ---- components ----

namespace {
// The current engine's world (finding a system is one indexed load).
detail::PhysicsWorld* World() {
    Engine* e = Engine::CurrentOrNull();
    PhysicsSystem* s = e ? e->GetSystem<PhysicsSystem>() : nullptr;
    return s ? &s->world() : nullptr;
}
}  // namespace

Collider::~Collider() {
    if (body_) body_->world->RemoveCollider(*this, false);
    if (parked_) parked_->world->DropParked(*this);
}

void Collider::OnEnable() {
    if (auto* w = World()) w->AddCollider(*this);
}

void Collider::OnDisable() {
    if (body_) body_->world->RemoveCollider(*this, true);
}

void Collider::ShapeChanged() {
    if (!body_ && !(shape_ == ColliderShape::Mesh && isActiveAndEnabled())) return;
    if (auto* w = body_ ? body_->world : World()) w->ColliderChanged(*this);
}

void Collider::SetIsTrigger(bool trigger) {
    isTrigger = trigger;
    ShapeChanged();
}

void Collider::SetCenter(const Vector3& c) {
    center = c;
    ShapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
    Rigidbody* rb = node().GetComponent<Rigidbody>();
    return rb && rb->enabled() ? rb : nullptr;
}

Bounds Collider::bounds() const {
    const SceneNode& n = node();
    switch (shape_) {
        case ColliderShape::Box: {
            const auto& box = static_cast<const BoxCollider&>(*this);
            return Bounds{center, glm::abs(box.size) * 0.5f}.Transformed(n.localToWorldMatrix());
        }
        case ColliderShape::Sphere: {
            const float r = std::abs(static_cast<const SphereCollider&>(*this).radius) * MaxAbs(n.lossyScale());
            return Bounds{n.TransformPoint(center), Vector3(r)};
        }
        case ColliderShape::Mesh:
            if (auto m = static_cast<const MeshCollider&>(*this).mesh()) return m->bounds.Transformed(n.localToWorldMatrix());
            return Bounds{n.position(), Vector3(0.0f)};
    }
    return {};
}

void BoxCollider::SetSize(const Vector3& s) {
    size = s;
    ShapeChanged();
}

void SphereCollider::SetRadius(float r) {
    radius = r;
    ShapeChanged();
}

MeshCollider::~MeshCollider() = default;

std::shared_ptr<const Mesh> MeshCollider::mesh() const {
    if (override_) return override_;
    if (sharedMesh) return sharedMesh.ptr;
    return FindMesh(node());
}

void MeshCollider::SetMesh(std::shared_ptr<const Mesh> m) {
    override_ = std::move(m);
    ShapeChanged();
}

void MeshCollider::RefreshMesh() { ShapeChanged(); }

void MeshCollider::PrepareFromFields() {
    std::shared_ptr<const Mesh> m = mesh();
    if (!m || (meshShape_ && meshShape_->mesh == m)) return;
    std::string error;
    if (auto shape = detail::BuildMeshShape(m, error)) meshShape_ = std::move(shape);
}

void MeshCollider::CopyPrepared(const MeshCollider& from) { meshShape_ = from.meshShape_; }

Rigidbody::~Rigidbody() {
    if (inWorld_)
        if (auto* w = World()) w->RemoveRigidbody(*this, false);
}

void Rigidbody::OnEnable() {
    if (auto* w = World()) w->AddRigidbody(*this);
}

void Rigidbody::OnDisable() {
    if (inWorld_)
        if (auto* w = World()) w->RemoveRigidbody(*this, true);
}

void Rigidbody::SettingsChanged() {
    if (inWorld_)
        if (auto* w = World()) w->RigidbodyChanged(*this);
}

namespace {
btRigidBody* DynamicBody(detail::PhysicsBody* b) {
    return b && b->dynamic && b->object ? b->rigid() : nullptr;
}
}  // namespace

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (isKinematic) return;
    const float m = mass > 0 ? mass : 1.0f;
    switch (mode) {
        case ForceMode::Force: pendingForce_ += force; return;
        case ForceMode::Acceleration: pendingForce_ += force * m; return;
        case ForceMode::Impulse:
        case ForceMode::VelocityChange: {
            const Vector3 dv = mode == ForceMode::Impulse ? force / m : force;
            if (btRigidBody* body = DynamicBody(body_)) {
                body->setLinearVelocity(body->getLinearVelocity() + Bt(dv));
                body->activate(true);
            } else {
                velocity_ += dv;
            }
            return;
        }
    }
}

Vector3 Rigidbody::velocity() const {
    if (btRigidBody* body = DynamicBody(body_)) return Glm(body->getLinearVelocity());
    if (body_ && body_->object && !body_->dynamic) return Glm(body_->rigid()->getLinearVelocity());
    return velocity_;
}

void Rigidbody::SetVelocity(const Vector3& v) {
    velocity_ = v;
    if (btRigidBody* body = DynamicBody(body_)) {
        body->setLinearVelocity(Bt(v));
        body->activate(true);
    }
}

Vector3 Rigidbody::angularVelocity() const {
    if (btRigidBody* body = DynamicBody(body_)) return Glm(body->getAngularVelocity());
    return angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
    angularVelocity_ = w;
    if (btRigidBody* body = DynamicBody(body_)) {
        body->setAngularVelocity(Bt(w));
        body->activate(true);
    }
}

void Rigidbody::SetIsKinematic(bool kinematic) {
    isKinematic = kinematic;
    SettingsChanged();
}

void Rigidbody::SetUseGravity(bool use) {
    useGravity = use;
    SettingsChanged();
}

void Rigidbody::SetMass(float m) {
    mass = m;
    SettingsChanged();
}

bool Rigidbody::IsSleeping() const {
    btRigidBody* body = DynamicBody(body_);
    return body && !body->isActive();
}

void Rigidbody::WakeUp() {
    if (btRigidBody* body = DynamicBody(body_)) body->activate(true);
}

// ---- facades ----

PhysicsSystem::PhysicsSystem() : world_(std::make_unique<detail::PhysicsWorld>()) {}
PhysicsSystem::~PhysicsSystem() = default;

void PhysicsSystem::SceneInstalled(Scene& scene) {
    world_->Reserve(static_cast<int>(scene.FindAll<Collider>(/*includeInactive=*/true).size()));
}

void PhysicsSystem::FixedStep(float dt) { world_->Step(dt); }

bool PhysicsSystem::Raycast(const Ray& ray, float maxDistance, LayerMask layerMask, RaycastHit& hit) {
    return world_->Raycast(ray, maxDistance, layerMask, hit);
}

void PhysicsSystem::SyncTransforms() { world_->Sync(); }
int PhysicsSystem::colliderCount() const { return world_->colliderCount(); }
uint64_t PhysicsSystem::transformSyncCount() const { return world_->syncCount(); }

bool Physics::Raycast(const Ray& ray, float maxDistance, LayerMask layerMask, RaycastHit& hit) {
    if (auto* w = World()) return w->Raycast(ray, maxDistance, layerMask, hit);
    hit.Clear();
    return false;
}

void Physics::Prepare(Collider& collider) {
    if (auto* w = World()) w->Prepare(collider);
}

void Physics::SyncTransforms() {
    if (auto* w = World()) w->Sync();
}

Vector3 Physics::gravity() {
    auto* w = World();
    return w ? w->gravity() : Vector3(0, -9.81f, 0);
}

void Physics::SetGravity(const Vector3& g) {
    if (auto* w = World()) w->SetGravity(g);
}

bool Physics::queriesHitTriggers() {
    auto* w = World();
    return w ? w->hitTriggers : true;
}

void Physics::SetQueriesHitTriggers(bool hit) {
    if (auto* w = World()) w->hitTriggers = hit;
}

}  // namespace shimmer
