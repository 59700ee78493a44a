// Scene files: the builder (file -> detached tree), the copier (tree -> tree
// with references remapped) and the writer (tree -> file form).
#include "platform/core/scene_file.h"

#include <algorithm>

#include "platform/core/asset_store.h"
#include "platform/core/json_file.h"
#include "platform/core/file_io.h"
#include "platform/services/device.h"
#include "platform/services/log.h"
#include "platform/core/registry.h"
#include "platform/core/serialize.h"

namespace shimmer {

// Loads by walking the parsed JSON into nodes and components under a container, and saves by
// walking a tree back into JSON. Loading runs from Build through BuildNodes to the recursive
// BuildNode; the deferred work and the checks wait until the whole node list exists, and Prepare
// comes last. A node that places a template is made by Clone, the same copier that CloneTree uses.
// LoadContext is shared by one whole build and carries the JSON path for error messages and the
// running node count. DumpNode takes the matching source entry along, so keys the file wrote are
// kept. Saving with an asset store first loads the new text into a scratch tree, and only then
// replaces the file.
class SceneBuilder {
public:
    static void Build(const Json& doc, const std::string& file, SceneNode& container, AssetStore& assets,
                      std::function<void()> onNodeEntry);
    static std::unique_ptr<SceneNode> Clone(const SceneNode& original);
    static void BuildNodes(LoadContext& ctx, const Json& doc, SceneNode& container);
    // Lets every component of a built tree prepare what it derives from its fields.
    static void Prepare(SceneNode& container);
    // `source`: the node's object in the file it came from, or null.
    static Json DumpNode(const SceneNode& n, SaveContext& ctx, const AssetStore* assets, bool onlyChanged,
                         const Json* source);

private:
    // `depth` is 1 for an entry of the file's top list and grows by one with each "children"
    // level. The new node is added to `parent`.
    static void BuildNode(LoadContext& ctx, const Json& j, SceneNode& parent, int depth);
    static void CountNodes(LoadContext& ctx, int depth, const SceneNode* placed);
    static void ReadTransform(LoadContext& ctx, const Json& j, SceneNode& node);
    // `table` and `pairs` are filled across the whole recursion, so the caller passes empty ones
    // and uses them only once the outermost call has returned.
    static std::unique_ptr<SceneNode> CloneNode(const SceneNode& src, RemapTable& table,
                                                std::vector<std::pair<const Component*, Component*>>& pairs);
};

namespace {
// The builder demands exactly this text and the writers put it in each document, so changing it
// makes files written before unloadable.
constexpr const char* kFormat = "shimmer/1";

// Fails at the first key that is not in `allowed`. The key is pushed first so that the error's
// path points at it; no Pop follows because Fail does not return. `j` must already be known to be
// an object, since only object iterators have keys.
void CheckKeys(LoadContext& ctx, const Json& j, std::initializer_list<const char*> allowed, const char* what) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool ok = false;
        for (const char* a : allowed) ok = ok || it.key() == a;
        if (!ok) {
            ctx.Push(it.key());
            ctx.Fail("unknown key " + QuotedText(it.key()) + " in " + what);
        }
    }
}
}  // namespace

// Nodes are added to `container` as they are read, so after an exception it may hold part of the
// tree.
void SceneBuilder::Build(const Json& doc, const std::string& file, SceneNode& container, AssetStore& assets,
                         std::function<void()> onNodeEntry) {
    LoadContext ctx(file, &container, &assets);
    // The answer belongs to the calling thread: a scene-loading thread has set its own mode
    // through SetThreadDeviceInfo before it gets here.
    ctx.lenient = Device::isPlaying();
    ctx.onNodeEntry = std::move(onNodeEntry);
    try {
        BuildNodes(ctx, doc, container);
    } catch (const Json::exception& e) {
        // Every value is checked before it is taken, so this is a missed case; still one line.
        ctx.Fail(std::string("unreadable value: ") + e.what());
    }
    // The file loaded: only now are the templates it left out worth a line each.
    for (const std::string& error : ctx.skippedTemplates) Log::Error(error);
    // Has to follow BuildNodes, whose last steps finish the deferred work, so that components
    // derive their data from complete fields.
    Prepare(container);
}

void SceneBuilder::Prepare(SceneNode& container) {
    // Parents before children, components in their order; copies of templates took what
    // their originals prepared, so they have nothing left to do.
    std::vector<SceneNode*> stack{&container};
    // An explicit stack keeps the walk off the call stack, however deep the tree is.
    while (!stack.empty()) {
        SceneNode* n = stack.back();
        stack.pop_back();
        for (const auto& c : n->components_)
            if (const FieldOps* ops = c->type_->ops; ops && ops->prepare) ops->prepare(*c);
        // Pushed last to first, so the first child is popped next. With children A and B the stack
        // gets B, then A, and A's whole subtree is handled before B. The test before the decrement
        // also makes an unsigned zero size end the loop at once.
        for (size_t i = n->children_.size(); i-- > 0;) stack.push_back(n->children_[i].get());
    }
}

// Checks the document from the outside in, each test making the next one possible. The code relies
// on Fail not returning: right after the test for a missing "format", the iterator is
// dereferenced. "name" is accepted here but its value is not read.
void SceneBuilder::BuildNodes(LoadContext& ctx, const Json& doc, SceneNode& container) {
    if (!doc.is_object()) ctx.Fail("found " + DescribeJson(doc) + " (expected an object with \"format\" and \"nodes\")");
    CheckKeys(ctx, doc, {"format", "name", "nodes"}, "a scene file");
    auto format = doc.find("format");
    if (format == doc.end()) ctx.Fail("no \"format\" (expected \"" + std::string(kFormat) + "\")");
    ctx.Push("format");
    // The type test comes first because taking a string from another kind of value would throw a
    // JSON exception instead of this message.
    if (!format->is_string() || format->get<std::string>() != kFormat)
        ctx.Fail("found " + DescribeJson(*format) + " (expected \"" + kFormat + "\")");
    ctx.Pop();
    auto nodes = doc.find("nodes");
    if (nodes == doc.end()) ctx.Fail("no \"nodes\" (expected an array of nodes)");
    ctx.Push("nodes");
    if (!nodes->is_array()) ctx.Fail("found " + DescribeJson(*nodes) + " (expected an array of nodes)");
    for (size_t i = 0; i < nodes->size(); ++i) {
        ctx.Push(std::to_string(i));
        BuildNode(ctx, (*nodes)[i], container, 1);
        ctx.Pop();
    }
    ctx.Pop();
    // Must wait for the end of the loop: a field may refer to a node that stands later in the file
    // and did not exist when the field was read.
    ctx.ResolveDeferred();
    ctx.CheckLoaded();
}

// A missing key leaves the node as it is. For a new node that means the constructor's default, for
// a placed template the value copied from the template, which is why BuildNode calls this after
// Clone.
void SceneBuilder::ReadTransform(LoadContext& ctx, const Json& j, SceneNode& node) {
    auto read3 = [&](const char* key, auto apply) {
        if (auto it = j.find(key); it != j.end()) {
            ctx.Push(key);
            Vector3 v;
            ReadValue(ctx, *it, v);
            apply(v);
            ctx.Pop();
        }
    };
    // The file's rotation is three Euler angles, while the node stores a quaternion; the setter
    // converts.
    read3("position", [&](Vector3 v) { node.SetLocalPosition(v); });
    read3("rotation", [&](Vector3 v) { node.SetLocalEulerAngles(v); });
    read3("scale", [&](Vector3 v) { node.SetLocalScale(v); });
    if (auto it = j.find("active"); it != j.end()) {
        ctx.Push("active");
        bool active = true;
        ReadValue(ctx, *it, active);
        // Stored straight into the field, as no component may be called while a tree is being
        // built.
        node.activeSelf_ = active;
        ctx.Pop();
    }
}

// Counts a node at `depth` (1 at the top of the file), or a placed template's whole
// tree, against the limits of one file.
void SceneBuilder::CountNodes(LoadContext& ctx, int depth, const SceneNode* placed) {
    // A null `placed` stands for one ordinary node; its children are counted by their own
    // BuildNode calls. A template's nodes get no such calls, so its tree is measured as a whole.
    const TreeSize size = placed ? MeasureTree(*placed) : TreeSize{1, 1};
    const size_t count = size.nodes;
    const int height = size.height;
    // The top level of the placed tree sits at `depth` itself, hence the minus one. A lone node at
    // depth 256 gives 255 + 1 = 256 and passes; a template three levels high at depth 255 gives
    // 254 + 3 = 257 and fails.
    if (depth - 1 + height > kMaxSceneDepth)
        ctx.Fail("nodes nest " + std::to_string(depth - 1 + height) + " deep here (expected at most " +
                 std::to_string(kMaxSceneDepth) + " levels)");
    // Added up over the whole build. BuildNode calls this before it creates or clones anything, so
    // a file over the limit stops before the nodes that exceed it are allocated.
    ctx.nodeCount += count;
    if (ctx.nodeCount > kMaxFileNodes)
        ctx.Fail("the file makes more than " + std::to_string(kMaxFileNodes) +
                 " nodes (templates placed count with all their nodes)");
}

TreeSize MeasureTree(const SceneNode& root) {
    TreeSize size;
    // Each entry carries its own level, starting at 1 for the root, so the height is the largest
    // level seen. A root with one child and one grandchild gives 3 nodes and height 3.
    std::vector<std::pair<const SceneNode*, int>> stack{{&root, 1}};
    while (!stack.empty()) {
        auto [n, h] = stack.back();
        stack.pop_back();
        ++size.nodes;
        size.height = std::max(size.height, h);
        for (size_t i = 0; i < n->ChildCount(); ++i) stack.emplace_back(n->GetChild(i), h + 1);
    }
    return size;
}

// Recurses once per "children" level. CountNodes checks the depth before the children are visited,
// so the recursion ends at most one call past kMaxSceneDepth.
void SceneBuilder::BuildNode(LoadContext& ctx, const Json& j, SceneNode& parent, int depth) {
    // Comes before any check, so the hook sees malformed entries too, in step with
    // CountNodeEntries. It may throw to abandon the build, as a cancelled scene load does.
    if (ctx.onNodeEntry) ctx.onNodeEntry();
    if (!j.is_object()) ctx.Fail("found " + DescribeJson(j) + " (expected a node object)");
    auto nameIt = j.find("name");
    if (nameIt == j.end()) ctx.Fail("a node needs a \"name\"");
    if (!nameIt->is_string()) {
        ctx.Push("name");
        ctx.Fail("found " + DescribeJson(*nameIt) + " (expected a string)");
    }

    if (auto tpl = j.find("template"); tpl != j.end()) {
        // A placed template can change only its name, active flag and transform. Tag, layer,
        // components and children come from the template, and writing them here is an error.
        CheckKeys(ctx, j, {"name", "template", "active", "position", "rotation", "scale"}, "a template node");
        ctx.Push("template");
        if (!tpl->is_string()) ctx.Fail("found " + DescribeJson(*tpl) + " (expected a template path)");
        SceneNode* original = ctx.Template(tpl->get<std::string>());
        ctx.Pop();
        CountNodes(ctx, depth, original);
        std::unique_ptr<SceneNode> copy = Clone(*original);
        copy->name_ = nameIt->get<std::string>();
        // This is the path DumpNode writes back as "template", so it has to be the text the file
        // used. It replaces whatever value the clone took over from the original.
        copy->templateSource_ = tpl->get<std::string>();
        ReadTransform(ctx, j, *copy);
        parent.AddChildNode(std::move(copy));
        return;
    }

    CheckKeys(ctx, j, {"name", "tag", "layer", "active", "position", "rotation", "scale", "components", "children"},
              "a node");
    CountNodes(ctx, depth, nullptr);
    auto owned = std::make_unique<SceneNode>(nameIt->get<std::string>());
    // The reference stays valid after the move below, since moving the unique_ptr hands over
    // ownership without moving the node.
    SceneNode& node = *owned;
    parent.AddChildNode(std::move(owned));
    if (auto it = j.find("tag"); it != j.end()) {
        ctx.Push("tag");
        ReadValue(ctx, *it, node.tag_);
        ctx.Pop();
    }
    if (auto it = j.find("layer"); it != j.end()) {
        ctx.Push("layer");
        // The range is enforced by ReadInteger, so the cast to int cannot lose anything.
        node.layer_ = static_cast<int>(ReadInteger(ctx, *it, 0, 31));
        ctx.Pop();
    }
    ReadTransform(ctx, j, node);

    if (auto comps = j.find("components"); comps != j.end()) {
        ctx.Push("components");
        if (!comps->is_array()) ctx.Fail("found " + DescribeJson(*comps) + " (expected an array of components)");
        for (size_t i = 0; i < comps->size(); ++i) {
            ctx.Push(std::to_string(i));
            const Json& cj = (*comps)[i];
            if (!cj.is_object()) ctx.Fail("found " + DescribeJson(cj) + " (expected a component object)");
            auto typeIt = cj.find("type");
            if (typeIt == cj.end() || !typeIt->is_string()) ctx.Fail("a component needs a \"type\" naming its type");
            const ComponentType* type = ComponentRegistry::Find(typeIt->get<std::string>());
            // A type that is known but has no field operations is refused as well, because its
            // fields could be neither checked nor loaded.
            if (!type || !type->ops) {
                ctx.Push("type");
                ctx.Fail("unknown component type " + QuotedText(typeIt->get<std::string>()));
            }
            // All keys are checked before the component is created, so a misspelt field is
            // reported instead of silently leaving a default. "type" and "enabled" are skipped
            // because this function handles them itself, outside the type's field list.
            for (auto it = cj.begin(); it != cj.end(); ++it) {
                if (it.key() == "type" || it.key() == "enabled") continue;
                const auto& names = type->ops->fieldNames;
                if (std::find(names.begin(), names.end(), it.key()) == names.end()) {
                    ctx.Push(it.key());
                    ctx.Fail("unknown field " + QuotedText(it.key()) + " of " + type->name);
                }
            }
            Component* c = node.AddComponent(*type);
            if (auto en = cj.find("enabled"); en != cj.end()) {
                ctx.Push("enabled");
                ReadValue(ctx, *en, c->enabled_);
                ctx.Pop();
            }
            type->ops->load(*c, ctx, cj);
            ctx.NoteLoaded(*c);
            ctx.Pop();
        }
        ctx.Pop();
    }

    if (auto children = j.find("children"); children != j.end()) {
        ctx.Push("children");
        if (!children->is_array()) ctx.Fail("found " + DescribeJson(*children) + " (expected an array of nodes)");
        for (size_t i = 0; i < children->size(); ++i) {
            ctx.Push(std::to_string(i));
            BuildNode(ctx, (*children)[i], node, depth + 1);
            ctx.Pop();
        }
        ctx.Pop();
    }
}

// Copies the structure and the node values, but leaves each new component with its defaults apart
// from `enabled_`. Component fields wait for Clone, which needs the complete table.
std::unique_ptr<SceneNode> SceneBuilder::CloneNode(const SceneNode& src, RemapTable& table,
                                                   std::vector<std::pair<const Component*, Component*>>& pairs) {
    auto n = std::make_unique<SceneNode>(src.name_);
    n->tag_ = src.tag_;
    n->layer_ = src.layer_;
    n->activeSelf_ = src.activeSelf_;
    n->placement_.position = src.placement_.position;
    // Copied as the stored quaternion, so the rotation does not change through a trip over Euler
    // angles.
    n->localRotation_ = src.localRotation_;
    n->localScale_ = src.localScale_;
    n->templateSource_ = src.templateSource_;
    // Nodes and components both go into the table, since a field may refer to either.
    table.map[&src] = n.get();
    for (const auto& c : src.components_) {
        const ComponentType& type = *c->type_;
        Component* copy = n->AttachComponent(std::unique_ptr<Component>(type.create()), type);
        copy->enabled_ = c->enabled_;
        table.map[c.get()] = copy;
        pairs.emplace_back(c.get(), copy);
    }
    for (const auto& child : src.children_) n->AddChildNode(CloneNode(*child, table, pairs));
    return n;
}

std::unique_ptr<SceneNode> SceneBuilder::Clone(const SceneNode& original) {
    RemapTable table;
    std::vector<std::pair<const Component*, Component*>> pairs;
    std::unique_ptr<SceneNode> copy = CloneNode(original, table, pairs);
    // Copied references still point into the original tree after this loop. If A refers to its
    // child B, the copy of A refers to the original B until the remap below.
    for (auto [from, to] : pairs) {
        if (const FieldOps* ops = from->type().ops) ops->copy(*to, *from);
        else Log::Error(std::string("component type ") + from->type().name + " is not registered; its copy keeps defaults");
    }
    // Works on fields already copied; done before the copy, its result would be overwritten.
    // CloneNode has finished by now, so even a reference to the last node of the tree finds its
    // entry in the table.
    for (auto [from, to] : pairs)
        if (const FieldOps* ops = from->type().ops) ops->remap(*to, table);
    return copy;
}

namespace {
// The entry of `list` (a source file's "nodes", "children" or "components") that
// describes the item at `index`, or null: the one at the same place when `same` says
// it is that item, else the first that `same` accepts.
template <class Same>
const Json* SourceEntry(const Json* list, size_t index, Same same) {
    if (!list || !list->is_array()) return nullptr;
    // Trying the same place first keeps items with equal names apart while nothing has moved. If B
    // is removed from A, B, C, then C is at index 1, where the source has B, and the search below
    // finds it at 2. After a move, several items of one name can get the same first entry.
    if (index < list->size() && same((*list)[index])) return &(*list)[index];
    for (const Json& e : *list)
        if (same(e)) return &e;
    return nullptr;
}
}  // namespace

Json SceneBuilder::DumpNode(const SceneNode& n, SaveContext& ctx, const AssetStore* assets, bool onlyChanged,
                            const Json* source) {
    // Writing back, a key is kept when its value differs from the default or the source
    // file wrote it, so a designer's explicit value survives even at the default.
    const auto keep = [&](const char* key, bool changed) { return !onlyChanged || changed || FindKey(source, key); };
    const auto transform = [&](Json& j) {
        if (keep("active", !n.activeSelf_)) j["active"] = n.activeSelf_;
        if (keep("position", n.localPosition() != Vector3(0.0f))) j["position"] = WriteValue(ctx, n.localPosition());
        if (keep("rotation", n.localRotation_ != Quaternion(1, 0, 0, 0))) {
            // The file wrote Euler angles but the node holds a quaternion, so the file's own value
            // is put in the context for this one write. The scope ends with the block, before the
            // scale is written.
            SourceScope scope(ctx, FindKey(source, "rotation"));
            j["rotation"] = WriteValue(ctx, n.localRotation_);
        }
        if (keep("scale", n.localScale_ != Vector3(1.0f))) j["scale"] = WriteValue(ctx, n.localScale_);
    };
    Json j = Json::object();
    j["name"] = n.name_;
    // A full dump, or one without an asset store, spells out the placed tree instead. In the short
    // form nothing below this node is visited.
    if (onlyChanged && !n.templateSource_.empty() && assets) {
        // A placed template is written as the template with its own transform.
        j["template"] = n.templateSource_;
        transform(j);
        return j;
    }
    if (keep("tag", n.tag_ != "Untagged")) j["tag"] = n.tag_;
    if (keep("layer", n.layer_ != 0)) j["layer"] = n.layer_;
    transform(j);
    const Json* sourceComponents = FindKey(source, "components");
    // An empty "components" array in the source is written back as an empty array.
    if (keep("components", !n.components_.empty())) {
        Json comps = Json::array();
        for (size_t i = 0; i < n.components_.size(); ++i) {
            const Component& c = *n.components_[i];
            const Json* cs = SourceEntry(sourceComponents, i, [&](const Json& e) {
                const Json* type = FindKey(&e, "type");
                return type && type->is_string() && type->get_ref<const std::string&>() == c.type_->name;
            });
            Json cj = Json::object();
            cj["type"] = c.type_->name;
            // Does not go through `keep`: a full dump names this key only for a disabled
            // component, and writing back adds it for an enabled one only where the file had it.
            if (!c.enabled_ || (onlyChanged && FindKey(cs, "enabled"))) cj["enabled"] = c.enabled_;
            if (const FieldOps* ops = c.type_->ops) {
                // Field operations get no source argument; they reach this component's source
                // entry through the context, for as long as the scope lives.
                SourceScope scope(ctx, cs);
                Json fields = ops->save(c, ctx, onlyChanged);
                for (auto it = fields.begin(); it != fields.end(); ++it) cj[it.key()] = it.value();
            }
            comps.push_back(std::move(cj));
        }
        j["components"] = std::move(comps);
    }
    const Json* sourceChildren = FindKey(source, "children");
    if (keep("children", !n.children_.empty())) {
        Json children = Json::array();
        for (size_t i = 0; i < n.children_.size(); ++i) {
            const SceneNode& child = *n.children_[i];
            // Children are matched by name. A renamed child finds no entry unless another has its
            // new name, and then only its values that differ from the defaults are written.
            const Json* cs = SourceEntry(sourceChildren, i, [&](const Json& e) {
                const Json* name = FindKey(&e, "name");
                return name && name->is_string() && name->get_ref<const std::string&>() == child.name_;
            });
            children.push_back(DumpNode(child, ctx, assets, onlyChanged, cs));
        }
        j["children"] = std::move(children);
    }
    return j;
}

void BuildSceneFile(const Json& doc, const std::string& file, SceneNode& container, AssetStore& assets,
                    std::function<void()> onNodeEntry) {
    SceneBuilder::Build(doc, file, container, assets, std::move(onNodeEntry));
}

// Gives the number of onNodeEntry calls a complete build makes, so a template entry counts once
// whatever its size. Two top nodes, one of them with three children, give 5. Entries that are not
// objects count too, because BuildNode calls the hook before it checks them.
size_t CountNodeEntries(const Json& doc) {
    if (!doc.is_object()) return 0;
    auto nodes = doc.find("nodes");
    if (nodes == doc.end() || !nodes->is_array()) return 0;
    // Without recursion: a hostile file may nest deeper than the stack allows.
    size_t count = 0;
    // Holds pointers into `doc`, which is not changed during the walk.
    std::vector<const Json*> lists{&*nodes};
    while (!lists.empty()) {
        const Json* list = lists.back();
        lists.pop_back();
        for (const Json& node : *list) {
            ++count;
            if (!node.is_object()) continue;
            auto children = node.find("children");
            if (children != node.end() && children->is_array()) lists.push_back(&*children);
        }
    }
    return count;
}

std::unique_ptr<SceneNode> CloneTree(const SceneNode& original) { return SceneBuilder::Clone(original); }

// The container itself is not written, only its children. Without a `source`, each lookup below
// gives null and only the defaults decide what is kept.
Json DumpNodes(const SceneNode& container, const std::string& name, const AssetStore* assets, bool onlyChanged,
               const Json* source) {
    SaveContext ctx(&container, assets);
    ctx.onlyChanged = onlyChanged;
    Json doc = Json::object();
    doc["format"] = kFormat;
    doc["name"] = name;
    Json nodes = Json::array();
    const Json* sourceNodes = FindKey(source, "nodes");
    for (size_t i = 0; i < container.ChildCount(); ++i) {
        const SceneNode& n = *container.GetChild(i);
        const Json* ns = SourceEntry(sourceNodes, i, [&](const Json& e) {
            const Json* nm = FindKey(&e, "name");
            return nm && nm->is_string() && nm->get_ref<const std::string&>() == n.name();
        });
        nodes.push_back(SceneBuilder::DumpNode(n, ctx, assets, onlyChanged, ns));
    }
    doc["nodes"] = std::move(nodes);
    return doc;
}

std::string DumpScene(Scene& scene, const AssetStore* assets, bool onlyChanged) {
    return DumpNodes(scene.root(), scene.name(), assets, onlyChanged).dump(2);
}

std::string SceneFileText(Scene& scene, const AssetStore* assets) {
    // Without an asset store there is no source, so values the file wrote explicitly at their
    // defaults are dropped from the text.
    const Json* source = assets ? assets->CachedJson(SceneFilePath(scene.name())) : nullptr;
    return DumpNodes(scene.root(), scene.name(), assets, /*onlyChanged=*/true, source).dump(2) + '\n';
}

std::string TemplateFileText(const SceneNode& root, const AssetStore* assets) {
    // References inside a template are written from its own root list, so the
    // template's root itself must not be written as a template path.
    SaveContext ctx(root.parent(), assets, &root);
    ctx.onlyChanged = true;
    const Json* source = assets ? assets->CachedJson(assets->TemplatePathOf(&root)) : nullptr;
    const Json* nodes = FindKey(source, "nodes");
    // The root is matched by being the only entry, not by name, so a renamed template root still
    // keeps the keys its file wrote. A source with another number of nodes is not used.
    const Json* rootSource = nodes && nodes->is_array() && nodes->size() == 1 ? &(*nodes)[0] : nullptr;
    Json doc = Json::object();
    doc["format"] = kFormat;
    doc["name"] = root.name();
    doc["nodes"] = Json::array({SceneBuilder::DumpNode(root, ctx, assets, /*onlyChanged=*/true, rootSource)});
    return doc.dump(2) + '\n';
}

// Runs the real loader, including Prepare, on a tree that is dropped on return. Only a LoadError
// becomes a false result; other exceptions reach the caller.
bool TextLoads(const std::string& text, const std::string& shown, AssetStore& assets, bool isTemplate,
               std::string& error) {
    try {
        const Json doc = ParseJson(text, shown);
        SceneNode scratch("<check>");
        BuildSceneFile(doc, shown, scratch, assets);
        // The builder accepts any number of top nodes, so the rule of a single root has to be
        // checked here, after the build.
        if (isTemplate && scratch.ChildCount() != 1)
            throw LoadError(shown + ": /nodes: a template holds exactly one root node, found " +
                            std::to_string(scratch.ChildCount()));
    } catch (const LoadError& e) {
        error = e.what();
        return false;
    }
    return true;
}

// `error` is set only on failure; on success it keeps what it held before.
bool WriteFileText(const std::filesystem::path& file, const std::string& text, std::string& error) {
    std::string why;
    if (ReplaceFile(file, text, why)) return true;
    error = file.string() + ": cannot write the file: " + why;
    return false;
}

namespace {
bool SaveChecked(const std::string& text, const std::filesystem::path& file, AssetStore* assets, bool isTemplate,
                 std::string& error) {
    // Without an asset store the text cannot be test-loaded and is written unchecked.
    if (assets && !TextLoads(text, file.string(), *assets, isTemplate, error)) {
        // The `error` on the right still holds the loader's message, which is wrapped here with
        // the name of the file.
        error = file.string() + " is left as it was: what would be written does not load: " + error;
        return false;
    }
    return WriteFileText(file, text, error);
}
}  // namespace

bool SaveSceneFile(Scene& scene, AssetStore* assets, const std::filesystem::path& file, std::string& error) {
    return SaveChecked(SceneFileText(scene, assets), file, assets, /*isTemplate=*/false, error);
}

// Passing isTemplate makes the test load also require exactly one root, which TemplateFileText
// provides by writing `root` as the single entry of "nodes".
bool SaveTemplateFile(const SceneNode& root, AssetStore* assets, const std::filesystem::path& file,
                      std::string& error) {
    return SaveChecked(TemplateFileText(root, assets), file, assets, /*isTemplate=*/true, error);
}

}  // namespace shimmer
