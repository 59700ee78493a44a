// Scene nodes: the transform hierarchy with active flags, layers, names, tags
// and components. Nodes own their children and their components.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace shimmer {

class Scene;

// A set of layers (bit i = layer i) for casts and filters.
struct LayerMask {
    uint32_t value = 0;
    constexpr LayerMask() = default;
    constexpr explicit LayerMask(uint32_t bits) : value(bits) {}
    static constexpr LayerMask Of(std::initializer_list<int> layers) {
        uint32_t v = 0;
        for (int l : layers) v |= 1u << l;
        return LayerMask(v);
    }
    static constexpr LayerMask All() { return LayerMask(0xffffffffu); }
    constexpr bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1u; }
    friend constexpr bool operator==(LayerMask, LayerMask) = default;
};

class SceneNode final : public Object {
public:
    explicit SceneNode(std::string name = "Node");
    ~SceneNode() override;
    // Nodes lie side by side in blocks of their own (see node_blocks.h).
    static void* operator new(std::size_t size, std::align_val_t alignment);
    static void operator delete(void* node, std::align_val_t alignment) noexcept;

    // Identity.
    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    // Layers are 0..31; other values are clamped with a warning.
    void SetLayer(int layer);

    // Activity: the own flag, and whether this node and every ancestor are active.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    // Hierarchy. parent() is null for a node at the top of its scene.
    SceneNode* parent() const;
    // Moves this node under `parent` (null: the top of the same scene), at the end of
    // its children. With worldPositionStays the world transform is kept.
    void SetParent(SceneNode* parent, bool worldPositionStays = true);
    size_t ChildCount() const { return children_.size(); }
    // Room for `count` children in all, made now, so that nodes moved under this one
    // later (glitter laid on a part) allocate nothing.
    void ReserveChildren(size_t count) { children_.reserve(count); }
    SceneNode* GetChild(size_t index) const { return children_[index].get(); }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    // A descendant by a path of child names joined by '/'.
    SceneNode* Find(std::string_view path) const;
    // Creates a new child (active, default transform) at the end of the children.
    SceneNode* CreateChild(std::string name);
    bool IsChildOf(const SceneNode& ancestor) const;
    Scene* scene() const { return scene_; }
    // Path from the top of the scene, names joined by '/' (for messages).
    std::string PathName() const;

    // Local transform.
    const Vector3& localPosition() const { return placement_.position; }
    const Quaternion& localRotation() const { return localRotation_; }
    const Vector3& localScale() const { return localScale_; }
    Vector3 localEulerAngles() const { return QuaternionToEuler(localRotation_); }
    void SetLocalPosition(const Vector3& p);
    void SetLocalRotation(const Quaternion& q);
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(EulerToQuaternion(e)); }
    void SetLocalScale(const Vector3& s);

    // World transform.
    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 eulerAngles() const { return QuaternionToEuler(rotation()); }
    Vector3 lossyScale() const;
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& q);
    void SetEulerAngles(const Vector3& e) { SetRotation(EulerToQuaternion(e)); }
    const Matrix4& localToWorldMatrix() const;
    Matrix4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 forward() const { return rotation() * Vector3(0, 0, 1); }
    Vector3 up() const { return rotation() * Vector3(0, 1, 0); }
    Vector3 right() const { return rotation() * Vector3(1, 0, 0); }
    // A number that changes whenever this node's world matrix is computed anew
    // (after a move of the node or of an ancestor): comparing it with an
    // earlier reading tells whether the node may have moved since.
    uint64_t worldVersion() const;
    // Marks this node and its ancestors as watched: from now on a move of any of
    // them, or a layer change of any of them, bumps the scene's watchedStamp().
    // For a system that copies some nodes' poses (physics): when the stamp is
    // unchanged, none of its nodes moved, however busy the rest of the scene is.
    // The mark stays for the node's life, wherever it moves.
    void WatchMoves();

    // Components.
    template <class T>
    T* AddComponent();
    Component* AddComponent(const ComponentType& type);
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    // This node first, then its descendants depth first; inactive nodes only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    size_t ComponentCount() const { return components_.size(); }
    Component* GetComponentAt(size_t index) const { return components_[index].get(); }
    // Removes a component at the end of the frame (now with DestroyComponentImmediate).
    void DestroyComponent(Component& c);

    // Calls f on this node and every descendant, depth first (inactive ones too).
    template <class F>
    void ForEachInHierarchy(F&& f);

    // True for nodes of a template (never live, never called).
    bool isTemplate() const;
    // The template this node was copied from, when it is the root of a copy.
    const std::string& templateSource() const { return templateSource_; }
    void SetTemplateSource(std::string path) { templateSource_ = std::move(path); }

private:
    friend class Engine;
    friend class Scene;
    friend class SceneBuilder;
    friend class AssetStore;
    friend class Component;

    void AddChildNode(std::unique_ptr<SceneNode> child);          // appends, no activation
    std::unique_ptr<SceneNode> DetachChild(SceneNode* child);   // no deactivation
    void AdoptChildren(SceneNode& from);                         // all of them, in order, no activation
    // A change of the local transform, or of the parent: all of world_ is made again.
    void MarkTransformDirty();
    // Tells the scene that a local transform changed (bumps the stamps).
    void MarkMoved();
    // Whether world_ is known to be up to date without a look at the ancestors.
    bool WorldChecked() const;
    // Brings world_ up to date: computes it again when the local transform
    // changed or the parent's world matrix is newer than the one it was made from.
    void BringWorldUpToDate() const;
    // Makes all of world_ again from the parent's, which is up to date, after
    // the parent's first three columns changed; `stamp` is the scene's now.
    void RemakeUnder(const SceneNode& p, uint64_t stamp) const noexcept;
    // The same, for a node whose ancestors may be out of date too.
    [[gnu::noinline, gnu::cold]] void UpdateChain() const noexcept;
    // Brings world_ up to date from a parent that is up to date.
    void Refresh() const;
    // Makes world_ from the parent's (null: at the top): the first three columns
    // when `linear`, always the last one.
    void MakeWorld(const SceneNode* p, bool linear) const;
    // The age a matrix made now has: the scene's stamp, or outside any scene
    // (where nothing is compared) simply one more than the last.
    uint64_t StampNow() const;
    // The parent whose world matrix this node's is made from (none at the top).
    const SceneNode* TransformParent() const { return parent_ && !parent_->isSceneRoot_ ? parent_ : nullptr; }
    void SetSceneRecursive(Scene* scene);
    Component* AttachComponent(std::unique_ptr<Component> c, const ComponentType& type);

    // What a read of a world matrix never touches fills the first two cache
    // lines, after the object's own fields.
    std::string name_;
    std::string tag_ = "Untagged";
    std::string templateSource_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // only nodes of a live scene are active in hierarchy
    bool destroying_ = false;
    bool isSceneRoot_ = false;

    // World matrices are cached and checked on reading. A move flags the node
    // itself and bumps its scene's transform stamp, nothing more: its subtree
    // finds out when read, by the parent's matrix being newer than its own. A
    // node checked since the scene's last move (checkedStamp_ equal to the
    // stamp) is known to be up to date without looking at its ancestors, so
    // reading every node after a move costs one check of each, and moving the
    // root of a large tree costs what moving a leaf does.
    //
    // Ages are the scene's stamps: a matrix made at stamp 12 is newer than
    // one made at 10. A node's matrix is made only once its parent's is up to
    // date, so it is out of date exactly when the parent's was made later.
    // Its first three columns depend on the rotations and scales up the chain
    // only: while the nodes above merely move, they stay, and only the last
    // column is made again, from the local position.
    //
    // What a check reads, and what the common recompute (a move above) reads
    // and writes, fills one cache line together with the matrix's last
    // column, the one a position read wants: the first three columns sit in
    // the line before it, and the rest of the node's fields elsewhere.
    alignas(64) mutable uint64_t linearStamp_ = 0;  // when world_'s first three columns were last made
    uint64_t unusedForAlignment_ = 0;
    mutable Matrix4 world_{1.0f};
    SceneNode* parent_ = nullptr;
    Scene* scene_ = nullptr;
    mutable uint64_t checkedStamp_ = 0;  // the scene's transform stamp when last found up to date
    mutable uint64_t worldStamp_ = 0;    // the scene's transform stamp when world_ was last made
    // The local position loads as one four-lane register; the flags ride in
    // its fourth lane, which is never read as a number.
    struct alignas(16) Placement {
        Vector3 position{0.0f};
        bool localDirty = true;      // the rotation or scale changed: all of world_ must be made again
        bool positionDirty = false;  // only the position changed: world_'s last column must be made again
        bool watched = false;        // see WatchMoves; every ancestor of a watched node is watched
        bool unused = false;
    };
    mutable Placement placement_;

    Quaternion localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 localScale_{1.0f};
    // Rotation * scale: the first three columns of the matrix a node at the top
    // has as its world one (each column loads as one four-lane register).
    alignas(16) mutable Vector4 localLinear_[3] = {Vector4(1, 0, 0, 0), Vector4(0, 1, 0, 0), Vector4(0, 0, 1, 0)};
    std::vector<std::unique_ptr<SceneNode>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

// A tree of nodes under a hidden root. The active scene is live: its nodes are
// called. Templates live in a scene that is never live.
class Scene {
public:
    Scene(std::string name, bool live);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    bool live() const { return live_; }
    SceneNode& root() { return *root_; }
    size_t RootCount() const { return root_->ChildCount(); }
    SceneNode* GetRoot(size_t i) const { return root_->GetChild(i); }
    // A node by path from the top ("Canvas/CoinText").
    SceneNode* Find(std::string_view path) const;
    // Bumped by every move or layer change of a watched node (SceneNode::WatchMoves).
    uint64_t watchedStamp() const { return watchedStamp_; }
    // Every component of type T in the scene, in tree order.
    template <class T>
    std::vector<T*> FindAll(bool includeInactive = false) const {
        return root_->GetComponentsInChildren<T>(includeInactive);
    }
    // Number of nodes, the hidden root excluded.
    size_t NodeCount() const;

private:
    friend class Engine;
    friend class SceneNode;
    std::string name_;
    bool live_;
    // Bumped by every change of a local transform in the scene (see SceneNode).
    uint64_t transformStamp_ = 1;
    uint64_t watchedStamp_ = 1;
    std::unique_ptr<SceneNode> root_;
};

// ---- world matrices ----

namespace detail {
// Four floats as one register on every target the compiler knows (SSE, NEON).
using Lanes = float __attribute__((vector_size(16)));

// Four floats on a 16-byte boundary (the columns of world_ and of the local
// parts), which the compiler may then read as part of an arithmetic instruction.
inline Lanes LoadAligned(const void* p) {
#if defined(__SSE2__)
    return _mm_load_ps(static_cast<const float*>(p));
#else
    Lanes l;
    std::memcpy(&l, __builtin_assume_aligned(p, 16), sizeof l);
    return l;
#endif
}

inline void Store(Lanes l, Vector4& v) {
#if defined(__SSE2__)
    _mm_store_ps(&v.x, l);
#else
    std::memcpy(__builtin_assume_aligned(&v, 16), &l, sizeof l);
#endif
}

// One of the first three lanes of four floats on a 16-byte boundary, spread
// over the four lanes. On x86 an integer shuffle can read them straight from
// memory into a register of its own, where the float shuffle would first need
// a copy of the loaded column.
template <int Lane>
inline Lanes Splat(const void* p) {
#if defined(__SSE2__)
    const __m128i column = _mm_load_si128(static_cast<const __m128i*>(p));
    const __m128 spread = _mm_castsi128_ps(_mm_shuffle_epi32(column, Lane * 0x55));
    Lanes l;
    std::memcpy(&l, &spread, sizeof l);
    return l;
#else
    const Lanes l = LoadAligned(p);
    return __builtin_shufflevector(l, l, Lane, Lane, Lane, Lane);
#endif
}

// Columns of the product of an affine parent matrix (bottom row 0 0 0 1) and
// an affine local one, in four lanes: each entry of the local column spread
// over the lanes, summed in the same order as the general product without the
// terms that are known zeros. The local columns' fourth lanes are never read.
inline Lanes Column(const Lanes& a0, const Lanes& a1, const Lanes& a2, const void* b) {
    return a0 * Splat<0>(b) + a1 * Splat<1>(b) + a2 * Splat<2>(b);
}

// The last column of the product, from the local position (the first three
// of four floats on a 16-byte boundary).
inline void TranslationProduct(const Matrix4& a, const void* position, Matrix4& out) {
    Store(Column(LoadAligned(&a[0]), LoadAligned(&a[1]), LoadAligned(&a[2]), position) + LoadAligned(&a[3]), out[3]);
}
}  // namespace detail

inline bool SceneNode::WorldChecked() const { return scene_ && checkedStamp_ == scene_->transformStamp_; }

inline void SceneNode::MarkTransformDirty() {
    placement_.localDirty = true;
    MarkMoved();
}

inline void SceneNode::MarkMoved() {
    if (scene_) {
        ++scene_->transformStamp_;
        if (placement_.watched) ++scene_->watchedStamp_;
    }
}

inline void SceneNode::BringWorldUpToDate() const {
    const Scene* scene = scene_;
    if (!scene) [[unlikely]] return UpdateChain();  // outside any scene: checked on every read
    const uint64_t stamp = scene->transformStamp_;
    if (checkedStamp_ == stamp) return;
    // The common case here, without a call: the parent is up to date and this
    // node's own rotation and scale have not changed. A scene's root is never
    // marked checked (see Refresh), so a checked parent is a node of the scene
    // with a world matrix of its own.
    const SceneNode* p = parent_;
    if (p && !placement_.localDirty && p->checkedStamp_ == stamp) [[likely]] {
        checkedStamp_ = stamp;
        const uint64_t made = worldStamp_;
        // The parent, or a node above it, turned or scaled since: all four columns.
        if (p->linearStamp_ > made) [[unlikely]] return RemakeUnder(*p, stamp);
        // Only moves since: at most the last column.
        if (placement_.positionDirty || p->worldStamp_ > made) {
            detail::TranslationProduct(p->world_, &placement_, world_);
            placement_.positionDirty = false;
            worldStamp_ = stamp;
        }
        return;
    }
    UpdateChain();
}

inline const Matrix4& SceneNode::localToWorldMatrix() const {
    BringWorldUpToDate();
    return world_;
}

inline uint64_t SceneNode::worldVersion() const {
    BringWorldUpToDate();
    return worldStamp_;
}

// ---- templates ----

template <class T>
T* SceneNode::AddComponent() {
    return static_cast<T*>(AttachComponent(std::unique_ptr<Component>(new T()), TypeOf<T>()));
}

template <class T>
T* SceneNode::GetComponent() const {
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneNode::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* SceneNode::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_ && !isSceneRoot_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (const auto& child : children_) {
        if (!includeInactive && !child->activeSelf_) continue;
        if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> SceneNode::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    auto walk = [&](const SceneNode& n, auto& self) -> void {
        if (!includeInactive && !n.activeSelf_ && !n.isSceneRoot_) return;
        for (const auto& c : n.components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (const auto& child : n.children_) self(*child, self);
    };
    if (!includeInactive && !activeInHierarchy_ && !isSceneRoot_ && !isTemplate()) return out;
    walk(*this, walk);
    return out;
}

template <class T>
T* SceneNode::GetComponentInParent() const {
    for (const SceneNode* n = this; n && !n->isSceneRoot_; n = n->parent_)
        if (T* t = n->GetComponent<T>()) return t;
    return nullptr;
}

template <class F>
void SceneNode::ForEachInHierarchy(F&& f) {
    f(*this);
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->ForEachInHierarchy(f);
}

template <class T>
T* Component::GetComponent() const {
    return node_->GetComponent<T>();
}

}  // namespace shimmer
