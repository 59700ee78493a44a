/*
 * Hands out instances of node templates and takes them back, so that a spawn switches on a kept
 * instance where it can and clones a tree only when none is left. Game code goes through Pools,
 * which asks the current engine's PoolSystem for a pool by name and forwards the call to that
 * ObjectPool. In a pool, stocks_ keeps a free list per template, while members_ maps a made node
 * to its stock and to whether it is out. Spawn and Reserve first call EnsureReady, so they also
 * work before the pool's Awake.
 */
#include "platform/core/pool.h"

#include <algorithm>

#include "platform/core/asset_store.h"
#include "platform/services/log.h"
#include "platform/core/scene_file.h"

namespace shimmer {

namespace {
std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// True when the node and all its ancestors are switched on: it is active, or will
// be once the scene being loaded has been walked.
bool WillActivate(const SceneNode& n) {
    for (const SceneNode* p = &n; p; p = p->parent())
        if (!p->activeSelf()) return false;
    return true;
}
}  // namespace

// ---- ObjectPool ----

void ObjectPool::Awake() { EnsureReady(); }

void ObjectPool::EnsureReady() {
    if (ready_) return;
    // Set before the work below, so a nested call returns at once instead of registering and
    // preloading again.
    ready_ = true;
    const std::string where = "ObjectPool on " + Quoted(node().PathName());
    if (_PoolName.empty()) Log::Warning(where + ": _PoolName is empty; the pool is found by the empty name");
    if (PoolSystem* sys = Engine::Current().GetSystem<PoolSystem>()) {
        // A pool refused here still preloads and can serve callers that hold a pointer to it; only
        // the lookup by name passes it over.
        registered_ = sys->Register(*this);
        if (!registered_) {
            ObjectPool* other = sys->Find(_PoolName);
            Log::Warning(where + ": a pool named " + Quoted(_PoolName) + " exists already on " +
                         Quoted(other ? other->node().PathName() : "?") + "; this one is not registered");
        }
    }
    size_t preloaded = 0;
    for (size_t i = 0; i < _Entries.size(); ++i) {
        const PoolEntry& e = _Entries[i];
        if (!e._Template) {
            Log::Error(where + ": _Entries/" + std::to_string(i) + "/_Template is not set; the entry is skipped");
            continue;
        }
        // Two entries with the same template get the same index, so their preloaded copies add up
        // in one stock.
        const int stock = StockIndex(*e._Template, /*declared=*/true);
        // A pool makes no more nodes up front, over all its entries, than one scene file may hold.
        const size_t perCopy = MeasureTree(*e._Template).nodes;
        // Cannot wrap below zero, since each entry is cut to the room left. With room for 100
        // nodes, 5 copies of 30 would need 150, so 100 / 30 = 3 are made and 10 nodes of room
        // remain for later entries. The division runs only when the product exceeds the room, so
        // perCopy is not zero there.
        const size_t room = kMaxFileNodes - preloaded;
        int preload = e._Preload;
        if (static_cast<size_t>(preload) * perCopy > room) {
            preload = static_cast<int>(room / perCopy);
            Log::Error(where + ": _Entries/" + std::to_string(i) + "/_Preload: " + std::to_string(e._Preload) +
                       " copies of " + std::to_string(perCopy) + " nodes would take the pool past " +
                       std::to_string(kMaxFileNodes) + " preloaded nodes; " + std::to_string(preload) + " are made");
        }
        preloaded += static_cast<size_t>(preload) * perCopy;
        for (int n = 0; n < preload; ++n) {
            SceneNode* inst = MakeInstance(stock);
            if (!inst) break;
            stocks_[static_cast<size_t>(stock)].free.push_back(inst);
        }
    }
}

void ObjectPool::OnDestroy() {
    // A pool that was refused its name has nothing to take back, and the holder of that name stays
    // registered.
    if (!registered_) return;
    if (PoolSystem* sys = Engine::Current().GetSystem<PoolSystem>()) sys->Unregister(*this);
    registered_ = false;
}

// Templates are matched by address, not by name or content. The pointer returned is good only
// until stocks_ grows.
ObjectPool::Stock* ObjectPool::FindStock(const SceneNode& original) {
    for (Stock& s : stocks_)
        if (s.original == &original) return &s;
    return nullptr;
}

const ObjectPool::Stock* ObjectPool::FindStock(const SceneNode& original) const {
    return const_cast<ObjectPool*>(this)->FindStock(original);
}

// Gives an index rather than a pointer, because an index stays right when a later template makes
// stocks_ reallocate.
int ObjectPool::StockIndex(const SceneNode& original, bool declared) {
    if (Stock* s = FindStock(original)) return static_cast<int>(s - stocks_.data());
    if (!declared)
        Log::Warning("ObjectPool " + Quoted(_PoolName) + ": template " + Quoted(original.name()) +
                     " is not among its _Entries; it is added to the pool");
    stocks_.push_back({&original, {}, 0});
    return static_cast<int>(stocks_.size() - 1);
}

// The new instance is recorded as a member but not put on the free list: preloading and Reserve
// add it themselves, while Spawn uses it at once.
SceneNode* ObjectPool::MakeInstance(int stock) {
    Engine& engine = Engine::Current();
    Stock& s = stocks_[static_cast<size_t>(stock)];
    std::unique_ptr<SceneNode> copy = CloneTree(*s.original);
    copy->SetTemplateSource(engine.assets().TemplatePathOf(s.original));
    // Made inactive, so that nothing of it runs before it is placed and spawned.
    copy->SetActive(false);
    SceneNode* inst = engine.Attach(std::move(copy), &node());
    if (!inst) return nullptr;
    // Assigning replaces a stale record left by a destroyed instance that had the same address.
    members_[inst] = Member{inst, stock, false};
    ++s.made;
    return inst;
}

const ObjectPool::Member* ObjectPool::FindMember(const SceneNode& n) const {
    auto it = members_.find(&n);
    // A destroyed instance's address may be reused by a new node: check the handle too.
    if (it == members_.end() || it->second.node.Get() != &n) return nullptr;
    return &it->second;
}

ObjectPool::Member* ObjectPool::FindMember(const SceneNode& n) {
    return const_cast<Member*>(static_cast<const ObjectPool*>(this)->FindMember(n));
}

SceneNode* ObjectPool::Spawn(const SceneNode& original, const Vector3& position, const Quaternion& rotation,
                             SceneNode* parent) {
    EnsureReady();
    const int stock = StockIndex(original, /*declared=*/false);
    SceneNode* inst = nullptr;
    // Bound only after StockIndex, which may append to stocks_ and move its elements.
    auto& free = stocks_[static_cast<size_t>(stock)].free;
    // Takes the newest kept instance first and drops dead references on the way: with a live one
    // followed by two dead ones, the third pass finds it.
    while (!free.empty() && !inst) {
        inst = free.back().Get();  // empty when someone destroyed a kept instance
        free.pop_back();
    }
    if (!inst) inst = MakeInstance(stock);
    if (!inst) return nullptr;

    SceneNode* target = parent ? parent : &node();
    // Parent and pose are set while the instance is still inactive, so whatever runs on activation
    // sees it in place. The parent comes first because the pose is a world pose and a later change
    // of parent would shift it.
    if (inst->parent() != target) inst->SetParent(target, /*worldPositionStays=*/false);
    inst->SetPosition(position);
    inst->SetRotation(rotation);
    // Marked before activation, so that a Despawn called while the instance wakes is not taken for
    // a repeat.
    if (Member* m = FindMember(*inst)) m->spawned = true;
    inst->SetActive(true);
    // Inactive in the hierarchy with every ancestor switched on means the scene is still being
    // activated, which needs no warning. Otherwise the pool warns once, whatever it spawns later.
    if (!inst->activeInHierarchy() && !WillActivate(*inst) && !warnedInactive_) {
        warnedInactive_ = true;
        Log::Warning("ObjectPool " + Quoted(_PoolName) + ": spawned " + Quoted(inst->PathName()) +
                     " stays inactive because its parent is inactive");
    }
    return inst;
}

bool ObjectPool::Despawn(SceneNode& instance) {
    Member* m = FindMember(instance);
    if (!m) return false;
    if (!m->spawned) return true;  // back already
    // Cleared before the instance is switched off, so a nested Despawn returns early and the
    // instance is not put on the free list twice.
    m->spawned = false;
    instance.SetActive(false);
    // Back under the pool's node, so that the instance does not go with a parent it was lent to.
    if (instance.parent() != &node()) instance.SetParent(&node(), /*worldPositionStays=*/false);
    // Added last, so that a Spawn made during the deactivation cannot take an instance still on
    // its way back.
    stocks_[static_cast<size_t>(m->stock)].free.push_back(&instance);
    return true;
}

int ObjectPool::Reserve(const SceneNode& original, int count) {
    EnsureReady();
    const int stock = StockIndex(original, /*declared=*/false);
    // Kept instances count towards the request: with 4 ready and 10 asked for, 6 are made.
    int ready = AvailableCount(original);
    if (ready >= count) return ready;
    // At least 1, so the division below is defined even for a tree measured as empty.
    const size_t perCopy = std::max<size_t>(1, MeasureTree(original).nodes);
    const int most = static_cast<int>(kMaxFileNodes / perCopy);
    if (count > most) {
        Log::Warning("ObjectPool " + Quoted(_PoolName) + ": room for " + std::to_string(count) + " copies of " +
                     Quoted(original.name()) + " was asked for; " + std::to_string(most) + " are made");
        count = most;
    }
    auto& free = stocks_[static_cast<size_t>(stock)].free;
    free.reserve(static_cast<size_t>(count));
    for (; ready < count; ++ready) {
        SceneNode* inst = MakeInstance(stock);
        if (!inst) break;
        free.push_back(inst);
    }
    return ready;
}

bool ObjectPool::Owns(const SceneNode& n) const { return FindMember(n) != nullptr; }

bool ObjectPool::IsSpawned(const SceneNode& n) const {
    const Member* m = FindMember(n);
    return m && m->spawned;
}

int ObjectPool::AvailableCount(const SceneNode& original) const {
    const Stock* s = FindStock(original);
    if (!s) return 0;
    // Destroyed instances stay on the list until Spawn pops them, so the live ones are counted
    // instead of taking the list's size.
    return static_cast<int>(std::count_if(s->free.begin(), s->free.end(), [](const Ref<SceneNode>& r) { return bool(r); }));
}

int ObjectPool::InstanceCount(const SceneNode& original) const {
    const Stock* s = FindStock(original);
    // Counts instances ever made; it does not go down when one is destroyed.
    return s ? s->made : 0;
}

// ---- PoolSystem ----

bool PoolSystem::Register(ObjectPool& pool) {
    // Dead references must go first: the loop below reads _PoolName through each one without a
    // check. It also frees the name of a destroyed pool.
    std::erase_if(pools_, [](const Ref<ObjectPool>& r) { return !r; });
    for (const Ref<ObjectPool>& r : pools_) {
        if (r.Get() == &pool) return true;
        if (r->_PoolName == pool._PoolName) return false;
    }
    pools_.push_back(&pool);
    return true;
}

void PoolSystem::Unregister(ObjectPool& pool) {
    std::erase_if(pools_, [&](const Ref<ObjectPool>& r) { return !r || r.Get() == &pool; });
}

ObjectPool* PoolSystem::Find(std::string_view name) {
    for (const Ref<ObjectPool>& r : pools_)
        if (ObjectPool* p = r.Get(); p && p->_PoolName == name) return p;
    // A pool whose node comes later in the scene may not have run Awake yet when
    // an earlier component asks for it (the scene is being activated in tree order).
    Engine& engine = Engine::Current();
    // Reached only when no registered pool matches, so a name that no pool has costs this search
    // on every call.
    for (ObjectPool* p : engine.activeScene().FindAll<ObjectPool>())
        if (p->_PoolName == name && p->enabled()) {
            p->EnsureReady();
            // Looks in the registry again rather than returning p, because p may have been refused
            // registration.
            for (const Ref<ObjectPool>& r : pools_)
                if (ObjectPool* q = r.Get(); q && q->_PoolName == name) return q;
        }
    return nullptr;
}

ObjectPool* PoolSystem::OwnerOf(const SceneNode& node) const {
    for (const Ref<ObjectPool>& r : pools_)
        if (ObjectPool* p = r.Get(); p && p->Owns(node)) return p;
    return nullptr;
}

// Names stay in missed_ as long as the system lives, so a name is reported once even if its pool
// comes and goes.
bool PoolSystem::FirstMiss(std::string_view name) {
    if (std::find(missed_.begin(), missed_.end(), name) != missed_.end()) return false;
    missed_.emplace_back(name);
    return true;
}

// ---- Pools ----

namespace {
// Null when there is no current engine or it has no PoolSystem; the Pools calls then act as if the
// pool did not exist.
PoolSystem* System() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->GetSystem<PoolSystem>() : nullptr;
}
}  // namespace

ObjectPool* Pools::Find(std::string_view poolName) {
    PoolSystem* sys = System();
    return sys ? sys->Find(poolName) : nullptr;
}

int Pools::Reserve(std::string_view poolName, const SceneNode& original, int count) {
    PoolSystem* sys = System();
    ObjectPool* pool = sys ? sys->Find(poolName) : nullptr;
    return pool ? pool->Reserve(original, count) : 0;
}

SceneNode* Pools::Spawn(std::string_view poolName, const SceneNode& original, const Vector3& position,
                        const Quaternion& rotation, SceneNode* parent) {
    PoolSystem* sys = System();
    ObjectPool* pool = sys ? sys->Find(poolName) : nullptr;
    if (!pool) {
        // Without a system there is nowhere to remember the miss, so the error is logged each
        // time.
        if (!sys || sys->FirstMiss(poolName))
            Log::Error("Pools.Spawn: no pool named " + Quoted(poolName) + " in the scene (asked for " +
                       Quoted(original.name()) + "); nothing is spawned");
        return nullptr;
    }
    return pool->Spawn(original, position, rotation, parent);
}

void Pools::Despawn(std::string_view poolName, SceneNode& instance) {
    PoolSystem* sys = System();
    ObjectPool* pool = sys ? sys->Find(poolName) : nullptr;
    if (!pool) {
        Log::Warning("Pools.Despawn: no pool named " + Quoted(poolName) + "; " + Quoted(instance.PathName()) +
                     " is left as it is");
        return;
    }
    if (pool->Despawn(instance)) return;
    // A pool was found, so sys is not null here. The owner is looked up only to word the warning.
    ObjectPool* owner = sys->OwnerOf(instance);
    Log::Warning("Pools.Despawn: " + Quoted(instance.PathName()) + " did not come from pool " + Quoted(poolName) +
                 (owner ? " (it came from pool " + Quoted(owner->_PoolName) + ")" : " (it came from no pool)") +
                 "; it is left as it is");
}

}  // namespace shimmer
