#include "platform/core/scene_node.h"

#include <algorithm>
#include <cassert>
#include <cstring>


#include "platform/core/engine.h"
#include "platform/core/node_blocks.h"
#include "platform/services/log.h"

namespace shimmer {

SceneNode::SceneNode(std::string name) : name_(std::move(name)) {}

#if defined(SHIMMER_ASAN)
void* SceneNode::operator new(std::size_t size, std::align_val_t alignment) { return ::operator new(size, alignment); }
void SceneNode::operator delete(void* node, std::align_val_t alignment) noexcept { ::operator delete(node, alignment); }
#else
// The class is final, so `size` is always sizeof(SceneNode), the blocks' slot size.
static_assert(alignof(SceneNode) <= 64, "a slot is aligned to 64 bytes");
void* SceneNode::operator new([[maybe_unused]] std::size_t size, std::align_val_t) {
    assert(size <= detail::NodeBlocks::ForNodes().slotSize());
    return detail::NodeBlocks::ForNodes().Allocate();
}
void SceneNode::operator delete(void* node, std::align_val_t) noexcept { detail::NodeBlocks::ForNodes().Free(node); }
#endif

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
    // Stamps of the old scene mean nothing in the new one: no node is known to
    // be checked there, and the new scene's clock moves past every age the
    // nodes bring, so that every matrix made from now on is newer than theirs
    // (and a world version never comes back to a value it had).
    uint64_t newest = 0;
    ForEachInHierarchy([&](SceneNode& n) {
        n.scene_ = scene;
        n.checkedStamp_ = 0;
        newest = std::max(newest, n.worldStamp_);
    });
    if (scene && scene->transformStamp_ <= newest) scene->transformStamp_ = newest + 1;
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

using detail::Column;
using detail::Lanes;
using detail::LoadAligned;
using detail::Store;
using detail::TranslationProduct;

namespace {
// The first three columns of the product, from the local rotation * scale.
inline void LinearProduct(const Matrix4& a, const Vector4 (&b)[3], Matrix4& out) {
    const Lanes a0 = LoadAligned(&a[0]), a1 = LoadAligned(&a[1]), a2 = LoadAligned(&a[2]);
    const Lanes c0 = Column(a0, a1, a2, &b[0]), c1 = Column(a0, a1, a2, &b[1]), c2 = Column(a0, a1, a2, &b[2]);
    Store(c0, out[0]);
    Store(c1, out[1]);
    Store(c2, out[2]);
}
}  // namespace

void SceneNode::RemakeUnder(const SceneNode& p, uint64_t stamp) const noexcept {
    assert(!p.isSceneRoot_ && !placement_.localDirty);
    LinearProduct(p.world_, localLinear_, world_);
    TranslationProduct(p.world_, &placement_, world_);
    linearStamp_ = worldStamp_ = stamp;
    placement_.positionDirty = false;
}

void SceneNode::UpdateChain() const noexcept {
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
    // A node outside any scene has no stamp to trust: it is made again on
    // every read. A scene's root has no matrix of its own and is never marked checked.
    if (scene_ && !isSceneRoot_) checkedStamp_ = scene_->transformStamp_;
    if (placement_.localDirty) {
        const glm::mat3 r = glm::mat3_cast(localRotation_);
        localLinear_[0] = Vector4(r[0] * localScale_.x, 0.0f);
        localLinear_[1] = Vector4(r[1] * localScale_.y, 0.0f);
        localLinear_[2] = Vector4(r[2] * localScale_.z, 0.0f);
        MakeWorld(p, true);
    } else if (!scene_ || (p && p->linearStamp_ > worldStamp_)) {
        MakeWorld(p, true);
    } else if (placement_.positionDirty || (p && p->worldStamp_ > worldStamp_)) {
        MakeWorld(p, false);
    }
}

uint64_t SceneNode::StampNow() const { return scene_ ? scene_->transformStamp_ : worldStamp_ + 1; }

void SceneNode::MakeWorld(const SceneNode* p, bool linear) const {
    if (p) {
        if (linear) LinearProduct(p->world_, localLinear_, world_);
        TranslationProduct(p->world_, &placement_, world_);
    } else {
        if (linear) {
            world_[0] = localLinear_[0];
            world_[1] = localLinear_[1];
            world_[2] = localLinear_[2];
        }
        world_[3] = Vector4(placement_.position, 1.0f);
    }
    worldStamp_ = StampNow();
    if (linear) linearStamp_ = worldStamp_;
    placement_.localDirty = placement_.positionDirty = false;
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
