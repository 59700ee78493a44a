// Named object pools: instances of templates that are switched on when spawned
// and switched off and kept when despawned, so hot paths (glitter, coins) do
// not build and destroy node trees.
//
// A scene declares a pool as a node with an ObjectPool component: its name and
// the templates it preloads. Instances live under the pool's node while they
// are in the pool (inactive) and, unless spawned under another parent, while
// they are out of it. Pools are found by name through Pools.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/scene_node.h"

namespace shimmer {

// One template of a pool and how many instances are made up front.
struct PoolEntry {
    Ref<SceneNode> _Template;  // written as the template's asset path
    int _Preload = 0;

    template <class V>
    static void Fields(V& v) {
        v("_Template", &PoolEntry::_Template);
        v("_Preload", &PoolEntry::_Preload, Limit{0, 10000});
    }
};

class ObjectPool : public Component {
public:
    static constexpr const char* kTypeName = "ObjectPool";

    std::string _PoolName;
    std::vector<PoolEntry> _Entries;

    // Registers the pool under its name and makes the preloaded instances.
    void Awake() override;
    void OnDestroy() override;

    // An active instance of `original` at a world pose, under `parent` (null: this
    // pool's node). Takes a kept instance, or makes one when none is left.
    SceneNode* Spawn(const SceneNode& original, const Vector3& position, const Quaternion& rotation,
                     SceneNode* parent = nullptr);
    // Deactivates an instance of this pool and keeps it. An instance that is back
    // already is left as it is. False when the node did not come from this pool.
    bool Despawn(SceneNode& instance);

    // Makes instances of `original` until `count` of them are ready to spawn, so
    // that the spawns to come take kept ones instead of building node trees in
    // the middle of play (a level makes room for what it may lay). At most as
    // many nodes as one scene file may hold are made. Returns how many are ready.
    int Reserve(const SceneNode& original, int count);

    // Whether `node` is an instance made by this pool (in it or out of it).
    bool Owns(const SceneNode& node) const;
    // Whether `node` is an instance of this pool that is out of it.
    bool IsSpawned(const SceneNode& node) const;
    // Instances of `original` ready to spawn, and made in all.
    int AvailableCount(const SceneNode& original) const;
    int InstanceCount(const SceneNode& original) const;

    // Registration and preloading, done once; Pools calls it for a pool that is
    // looked up before its own Awake ran.
    void EnsureReady();

    template <class V>
    static void Fields(V& v) {
        v("_PoolName", &ObjectPool::_PoolName);
        v("_Entries", &ObjectPool::_Entries, Limit{0, 256});
    }

private:
    struct Stock {
        const SceneNode* original = nullptr;
        std::vector<Ref<SceneNode>> free;  // instances in the pool, newest last
        int made = 0;
    };
    struct Member {
        Ref<SceneNode> node;
        int stock = 0;
        bool spawned = false;
    };

    Stock* FindStock(const SceneNode& original);
    const Stock* FindStock(const SceneNode& original) const;
    int StockIndex(const SceneNode& original, bool declared);
    SceneNode* MakeInstance(int stock);
    const Member* FindMember(const SceneNode& node) const;
    Member* FindMember(const SceneNode& node);

    bool ready_ = false;
    bool registered_ = false;
    bool warnedInactive_ = false;
    std::vector<Stock> stocks_;
    std::unordered_map<const SceneNode*, Member> members_;
};

// The registry of the current engine's pools.
class PoolSystem final : public EngineSystem {
public:
    // False when the name is taken by another live pool.
    bool Register(ObjectPool& pool);
    void Unregister(ObjectPool& pool);
    // The pool of that name, waking one of the active scene that has not run Awake yet.
    ObjectPool* Find(std::string_view name);
    // The pool that made `node`, if any.
    ObjectPool* OwnerOf(const SceneNode& node) const;
    // True the first time a name is reported missing (so it is logged once).
    bool FirstMiss(std::string_view name);

private:
    std::vector<Ref<ObjectPool>> pools_;
    std::vector<std::string> missed_;
};

// What game code calls.
class Pools {
public:
    // An active instance of `original` from the named pool, placed at a world pose
    // under `parent` (null: the pool's node). Null, with one error per unknown name,
    // when there is no such pool.
    static SceneNode* Spawn(std::string_view poolName, const SceneNode& original, const Vector3& position,
                            const Quaternion& rotation = Quaternion(1.0f, 0.0f, 0.0f, 0.0f), SceneNode* parent = nullptr);
    // Returns an instance to the named pool. An unknown pool, or a node that did not
    // come from that pool, logs a warning and leaves the node as it is.
    static void Despawn(std::string_view poolName, SceneNode& instance);
    static ObjectPool* Find(std::string_view poolName);
    // ObjectPool::Reserve on the named pool; 0, quietly, when there is no such pool
    // (the spawns that follow report it).
    static int Reserve(std::string_view poolName, const SceneNode& original, int count);
};

}  // namespace shimmer
