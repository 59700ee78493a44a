/*
 * Turns a running scene into one JSON document and can also write that document to a file.
 * SceneState walks the scene depth first through AddNode, which appends each node to one flat
 * array and hands its path down to its children. A component's entry gathers its saved fields
 * first, then whatever the callbacks registered through AddStateExtra put in.
 */
#include "platform/core/scene_state.h"

#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/file_io.h"
#include "platform/core/registry.h"
#include "platform/core/scene_node.h"
#include "platform/core/serialize.h"

namespace shimmer {

namespace {
// Built on the first call, so a type can register even from another file's static initialiser.
std::vector<std::pair<const ComponentType*, StateExtra>>& Extras() {
    static std::vector<std::pair<const ComponentType*, StateExtra>> extras;
    return extras;
}

void AddNode(const SceneNode& n, const std::string& parentPath, SaveContext& ctx, Json& nodes) {
    // Escaped so that a slash inside a name is not read as a separator: "A/B" under "Root" gives
    // Root/A\/B.
    const std::string path = parentPath.empty() ? EscapeNodeName(n.name()) : parentPath + "/" + EscapeNodeName(n.name());
    Json j = Json::object();
    j["path"] = path;
    j["name"] = n.name();
    j["tag"] = n.tag();
    j["layer"] = n.layer();
    j["activeSelf"] = n.activeSelf();
    j["activeInHierarchy"] = n.activeInHierarchy();
    j["position"] = WriteValue(ctx, n.position());
    Json comps = Json::array();
    for (size_t i = 0; i < n.ComponentCount(); ++i) {
        const Component& c = *n.GetComponentAt(i);
        Json cj = Json::object();
        cj["type"] = c.type().name;
        cj["enabled"] = c.enabled();
        if (const FieldOps* ops = c.type().ops) {
            const Json fields = ops->save(c, ctx, /*onlyChanged=*/false);
            for (auto it = fields.begin(); it != fields.end(); ++it) cj[it.key()] = it.value();
        }
        // Matched by the type's address and run after the fields, so an extra can replace an entry
        // with the same key.
        for (const auto& [type, extra] : Extras())
            if (type == &c.type()) extra(c, cj);
        comps.push_back(std::move(cj));
    }
    j["components"] = std::move(comps);
    nodes.push_back(std::move(j));
    for (size_t i = 0; i < n.ChildCount(); ++i) AddNode(*n.GetChild(i), path, ctx, nodes);
}
}  // namespace

void AddStateExtra(const ComponentType& type, StateExtra extra) {
    for (auto& [t, e] : Extras())
        if (t == &type && e == extra) return;
    Extras().emplace_back(&type, extra);
}

Json SceneState(Scene& scene, const AssetStore* assets) {
    SaveContext ctx(&scene.root(), assets);
    Json doc = Json::object();
    doc["scene"] = scene.name();
    if (Engine* e = Engine::CurrentOrNull()) doc["frame"] = e->frameCount();
    Json nodes = Json::array();
    for (size_t i = 0; i < scene.RootCount(); ++i) AddNode(*scene.GetRoot(i), "", ctx, nodes);
    doc["nodes"] = std::move(nodes);
    return doc;
}

bool WriteSceneState(Scene& scene, const AssetStore* assets, const std::filesystem::path& file, std::string& error) {
    // With the replace handler, bytes that are not valid UTF-8 come out as U+FFFD; the default
    // handler would throw.
    const std::string text = SceneState(scene, assets).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    std::string why;
    if (ReplaceFile(file, text, why)) return true;
    error = "cannot write " + file.string() + " (" + why + ")";
    return false;
}

}  // namespace shimmer
