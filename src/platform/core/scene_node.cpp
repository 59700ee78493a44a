#include "platform/core/scene_node.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/engine.h"
#include "platform/services/log.h"

namespace shimmer {

SceneNode::SceneNode(std::string name) : name_(std::move(name)) {}

SceneNode::~SceneNode() {
    // Components and children go with their node. The engine has already called
    // OnDisable and OnDestroy for live ones; templates and detached trees were never called.
    InvalidateHandle();
    for (auto& c : components_) c->InvalidateHandle();
    components_.clear();
    children_.clear();
}

void SceneNode::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Warning("node \"" + PathName() + "\": layer " + std::to_string(layer) + " is outside 0-31; clamped");
        layer = std::clamp(layer, 0, 31);
    }
    if (layer == layer_) return;
    layer_ = layer;
    if (placement_.watched && scene_) ++scene_->watchedStamp_;
}

SceneNode* SceneNode::parent() const { return parent_ && !parent_->isSceneRoot_ ? parent_ : nullptr; }

bool SceneNode::isTemplate() const { return scene_ && !scene_->live(); }

std::string SceneNode::PathName() const {
    std::string path = name_;
    for (const SceneNode* p = parent(); p; p = p->parent()) path = p->name_ + "/" + path;
    return path;
}

void SceneNode::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    Engine* engine = Engine::CurrentOrNull();
    if (!engine || !scene_ || !scene_->live()) return;
    if (active) {
        if (parent_ && parent_->activeInHierarchy_) engine->ActivateSubtree(*this);
    } else {
        engine->DeactivateSubtree(*this);
    }
}

void SceneNode::AddChildNode(std::unique_ptr<SceneNode> child) {
    child->parent_ = this;
    child->MarkTransformDirty();
    // A watched subtree makes its new ancestors watched, and has moved for its new scene too.
    if (child->placement_.watched) {
        WatchMoves();
        if (scene_) ++scene_->watchedStamp_;
    }
    children_.push_back(std::move(child));
}

void SceneNode::AdoptChildren(SceneNode& from) {
    children_.reserve(children_.size() + from.children_.size());
    for (auto& child : from.children_) {
        child->parent_ = this;
        child->MarkTransformDirty();
        children_.push_back(std::move(child));
    }
    from.children_.clear();
}

std::unique_ptr<SceneNode> SceneNode::DetachChild(SceneNode* child) {
    // From the back: a scene is unloaded last child first, so each is found at once.
    auto it = std::find_if(children_.rbegin(), children_.rend(), [&](const auto& c) { return c.get() == child; });
    assert(it != children_.rend());
    std::unique_ptr<SceneNode> owned = std::move(*it);
    children_.erase(std::next(it).base());
    owned->parent_ = nullptr;
    owned->MarkTransformDirty();
    return owned;
}

void SceneNode::SetSceneRecursive(Scene* scene) {
    // Stamps of the old scene mean nothing in the new one.
    ForEachInHierarchy([scene](SceneNode& n) {
        n.scene_ = scene;
        n.checkedStamp_ = 0;
    });
}

void SceneNode::SetParent(SceneNode* newParent, bool worldPositionStays) {
    if (isSceneRoot_) return;
    if (newParent == nullptr) {
        if (!scene_) {
            Log::Warning("node \"" + name_ + "\" has no scene to move to the top of");
            return;
        }
        newParent = &scene_->root();
    }
    if (newParent == this || newParent->IsChildOf(*this)) {
        Log::Warning("node \"" + PathName() + "\" cannot become a child of itself or of its descendant \"" +
                     newParent->PathName() + "\"");
        return;
    }
    if (!parent_) {
        Log::Warning("node \"" + name_ + "\" is not in a tree; add it through the engine");
        return;
    }
    const Vector3 worldPos = position();
    const Quaternion worldRot = rotation();
    const Vector3 worldScale = lossyScale();
    const bool wasActive = activeInHierarchy_;

    std::unique_ptr<SceneNode> self = parent_->DetachChild(this);
    newParent->AddChildNode(std::move(self));
    if (scene_ != newParent->scene_) SetSceneRecursive(newParent->scene_);

    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        const Vector3 ps = newParent->isSceneRoot_ ? Vector3(1.0f) : newParent->lossyScale();
        SetLocalScale(Vector3(ps.x != 0 ? worldScale.x / ps.x : worldScale.x, ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                              ps.z != 0 ? worldScale.z / ps.z : worldScale.z));
    }

    Engine* engine = Engine::CurrentOrNull();
    if (!engine || !scene_ || !scene_->live()) return;
    const bool nowActive = activeSelf_ && newParent->activeInHierarchy_;
    if (wasActive && !nowActive) engine->DeactivateSubtree(*this);
    else if (!wasActive && nowActive) engine->ActivateSubtree(*this);
}

int SceneNode::GetSiblingIndex() const {
    if (!parent_) return 0;
    const auto& siblings = parent_->children_;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    return 0;
}

void SceneNode::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    const int from = GetSiblingIndex();
    index = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    if (index == from) return;
    std::unique_ptr<SceneNode> self = std::move(siblings[from]);
    siblings.erase(siblings.begin() + from);
    siblings.insert(siblings.begin() + index, std::move(self));
}

SceneNode* SceneNode::Find(std::string_view path) const {
    const SceneNode* n = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const SceneNode* next = nullptr;
        for (const auto& c : n->children_)
            if (c->name_ == part) {
                next = c.get();
                break;
            }
        if (!next) return nullptr;
        n = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<SceneNode*>(n);
}

SceneNode* SceneNode::CreateChild(std::string name) {
    auto child = std::make_unique<SceneNode>(std::move(name));
    SceneNode* raw = child.get();
    Engine* engine = Engine::CurrentOrNull();
    if (engine && scene_ && scene_->live()) return engine->Attach(std::move(child), this);
    AddChildNode(std::move(child));
    raw->SetSceneRecursive(scene_);
    return raw;
}

bool SceneNode::IsChildOf(const SceneNode& ancestor) const {
    for (const SceneNode* p = parent_; p; p = p->parent_)
        if (p == &ancestor) return true;
    return false;
}

// ---- transform ----

void SceneNode::WatchMoves() {
    for (SceneNode* n = this; n && !n->placement_.watched; n = n->parent_) n->placement_.watched = true;
}

void SceneNode::SetLocalPosition(const Vector3& p) {
    placement_.position = p;
    placement_.positionDirty = true;
    MarkMoved();
}
void SceneNode::SetLocalRotation(const Quaternion& q) {
    localRotation_ = glm::normalize(q);
    MarkTransformDirty();
}
void SceneNode::SetLocalScale(const Vector3& s) {
    localScale_ = s;
    MarkTransformDirty();
}

namespace {
// Four floats as one register on every target the compiler knows (SSE, NEON).
using Lanes = float __attribute__((vector_size(16)));

inline Lanes Load(const Vector4& v) {
    Lanes l;
    std::memcpy(&l, &v, sizeof l);
    return l;
}

// The same for four floats on a 16-byte boundary (the columns of world_ and of
// the local parts), which the compiler may then read as part of an arithmetic
// instruction.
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

// The first three columns of the product, from the local rotation * scale.
inline void LinearProduct(const Matrix4& a, const Vector4 (&b)[3], Matrix4& out) {
    const Lanes a0 = LoadAligned(&a[0]), a1 = LoadAligned(&a[1]), a2 = LoadAligned(&a[2]);
    const Lanes c0 = Column(a0, a1, a2, &b[0]), c1 = Column(a0, a1, a2, &b[1]), c2 = Column(a0, a1, a2, &b[2]);
    Store(c0, out[0]);
    Store(c1, out[1]);
    Store(c2, out[2]);
}

// The last column of the product, from the local position (the first three
// of four floats on a 16-byte boundary).
inline void TranslationProduct(const Matrix4& a, const void* position, Matrix4& out) {
    Store(Column(LoadAligned(&a[0]), LoadAligned(&a[1]), LoadAligned(&a[2]), position) + LoadAligned(&a[3]), out[3]);
}
}  // namespace

void SceneNode::UpdateWorld(uint64_t stamp) const {
    // The common case on its own, with nothing to save and restore: a node
    // under a node that is up to date, whose own rotation and scale have
    // not changed. A scene's root is never marked checked (see Refresh), so a
    // checked parent is a node of the scene with a world matrix of its own.
    const SceneNode* p = parent_;
    if (p && !placement_.localDirty && p->checkedStamp_ == stamp) {
        assert(!p->isSceneRoot_ && scene_ && scene_->transformStamp_ == stamp);
        const uint64_t parentVersion = p->worldVersion_;
        checkedStamp_ = stamp;
        if (parentLinearVersion_ != p->linearVersion_) {
            // The parent turned or scaled (or an ancestor did).
            LinearProduct(p->world_, localLinear_, world_);
            parentLinearVersion_ = p->linearVersion_;
            ++linearVersion_;
        } else if (!placement_.positionDirty && parentVersion_ == parentVersion) {
            return;
        }
        TranslationProduct(p->world_, &placement_, world_);
        placement_.positionDirty = false;
        parentVersion_ = parentVersion;
        worldVersion_ = worldVersion_ + 1;
        return;
    }
    UpdateChain();
}

void SceneNode::UpdateChain() const {
    // Ancestors first, from the top down, by a loop: a tree built in code may be
    // deeper than any stack. The ancestors that are not known to be up to date
    // are counted on the way up; the topmost of them, up to kBatch at a time,
    // are kept on the way and brought up to date on the way down.
    constexpr size_t kBatch = 64;
    const SceneNode* batch[kBatch];
    size_t pending = static_cast<size_t>(-1);  // unknown until the first walk up
    for (;;) {
        size_t depth = 0;
        for (const SceneNode* a = TransformParent(); a && depth != pending && !a->WorldChecked(); a = a->TransformParent())
            batch[depth++ % kBatch] = a;
        if (depth == 0) break;
        // The kept ones are the last min(depth, kBatch) met, topmost last.
        const size_t kept = std::min(depth, kBatch);
        for (size_t i = 0; i < kept; ++i) batch[(depth - 1 - i) % kBatch]->Refresh();
        // A tree outside any scene is never "checked": the count, not the
        // check, ends the next walk below the ones just refreshed.
        pending = depth - kept;
        if (pending == 0) break;
    }
    Refresh();
}

void SceneNode::Refresh() const {
    const SceneNode* p = TransformParent();
    // A node outside any scene has no stamp to trust: it is checked on every read.
    // A scene's root has no matrix of its own and is never marked checked.
    if (scene_ && !isSceneRoot_) checkedStamp_ = scene_->transformStamp_;
    if (placement_.localDirty) {
        const glm::mat3 r = glm::mat3_cast(localRotation_);
        localLinear_[0] = Vector4(r[0] * localScale_.x, 0.0f);
        localLinear_[1] = Vector4(r[1] * localScale_.y, 0.0f);
        localLinear_[2] = Vector4(r[2] * localScale_.z, 0.0f);
        MakeWorld(p, true);
    } else if (p && parentLinearVersion_ != p->linearVersion_) {
        MakeWorld(p, true);
    } else if (placement_.positionDirty || (p && parentVersion_ != p->worldVersion_)) {
        MakeWorld(p, false);
    }
}

void SceneNode::MakeWorld(const SceneNode* p, bool linear) const {
    if (p) {
        if (linear) LinearProduct(p->world_, localLinear_, world_);
        TranslationProduct(p->world_, &placement_, world_);
        parentLinearVersion_ = p->linearVersion_;
        parentVersion_ = p->worldVersion_;
    } else {
        if (linear) {
            world_[0] = localLinear_[0];
            world_[1] = localLinear_[1];
            world_[2] = localLinear_[2];
        }
        world_[3] = Vector4(placement_.position, 1.0f);
    }
    if (linear) ++linearVersion_;
    placement_.localDirty = placement_.positionDirty = false;
    ++worldVersion_;
}

Vector3 SceneNode::position() const { return Vector3(localToWorldMatrix()[3]); }

Quaternion SceneNode::rotation() const {
    Quaternion q = localRotation_;
    for (const SceneNode* p = parent(); p; p = p->parent()) q = p->localRotation_ * q;
    return q;
}

Vector3 SceneNode::lossyScale() const {
    Vector3 s = localScale_;
    for (const SceneNode* p = parent(); p; p = p->parent()) s *= p->localScale_;
    return s;
}

void SceneNode::SetPosition(const Vector3& p) {
    const SceneNode* par = parent();
    SetLocalPosition(par ? Vector3(glm::inverse(par->localToWorldMatrix()) * Vector4(p, 1.0f)) : p);
}

void SceneNode::SetRotation(const Quaternion& q) {
    const SceneNode* par = parent();
    SetLocalRotation(par ? glm::inverse(par->rotation()) * q : q);
}

Vector3 SceneNode::TransformPoint(const Vector3& p) const { return Vector3(localToWorldMatrix() * Vector4(p, 1.0f)); }

Vector3 SceneNode::InverseTransformPoint(const Vector3& p) const {
    return Vector3(glm::inverse(localToWorldMatrix()) * Vector4(p, 1.0f));
}

// ---- components ----

Component* SceneNode::AttachComponent(std::unique_ptr<Component> c, const ComponentType& type) {
    Component* raw = c.get();
    raw->node_ = this;
    raw->type_ = &type;
    components_.push_back(std::move(c));
    Engine* engine = Engine::CurrentOrNull();
    if (engine && activeInHierarchy_ && scene_ && scene_->live() && engine->CallsAllowed(*raw)) {
        engine->AwakeComponent(*raw);
        if (raw->IsAlive() && raw->enabled_ && activeInHierarchy_) engine->EnableComponent(*raw);
    }
    return raw;
}

Component* SceneNode::AddComponent(const ComponentType& type) {
    return AttachComponent(std::unique_ptr<Component>(type.create()), type);
}

void SceneNode::DestroyComponent(Component& c) {
    if (Engine* engine = Engine::CurrentOrNull()) engine->Destroy(c);
}

// ---- scene ----

Scene::Scene(std::string name, bool live) : name_(std::move(name)), live_(live), root_(std::make_unique<SceneNode>("")) {
    root_->isSceneRoot_ = true;
    root_->activeInHierarchy_ = live;
    root_->scene_ = this;
}

Scene::~Scene() = default;

SceneNode* Scene::Find(std::string_view path) const { return root_->Find(path); }

size_t Scene::NodeCount() const {
    size_t count = 0;
    root_->ForEachInHierarchy([&](SceneNode&) { ++count; });
    return count - 1;
}

}  // namespace shimmer
