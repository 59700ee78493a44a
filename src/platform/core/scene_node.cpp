#include "platform/core/scene_node.h"

#include <algorithm>
#include <cassert>
#include <cstring>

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
    if (watched_ && scene_) ++scene_->watchedStamp_;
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
    if (child->watched_) {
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
    // Stamps of the old scene mean nothing in the new one, where the subtree is
    // computed afresh on the first read. Outside any scene every node checks its
    // parent's version, which counts in another scene's numbers: all are made again.
    ForEachInHierarchy([scene](SceneNode& n) {
        n.scene_ = scene;
        n.checkedStamp_ = 0;
        if (!scene) n.localDirty_ = true;
    });
    localDirty_ = true;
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
    for (SceneNode* n = this; n && !n->watched_; n = n->parent_) n->watched_ = true;
}

void SceneNode::SetLocalPosition(const Vector3& p) {
    localPosition_ = p;
    MarkTransformDirty();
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

inline Lanes Splat(Lanes v, int i) {
    switch (i) {
        case 0: return __builtin_shufflevector(v, v, 0, 0, 0, 0);
        case 1: return __builtin_shufflevector(v, v, 1, 1, 1, 1);
        case 2: return __builtin_shufflevector(v, v, 2, 2, 2, 2);
        default: return __builtin_shufflevector(v, v, 3, 3, 3, 3);
    }
}

// Writes three rows and the affine bottom row (0 0 0 1) as the four columns of a matrix.
inline void StoreRows(Lanes r0, Lanes r1, Lanes r2, Matrix4& out) {
    const Lanes r3 = {0.0f, 0.0f, 0.0f, 1.0f};
    const Lanes lo01 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
    const Lanes lo23 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const Lanes hi01 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const Lanes hi23 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    const Lanes c0 = __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5);
    const Lanes c1 = __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7);
    const Lanes c2 = __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5);
    const Lanes c3 = __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7);
    std::memcpy(&out[0], &c0, sizeof c0);
    std::memcpy(&out[1], &c1, sizeof c1);
    std::memcpy(&out[2], &c2, sizeof c2);
    std::memcpy(&out[3], &c3, sizeof c3);
}

// A parent's affine world matrix spread for the products with its children:
// entry (column k, row r) of its upper 3x3 block in all four lanes, and row r
// of its translation in the last lane with -0 in the others (adding -0 leaves
// every number as it is, so the three columns without a translation term are
// summed exactly as without the addition).
struct ParentLanes {
    Lanes a[3][3];  // [k][r]
    Lanes t[3];     // [r]

    explicit ParentLanes(const Matrix4& m) {
        for (int k = 0; k < 3; ++k) {
            const Lanes col = Load(m[k]);
            for (int r = 0; r < 3; ++r) a[k][r] = Splat(col, r);
        }
        const Lanes col3 = Load(m[3]);
        const Lanes negZero = {-0.0f, -0.0f, -0.0f, -0.0f};
        for (int r = 0; r < 3; ++r) t[r] = __builtin_shufflevector(negZero, Splat(col3, r), 0, 1, 2, 7);
    }

    // parent * local for an affine local matrix given by rows. Row r, four
    // columns at a time: entry (j, r) is summed in the order of the general
    // product, ((a0r * b0 + a1r * b1) + a2r * b2) + a3r * [j == 3], without the
    // terms that are known zeros.
    void Product(const Vector4 (&local)[3], Matrix4& out) const {
        const Lanes l0 = Load(local[0]), l1 = Load(local[1]), l2 = Load(local[2]);
        const Lanes r0 = a[0][0] * l0 + a[1][0] * l1 + a[2][0] * l2 + t[0];
        const Lanes r1 = a[0][1] * l0 + a[1][1] * l1 + a[2][1] * l2 + t[1];
        const Lanes r2 = a[0][2] * l0 + a[1][2] * l1 + a[2][2] * l2 + t[2];
        StoreRows(r0, r1, r2, out);
    }
};

// The world matrix of a node at the top: its local matrix with the bottom row.
inline void TopProduct(const Vector4 (&local)[3], Matrix4& out) {
    StoreRows(Load(local[0]), Load(local[1]), Load(local[2]), out);
}
}  // namespace

void SceneNode::RebuildLocal() const {
    // Translation * rotation * scale, column by column, stored by rows.
    const glm::mat3 r = glm::mat3_cast(localRotation_);
    const Vector3 c0 = r[0] * localScale_.x, c1 = r[1] * localScale_.y, c2 = r[2] * localScale_.z;
    const Vector3& c3 = localPosition_;
    for (int row = 0; row < 3; ++row) local_[row] = Vector4(c0[row], c1[row], c2[row], c3[row]);
    localDirty_ = false;
}

void SceneNode::RefreshWorld() const {
    if (!scene_) {
        UpdateLooseWorld();
        return;
    }
    // Up to the first checked ancestor (the scene's root has no parent): the
    // topmost moved node on the way has moved with everything below it.
    const uint64_t stamp = scene_->transformStamp_;
    const SceneNode* top = nullptr;
    const SceneNode* stop = this;
    for (const SceneNode* n = this; n && n->checkedStamp_ != stamp; n = n->parent_) {
        if (n->localDirty_) top = n;
        stop = n->parent_;
    }
    if (top && top->isSceneRoot_) {
        // A whole scene arrived at once: its root's matrix is the identity.
        top->localDirty_ = false;
        for (const auto& child : top->children_) scene_->RefreshSubtree(*child);
    } else if (top) {
        scene_->RefreshSubtree(*top);
    }
    // The nodes passed over above the moved one were up to date all along.
    for (const SceneNode* n = this; n != stop; n = n->parent_) n->checkedStamp_ = stamp;
}

void SceneNode::UpdateLooseWorld() const {
    const SceneNode* p = parent_ && !parent_->isSceneRoot_ ? parent_ : nullptr;
    if (p) (void)p->localToWorldMatrix();
    if (localDirty_) RebuildLocal();
    else if (!p || parentVersion_ == p->worldVersion_) return;
    if (p) {
        ParentLanes(p->world_).Product(local_, world_);
        parentVersion_ = p->worldVersion_;
    } else {
        TopProduct(local_, world_);
    }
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

namespace {
constexpr size_t kPrefetchAhead = 6;
}  // namespace

void Scene::RefreshSubtree(const SceneNode& top) {
    const SceneNode* p = top.parent_ && !top.parent_->isSceneRoot_ ? top.parent_ : nullptr;
    if (top.localDirty_) top.RebuildLocal();
    if (p) {
        ParentLanes(p->world_).Product(top.local_, top.world_);
    } else {
        TopProduct(top.local_, top.world_);
    }
    ++top.worldVersion_;
    const uint64_t stamp = transformStamp_;
    top.checkedStamp_ = stamp;
    if (top.children_.empty()) return;

    // Depth first without recursion (a chain of nodes can be deeper than the
    // stack), each parent spread into lanes once for its run of children.
    pass_.clear();
    pass_.push_back({&top, 0});
    while (!pass_.empty()) {
        PassStep& step = pass_.back();
        const SceneNode& parent = *step.node;
        const ParentLanes lanes(parent.world_);
        const size_t count = parent.children_.size();
        size_t i = step.next;
        const SceneNode* descend = nullptr;
        for (; i < count; ++i) {
            // Nodes are apart in memory: ask for the lines of a child a few
            // places ahead while this one is computed.
            if (i + kPrefetchAhead < count) {
                const char* ahead = reinterpret_cast<const char*>(parent.children_[i + kPrefetchAhead].get());
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + 64, 1);
                __builtin_prefetch(ahead + 128);
            }
            const SceneNode& c = *parent.children_[i];
            if (c.localDirty_) c.RebuildLocal();
            lanes.Product(c.local_, c.world_);
            ++c.worldVersion_;
            c.checkedStamp_ = stamp;
            if (!c.children_.empty()) {
                descend = &c;
                ++i;
                break;
            }
        }
        step.next = i;
        if (descend) pass_.push_back({descend, 0});
        else pass_.pop_back();
    }
}

size_t Scene::NodeCount() const {
    size_t count = 0;
    root_->ForEachInHierarchy([&](SceneNode&) { ++count; });
    return count - 1;
}

}  // namespace shimmer
