// The engine. Sections: construction and facades; frames; the component
// lifecycle (activation walks, moment lists, starts); destruction; scenes.
#include "platform/core/engine.h"

#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "platform/core/asset_store.h"
#include "platform/core/game_call.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/core/scene_file.h"
#include "platform/core/scene_load.h"
#include "platform/core/serialize.h"
#include "platform/core/time.h"

namespace shimmer {

namespace {
// Each thread has its own current engine. The constructor, the destructor, StepSeconds and the
// scene loads set it again, so several engines can take turns on one thread.
thread_local Engine* g_current = nullptr;
// What a thread without an engine (a scene-loading thread) reports as its device.
thread_local const detail::ThreadDeviceInfo* g_threadDevice = nullptr;
// A cap on one frame's game time, so a stall does not run a burst of physics steps.
constexpr double kMaxDeltaTime = 1.0 / 3.0;
// Repeated adding and subtracting of doubles can leave the accumulator a hair short of a full
// step; without this slack that step would slip to the next frame.
constexpr double kFixedSlack = 1e-9;
}  // namespace

// A variable that is set but empty counts as unset, so the search moves on to the next place
// instead of building a relative path from nothing.
std::filesystem::path DefaultSaveDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "shimmer";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "shimmer";
    return std::filesystem::current_path() / "shimmer-data";
}

std::filesystem::path DefaultAssetsDir() {
    if (const char* env = std::getenv("SHIMMER_ASSETS"); env && *env) return env;
    return SHIMMER_SOURCE_ASSETS;
}

std::filesystem::path DefaultGeneratedAssetsDir() { return SHIMMER_GENERATED_ASSETS; }

// ---- construction and facades ----

namespace detail {
// Relaxed order is enough here: the counter only has to give out distinct numbers, and no other
// data is published through it.
uint32_t NewSystemTypeIndex() {
    static std::atomic<uint32_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

uint32_t NewEngineLocalIndex() {
    static std::atomic<uint32_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

EngineLocalCell& CurrentEngineLocalCell(uint32_t index) { return Engine::Current().LocalCell(index); }
const EngineLocalCell* FindCurrentEngineLocalCell(uint32_t index) { return Engine::Current().FindLocalCell(index); }
}  // namespace detail

// The seed is read from desc_, because the parameter has already been moved from; desc_ must
// therefore stay declared before random_.
Engine::Engine(EngineDesc desc)
    : desc_(std::move(desc)), random_(desc_.seed.value_or(RandomStream::kDefaultSeed)) {
    if (desc_.assetsDir.empty()) desc_.assetsDir = DefaultAssetsDir();
    if (desc_.generatedAssetsDir.empty()) desc_.generatedAssetsDir = DefaultGeneratedAssetsDir();
    if (desc_.saveDir.empty()) desc_.saveDir = DefaultSaveDir();
    // Set before the stores, the scene and the systems are made, so that code reached from their
    // construction finds this engine. The one it displaces comes back in the destructor, so nested
    // engines must end in reverse order.
    previous_ = g_current;
    g_current = this;
    assets_ = std::make_unique<AssetStore>(desc_.assetsDir, desc_.generatedAssetsDir);
    prefs_ = std::make_unique<PrefsStore>(desc_.saveDir);
    scene_ = std::make_unique<Scene>("Untitled", /*live=*/true);
    // Destructions of a frame: room made before play (a busier frame grows it, once).
    destroyQueue_.reserve(256);
    destroyBatch_.reserve(256);
    detail::InstallPlatformSystems(*this);
}

// The order matters. Loading threads are stopped and joined while the asset store still exists,
// then the scene is unloaded while the scheduler, systems and stores can still serve OnDisable and
// OnDestroy. The engine makes itself current first, so those callbacks reach this engine and not
// another one on the thread.
Engine::~Engine() {
    g_current = this;
    CancelSceneLoad();  // the loading thread builds with the asset store
    JoinEndedLoaders();
    if (scene_) UnloadScene(*scene_);
    scene_.reset();
    scheduler_.Clear();
    systems_.clear();
    systemsByType_.clear();
    assets_.reset();
    prefs_.reset();
    // Last: the scene's components reached these (event lists, Instance references) until now.
    for (size_t i = locals_.size(); i-- > 0;)
        if (locals_[i].value) {
            locals_[i].destroy(locals_[i].value);
            locals_[i] = {};
        }
    g_current = previous_;
}

Engine& Engine::Current() {
    assert(g_current && "no engine is running");
    return *g_current;
}

Engine* Engine::CurrentOrNull() { return g_current; }

void Engine::MakeCurrent() { g_current = this; }

// A scale of 0 freezes game time, and with it the fixed steps and delays in game time, while
// Update still runs every frame and real time goes on. Negative values become 0, so game time
// never runs backwards through the scale.
void Engine::SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }

void Engine::SetScreenSize(int width, int height) {
    desc_.screenWidth = width > 0 ? width : 1;
    desc_.screenHeight = height > 0 ? height : 1;
}

float Time::time() { return static_cast<float>(Engine::Current().gameTime()); }
double Time::timeAsDouble() { return Engine::Current().gameTime(); }
float Time::deltaTime() { return static_cast<float>(Engine::Current().deltaTime()); }
float Time::realtimeSinceStartup() { return static_cast<float>(Engine::Current().realTime()); }
double Time::realtimeAsDouble() { return Engine::Current().realTime(); }
float Time::unscaledDeltaTime() { return static_cast<float>(Engine::Current().unscaledDeltaTime()); }
float Time::timeScale() { return Engine::Current().timeScale(); }
void Time::SetTimeScale(float scale) { Engine::Current().SetTimeScale(scale); }
float Time::fixedDeltaTime() { return Engine::Current().fixedDeltaTime(); }
uint64_t Time::frameCount() { return Engine::Current().frameCount(); }
// With a seed the second comes from the engine's own clock, so a run can be repeated: seed 130
// after 7.9 real seconds gives (130 + 7) % 60 = 17. Without one it is the wall clock's second.
int Time::localSeconds() {
    const Engine& e = Engine::Current();
    if (e.desc().seed) {
        const auto elapsed = static_cast<uint64_t>(e.realTime() < 0 ? 0 : e.realTime());
        return static_cast<int>((*e.desc().seed + elapsed) % 60);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    // A leap second reads as 60; it stays within the minute's seconds.
    return local.tm_sec > 59 ? 59 : local.tm_sec;
}
void Time::SetTargetFrameRate(int fps) { Engine::Current().SetTargetFrameRate(fps); }
int Time::targetFrameRate() { return Engine::Current().targetFrameRate(); }

void detail::SetThreadDeviceInfo(const ThreadDeviceInfo* info) { g_threadDevice = info; }

// The engine of this thread answers first, then the settings installed for a thread without one,
// then fixed defaults. The other Device and Screen calls follow the same order.
DevicePlatform Device::platform() {
    if (Engine* e = Engine::CurrentOrNull()) return e->desc().platform;
    return g_threadDevice ? g_threadDevice->platform : DevicePlatform::Desktop;
}
RunMode Device::mode() {
    if (Engine* e = Engine::CurrentOrNull()) return e->desc().mode;
    return g_threadDevice ? g_threadDevice->mode : RunMode::Play;
}
int Screen::width() {
    if (Engine* e = Engine::CurrentOrNull()) return e->desc().screenWidth;
    return g_threadDevice ? g_threadDevice->screenWidth : 540;
}
int Screen::height() {
    if (Engine* e = Engine::CurrentOrNull()) return e->desc().screenHeight;
    return g_threadDevice ? g_threadDevice->screenHeight : 960;
}

const char* ToString(DevicePlatform p) {
    switch (p) {
        case DevicePlatform::Android: return "Android";
        case DevicePlatform::IOS: return "iOS";
        case DevicePlatform::Desktop: return "desktop";
        case DevicePlatform::Editor: return "editor";
    }
    return "?";
}

// ---- frames ----

void Engine::Step() {
    // A fixed frame time takes the wall clock out of the frame, so each Step advances by the same
    // amount however long it really took.
    if (desc_.fixedFrameTime > 0) {
        StepSeconds(desc_.fixedFrameTime);
        return;
    }
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // The first step has no earlier reading to subtract, so it counts as a sixtieth of a second.
    const double dt = lastRealClock_ < 0 ? 1.0 / 60.0 : now - lastRealClock_;
    lastRealClock_ = now;
    StepSeconds(dt);
}

// Runs one whole frame. The clocks move first, so that everything called later in the frame sees
// the same times. Destructions come before the scene swap, and both wait until updates, routines
// and drawing are done, so that no list is being walked when the tree changes.
void Engine::StepSeconds(double unscaledDt) {
    g_current = this;
    ++frameCount_;
    unscaledDeltaTime_ = unscaledDt;
    realTime_ += unscaledDt;
    // Only game time is capped, and the cap applies before the scale: a stall of 0.5 s at scale 2
    // adds 0.667 to game time but 0.5 to real time.
    deltaTime_ = std::min(unscaledDt, kMaxDeltaTime) * timeScale_;
    gameTime_ += deltaTime_;
    scheduler_.SetClock(gameTime_, realTime_, frameCount_);
    // Polled early, so a load that has finished is marked done for the whole frame before
    // DoPendingSceneLoad swaps the scene at its end.
    PollSceneLoad();

    for (auto& s : systems_) s->BeginFrame();

    fixedAccumulator_ += deltaTime_;
    // The remainder carries over: with a step of 0.02, a frame of 0.05 runs two steps and leaves
    // 0.01 for the next. The slack can leave the accumulator below zero by up to 1e-9, which the
    // next frame makes up.
    while (fixedAccumulator_ + kFixedSlack >= fixedDeltaTime_) {
        fixedAccumulator_ -= fixedDeltaTime_;
        inFixedStep_ = true;
        CallList(fixedList_, fixedHoles_, "FixedUpdate", [](Component& c) { c.FixedUpdate(); });
        for (auto& s : systems_) s->FixedStep(static_cast<float>(fixedDeltaTime_));
        inFixedStep_ = false;
    }

    // Starts run after the fixed steps and before Update. A component enabled during Awake or a
    // fixed step is thus started in time for this frame's Update, but gets its first FixedUpdate
    // in a later frame.
    RunStarts();
    CallList(updateList_, updateHoles_, "Update", [](Component& c) { c.Update(); });
    scheduler_.RunDue();
    for (auto& s : systems_) s->AfterUpdate();
    CallList(lateList_, lateHoles_, "LateUpdate", [](Component& c) { c.LateUpdate(); });
    for (auto& s : systems_) s->Render();
    scheduler_.RunEndOfFrame();
    // Delayed destructions that have come due join the ones requested this frame, so both go
    // through the same flush.
    scheduler_.TakeDueDestructions(destroyQueue_);
    FlushDestroyQueue();
    DoPendingSceneLoad();
    for (auto& s : systems_) s->EndFrame();
}

// Walks one moment list by index, since a callback may append to it and move its storage.
// Components disabled on the way leave null slots, which are skipped. Closing these gaps moves
// entries, so it waits until no walk is under way and the holes exceed both 16 and a quarter of
// the list: with 100 slots, 25 holes stay and 26 are closed.
template <class F>
void Engine::CallList(std::vector<Component*>& list, size_t& holes, const char* method, F&& f) {
    ++listWalkDepth_;
    // Components listed during the walk have not started yet and wait for the next frame.
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = list[i];
        if (c && c->started_) GuardedCall(c, method, [&] { f(*c); });
    }
    --listWalkDepth_;
    if (listWalkDepth_ == 0 && holes > 16 && holes * 4 > list.size()) Compact(list, holes);
}

// Moving a component also changes the slot it remembers, so the matching index is rewritten here;
// a stale one would make Unlist clear another component's entry. The list is recognised by its
// address, so a new moment list needs a branch of its own. Must not run while a list is being
// walked.
void Engine::Compact(std::vector<Component*>& list, size_t& holes) {
    // Keeps the order.
    size_t out = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        Component* c = list[i];
        if (!c) continue;
        list[out] = c;
        int32_t idx = static_cast<int32_t>(out);
        if (&list == &updateList_) c->updateIndex_ = idx;
        else if (&list == &fixedList_) c->fixedIndex_ = idx;
        else c->lateIndex_ = idx;
        ++out;
    }
    list.resize(out);
    holes = 0;
}

void Engine::ReserveForScene(SceneNode& root) {
    size_t all = 0, update = 0, fixed = 0, late = 0;
    // The type flags are added as 0 or 1, which counts the components that override each moment.
    root.ForEachInHierarchy([&](SceneNode& n) {
        for (const auto& c : n.components_) {
            const ComponentType& t = c->type();
            ++all;
            update += t.hasUpdate;
            fixed += t.hasFixedUpdate;
            late += t.hasLateUpdate;
        }
    });
    // Every component of the scene, active or not, plus the holes that components
    // disabled and enabled again leave until the next compaction (up to a third of
    // the list, see CallList): a part or a panel that wakes mid-level then lists its
    // components without allocating. A scene that makes more grows the lists.
    auto room = [](const std::vector<Component*>& list, size_t more) { return list.size() + more + more / 3 + 32; };
    // For example, 300 updating components on an empty list reserve 300 + 100 + 32 = 432 slots.
    updateList_.reserve(room(updateList_, update));
    fixedList_.reserve(room(fixedList_, fixed));
    lateList_.reserve(room(lateList_, late));
    startQueue_.reserve(all + 32);
    startBatch_.reserve(all + 32);
}

// An index of -1 means not listed, so listing twice does nothing and a component never appears
// twice in one list.
void Engine::List(std::vector<Component*>& list, int32_t& index, Component* c) {
    if (index >= 0) return;
    index = static_cast<int32_t>(list.size());
    list.push_back(c);
}

// Leaves a hole instead of erasing: a walk in progress keeps its place, and the slots remembered
// by the other components stay right.
void Engine::Unlist(std::vector<Component*>& list, size_t& holes, int32_t& index) {
    if (index < 0) return;
    list[static_cast<size_t>(index)] = nullptr;
    ++holes;
    index = -1;
}

// ---- component lifecycle ----

bool Engine::CallsAllowed(const Component& c) const {
    // Outside play, a component whose class does not ask for edit mode is passed over by
    // ActivateSubtree. It is then never awoken there, so it gets no OnDestroy either.
    return desc_.mode == RunMode::Play || c.type().runInEditMode;
}

// The flag is set before the call, so an Awake that leads back to its own node's activation does
// not run twice.
void Engine::AwakeComponent(Component& c) {
    if (c.awoken_) return;
    c.awoken_ = true;
    GuardedCall(&c, "Awake", [&] { c.Awake(); });
}

// The state is complete before OnEnable is called: if that callback disables the component again,
// DisableComponent finds it live and takes it back out of the lists.
void Engine::EnableComponent(Component& c) {
    if (c.live_ || !c.IsAlive()) return;
    c.live_ = true;
    const ComponentType& t = c.type();
    if (t.hasUpdate) List(updateList_, c.updateIndex_, &c);
    if (t.hasFixedUpdate) List(fixedList_, c.fixedIndex_, &c);
    if (t.hasLateUpdate) List(lateList_, c.lateIndex_, &c);
    // Start runs once in a component's life. The queued flag keeps a component that is disabled
    // and enabled again before its Start from entering the queue twice.
    if (!c.started_ && !c.startQueued_) {
        c.startQueued_ = true;
        startQueue_.push_back(&c);
    }
    GuardedCall(&c, "OnEnable", [&] { c.OnEnable(); });
}

// Undoes the listing before OnDisable. An entry in the start queue is left alone, because
// RunStarts drops it when it finds the component no longer live.
void Engine::DisableComponent(Component& c) {
    if (!c.live_) return;
    c.live_ = false;
    Unlist(updateList_, updateHoles_, c.updateIndex_);
    Unlist(fixedList_, fixedHoles_, c.fixedIndex_);
    Unlist(lateList_, lateHoles_, c.lateIndex_);
    GuardedCall(&c, "OnDisable", [&] { c.OnDisable(); });
}

// Does not look at the parent, so callers must only pass a node whose parent is active. Each
// component is awoken and enabled before the next one, and a node's components come before its
// children.
void Engine::ActivateSubtree(SceneNode& n) {
    if (n.activeInHierarchy_ || !n.activeSelf_ || !n.scene_ || !n.scene_->live()) return;
    n.activeInHierarchy_ = true;
    // While this count is above zero DestroyImmediate is put off, so the components and children
    // being walked are not freed under the loops.
    ++walkDepth_;
    // Walk by index: a callback may add components or children (they activate on their own).
    for (size_t i = 0; i < n.components_.size() && n.activeInHierarchy_; ++i) {
        Component& c = *n.components_[i];
        if (!CallsAllowed(c) || c.destroyPending_) continue;
        AwakeComponent(c);
        // Checked again after Awake, which may have disabled the component or deactivated the
        // node. The loop conditions do the same: once the node is inactive, the rest of its
        // subtree is left asleep.
        if (c.enabled_ && n.activeInHierarchy_ && c.IsAlive()) EnableComponent(c);
    }
    for (size_t i = 0; i < n.children_.size() && n.activeInHierarchy_; ++i) ActivateSubtree(*n.children_[i]);
    --walkDepth_;
}

// The flag is cleared first, so callbacks already see the node as inactive. Routines are stopped
// after OnDisable, which also catches one started by that callback. Disabling a component alone
// does not stop its routines here.
void Engine::DeactivateSubtree(SceneNode& n) {
    if (!n.activeInHierarchy_) return;
    n.activeInHierarchy_ = false;
    ++walkDepth_;
    for (size_t i = 0; i < n.components_.size(); ++i) {
        Component& c = *n.components_[i];
        DisableComponent(c);
        scheduler_.StopAll(c);  // routines stop with their node
    }
    for (size_t i = 0; i < n.children_.size(); ++i) DeactivateSubtree(*n.children_[i]);
    --walkDepth_;
}

// Repeats until the queue stays empty, so a component enabled by another's Start is itself started
// in the same frame. Entries are references, and those whose component has been destroyed come
// back null.
void Engine::RunStarts() {
    while (!startQueue_.empty()) {
        // Swapped with a kept batch, so neither list is reallocated frame after frame.
        startBatch_.swap(startQueue_);
        for (const Ref<Component>& r : startBatch_) {
            Component* c = r.Get();
            if (!c) continue;
            // Cleared even when Start is skipped; otherwise EnableComponent would take the
            // component for queued and never queue it again.
            c->startQueued_ = false;
            if (c->started_ || !c->live_) continue;  // a disabled one is queued again when enabled
            c->started_ = true;
            GuardedCall(c, "Start", [&] { c->Start(); });
        }
        startBatch_.clear();
    }
}

// ---- nodes and destruction ----

SceneNode* Engine::CreateNode(std::string name) {
    return Attach(std::make_unique<SceneNode>(std::move(name)), nullptr);
}

// The scene pointer must be set before activation, because ActivateSubtree ignores nodes that are
// not in a live scene. Under an inactive parent the node stays asleep until that parent is
// activated.
SceneNode* Engine::Attach(std::unique_ptr<SceneNode> node, SceneNode* parent) {
    if (!parent) parent = &scene_->root();
    SceneNode* raw = node.get();
    parent->AddChildNode(std::move(node));
    raw->SetSceneRecursive(parent->scene_);
    if (parent->activeInHierarchy_) ActivateSubtree(*raw);
    return raw;
}

SceneNode* Engine::Instantiate(const SceneNode& original, SceneNode* parent) {
    if (parent && (!parent->scene_ || !parent->scene_->live())) {
        Log::Error("Instantiate: the parent \"" + parent->PathName() + "\" is not in the active scene");
        return nullptr;
    }
    std::unique_ptr<SceneNode> copy = CloneTree(original);
    // Recorded before Attach, since attaching can already run Awake on the copy.
    copy->templateSource_ = assets_->TemplatePathOf(&original);
    return Attach(std::move(copy), parent);
}

// The object is only queued and stays usable until the flush at the end of the frame. The pending
// flag makes repeated calls harmless and keeps ActivateSubtree from waking a component that is
// about to go. A delayed request sets no flag until it is due.
void Engine::Destroy(Object& object, float delay) {
    if (auto* n = dynamic_cast<SceneNode*>(&object); n && (n->isSceneRoot_ || n->isTemplate())) {
        Log::Error("Destroy: \"" + n->name() + "\" is a template or a scene root and cannot be destroyed");
        return;
    }
    if (delay > 0) {
        scheduler_.ScheduleDestroy(object, delay);
        return;
    }
    if (object.destroyPending_) return;
    object.destroyPending_ = true;
    destroyQueue_.push_back(&object);
}

void Engine::DestroyImmediate(Object& object) {
    if (walkDepth_ > 0) {
        Log::Warning("DestroyImmediate during an activation walk: the tree is busy, so it waits for the end of the frame");
        Destroy(object);
        return;
    }
    if (auto* n = dynamic_cast<SceneNode*>(&object)) {
        if (n->isSceneRoot_ || n->isTemplate()) {
            Log::Error("DestroyImmediate: \"" + n->name() + "\" is a template or a scene root and cannot be destroyed");
            return;
        }
        DestroyNow(*n);
    } else if (auto* c = dynamic_cast<Component*>(&object)) {
        DestroyComponentNow(*c);
    }
}

// Repeats because an OnDestroy may queue more objects. If a node and its child are both queued,
// destroying the node first empties the child's reference, and the child is then skipped.
void Engine::FlushDestroyQueue() {
    while (!destroyQueue_.empty()) {
        destroyBatch_.swap(destroyQueue_);
        for (const Ref<Object>& r : destroyBatch_) {
            Object* o = r.Get();
            if (!o) continue;
            o->destroyPending_ = false;
            if (auto* n = dynamic_cast<SceneNode*>(o)) DestroyNow(*n);
            else if (auto* c = dynamic_cast<Component*>(o)) DestroyComponentNow(*c);
        }
        destroyBatch_.clear();
    }
}

// A component that was never awoken gets no OnDestroy. The raised walk count makes a
// DestroyImmediate from the callbacks wait, so the component list does not change under this call.
void Engine::DestroyComponentNow(Component& c) {
    if (!c.IsAlive()) return;
    ++walkDepth_;
    DisableComponent(c);
    if (c.awoken_ && c.node_->scene_ && c.node_->scene_->live()) GuardedCall(&c, "OnDestroy", [&] { c.OnDestroy(); });
    scheduler_.Forget(c);
    --walkDepth_;
    // References must turn null before the memory goes. The erase below frees the component, so c
    // may not be used after it.
    c.InvalidateHandle();
    auto& comps = c.node_->components_;
    std::erase_if(comps, [&](const std::unique_ptr<Component>& p) { return p.get() == &c; });
}

// Works in two passes: every OnDestroy in the subtree runs first, while references among its nodes
// and components still resolve, and only then are all handles invalidated. The memory is freed
// last.
void Engine::DestroyNow(SceneNode& node) {
    if (!node.IsAlive() || node.destroying_) return;
    node.destroying_ = true;
    if (node.activeInHierarchy_) DeactivateSubtree(node);
    ++walkDepth_;
    const bool live = node.scene_ && node.scene_->live();
    node.ForEachInHierarchy([&](SceneNode& n) {
        // Marks each descendant too, so a nested DestroyNow on one of them returns at once.
        n.destroying_ = true;
        for (size_t i = 0; i < n.components_.size(); ++i) {
            Component& c = *n.components_[i];
            if (live && c.awoken_) GuardedCall(&c, "OnDestroy", [&] { c.OnDestroy(); });
            scheduler_.Forget(c);
            // Usually already done by the deactivation above, and then it has no effect. It
            // matters for a component that a callback enabled again, whose slot would otherwise
            // point to freed memory.
            Unlist(updateList_, updateHoles_, c.updateIndex_);
            Unlist(fixedList_, fixedHoles_, c.fixedIndex_);
            Unlist(lateList_, lateHoles_, c.lateIndex_);
        }
    });
    node.ForEachInHierarchy([](SceneNode& n) {
        for (auto& c : n.components_) c->InvalidateHandle();
        n.InvalidateHandle();
    });
    --walkDepth_;
    if (node.parent_) {
        // Detaching hands over ownership, and the reset then frees the whole subtree. A node
        // without a parent is left to whoever owns it.
        std::unique_ptr<SceneNode> owned = node.parent_->DetachChild(&node);
        owned.reset();
    }
}

// ---- scenes ----

void Engine::UnloadScene(Scene& scene) {
    // Systems are told first, while the scene's nodes still exist.
    for (auto& s : systems_) s->SceneUnloading();
    SceneNode& root = scene.root();
    while (root.ChildCount() > 0) DestroyNow(*root.GetChild(root.ChildCount() - 1));
    startQueue_.clear();
    // The lists are now mostly holes: the next scene lists from the front.
    if (listWalkDepth_ == 0) {
        Compact(updateList_, updateHoles_);
        Compact(fixedList_, fixedHoles_);
        Compact(lateList_, lateHoles_);
    }
}

// Does not ask CallsAllowed, so components that do not run in edit mode are validated as well.
void Engine::ValidateScene() {
    // By reference from the top: a validation that adds nodes or components (it should
    // not) is walked or not, but never through a freed pointer.
    std::vector<Ref<Component>> all;
    scene_->root().ForEachInHierarchy([&](SceneNode& n) {
        for (auto& c : n.components_) all.emplace_back(c.get());
    });
    for (const Ref<Component>& r : all)
        if (Component* c = r.Get()) GuardedCall(c, "OnValidate", [&] { c->OnValidate(); });
}

// Only notes the name; the swap comes at the end of the frame, and the last of several requests
// wins.
void Engine::LoadScene(std::string name) { pendingScene_ = std::move(name); }

void Engine::DoPendingSceneLoad() {
    if (pendingScene_) {
        std::string name = std::move(*pendingScene_);
        // Cleared before loading, so a LoadScene call made by an Awake in the new scene is kept
        // for the next frame. The background load is dropped even if this one then fails.
        pendingScene_.reset();
        CancelSceneLoad();  // the later request wins
        LoadSceneNow(name);
        return;
    }
    if (asyncLoad_ && asyncLoad_->done_) {
        // Taken out of asyncLoad_ before the install, so an Awake that starts another background
        // load does not cancel the one being installed.
        const std::shared_ptr<SceneLoadOperation> op = std::move(asyncLoad_);
        InstallScene(op->name_, *op->built_);
        op->built_.reset();
    }
}

// Builds the new tree in a loose container, away from the running scene. On a LoadError the
// container is dropped, the error is logged and the current scene plays on.
bool Engine::LoadSceneNow(const std::string& name) {
    g_current = this;
    auto container = std::make_unique<SceneNode>("<scene>");
    try {
        const std::string rel = SceneFilePath(name);
        const Json& doc = assets_->ReadJson(rel);
        BuildSceneFile(doc, assets_->ShownPath(rel), *container, *assets_);
    } catch (const LoadError& e) {
        Log::Error(e.what());
        return false;
    }
    InstallScene(name, *container);
    return true;
}

void Engine::InstallScene(const std::string& name, SceneNode& container) {
    // The new scene is complete: only now does the old one go.
    UnloadScene(*scene_);
    scene_ = std::make_unique<Scene>(name, /*live=*/true);
    SceneNode& root = scene_->root();
    root.AdoptChildren(container);
    root.SetSceneRecursive(scene_.get());
    // Set directly, because the root itself is not activated as a subtree; its children are,
    // below, once the systems know the scene and the lists have room.
    root.activeInHierarchy_ = true;
    for (auto& s : systems_) s->SceneInstalled(*scene_);
    ReserveForScene(root);
    // Every node exists before the first Awake, so Awake may look anywhere in the scene.
    for (size_t i = 0; i < root.ChildCount(); ++i) ActivateSubtree(*root.GetChild(i));
    prefs_->Checkpoint();  // a quiet moment to fold the prefs log into the database
    ++sceneLoads_;
}

// Returns null when the file is missing, and a load already under way then continues, since it is
// cancelled only after this check.
std::shared_ptr<SceneLoadOperation> Engine::LoadSceneAsync(std::string name) {
    g_current = this;
    std::string rel;
    try {
        rel = SceneFilePath(name);
        // Only whether the file is there is asked here; reading it is the loading thread's work.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(assets_->Resolve(rel), ec))
            throw LoadError("no scene \"" + name + "\" (expected the file " + assets_->ShownPath(rel) + ")");
    } catch (const LoadError& e) {
        Log::Error(e.what());
        return nullptr;
    }
    CancelSceneLoad();
    JoinEndedLoaders();
    auto op = std::shared_ptr<SceneLoadOperation>(new SceneLoadOperation(std::move(name), std::move(rel)));
    SceneLoadOperation::Setup setup;
    // The loading thread has no current engine to ask, so the device settings it needs are handed
    // over here.
    setup.assets = assets_.get();
    setup.platform = desc_.platform;
    setup.mode = desc_.mode;
    setup.screenWidth = desc_.screenWidth;
    setup.screenHeight = desc_.screenHeight;
    setup.pacer = loadPacer_;
    for (auto& s : systems_)
        if (auto task = s->LoadingThreadTask()) setup.tasks.push_back(std::move(task));
    op->Start(std::move(setup));
    asyncLoad_ = op;
    return op;
}

// Messages gathered by the loading thread are written to the log here, on the engine's thread. A
// failed load is let go at once, and a caller still holding the operation sees it marked failed.
void Engine::PollSceneLoad() {
    SceneLoadOperation* op = asyncLoad_.get();
    if (!op || op->done_ || !op->Finished()) return;
    // Its results are published (Finished); the thread itself may still be on its way out,
    // and under load that can take milliseconds, so it is joined later, long gone by then.
    endedLoaders_.push_back(std::move(op->thread_));
    for (auto& [level, line] : op->lines_) Log::Write(level, line);
    op->lines_.clear();
    if (op->ok_) {
        op->progress_.store(1.0f, std::memory_order_relaxed);
        op->done_ = true;  // the swap comes at the end of this frame
    } else {
        op->failed_ = true;
        asyncLoad_.reset();
    }
}

// A std::thread that is still joinable ends the program when destroyed, so each one moved into
// this list must be joined before the list is cleared.
void Engine::JoinEndedLoaders() {
    for (std::thread& t : endedLoaders_) t.join();
    endedLoaders_.clear();
}

// Also covers a load that is complete and waiting for its swap: done is taken back and failed set,
// so a caller holding the operation does not wait for a scene that will not come.
void Engine::CancelSceneLoad() {
    if (!asyncLoad_) return;
    const std::shared_ptr<SceneLoadOperation> op = std::move(asyncLoad_);
    op->Cancel();
    op->done_ = false;
    op->failed_ = true;
    op->built_.reset();
}

}  // namespace shimmer
