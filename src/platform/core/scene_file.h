// Scene and template files: building node trees from them, copying trees, and
// writing them back in the same format.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/fields.h"
#include "platform/core/scene_node.h"

namespace shimmer {

class AssetStore;

// Limits of one scene or template file, so that a hostile file cannot take the stack or
// all the memory: nodes nest at most this deep (a placed template's own levels count)...
inline constexpr int kMaxSceneDepth = 256;
// ...and one file makes at most this many nodes, every node of each placed template included.
inline constexpr size_t kMaxFileNodes = 100000;

// The asset path of the scene named `name`: "scenes/NAME.json".
inline std::string SceneFilePath(const std::string& name) { return "scenes/" + name + ".json"; }

// The number of nodes of a tree and its height (1 for a lone node), walked without recursion.
struct TreeSize {
    size_t nodes = 0;
    int height = 0;
};
TreeSize MeasureTree(const SceneNode& root);

// Builds the node list of a parsed file (its "nodes") as children of the detached
// `container`. No component is called. Throws LoadError; the caller drops the container.
// `onNodeEntry`, when given, is called before each node entry of the file (see LoadContext).
void BuildSceneFile(const Json& doc, const std::string& file, SceneNode& container, AssetStore& assets,
                    std::function<void()> onNodeEntry = {});
// The node entries of a parsed file, its placed templates counted once each (0 when it is
// not a scene file); what a build's progress is measured against.
size_t CountNodeEntries(const Json& doc);

// A detached copy of a tree. References inside it point into the copy; the others are kept.
std::unique_ptr<SceneNode> CloneTree(const SceneNode& original);

// The file form of the children of `container` (a scene's hidden root or any node):
// every field, or with `onlyChanged` only those that differ from the defaults or that
// `source` (the parsed file they were loaded from, if any) wrote.
Json DumpNodes(const SceneNode& container, const std::string& name, const AssetStore* assets, bool onlyChanged,
               const Json* source = nullptr);
// A readable dump of a scene in the file format.
std::string DumpScene(Scene& scene, const AssetStore* assets, bool onlyChanged = false);

// The text a scene or a template (its root node and everything below) is written back as:
// two-space indentation, declared field order, and the fields that differ from the
// defaults or that its file wrote, so a file read and written back unchanged keeps its bytes.
std::string SceneFileText(Scene& scene, const AssetStore* assets);
std::string TemplateFileText(const SceneNode& root, const AssetStore* assets);
// Whether `text` would load as the file `shown` (built into a scratch tree, no component
// called); else false with the one-line error.
bool TextLoads(const std::string& text, const std::string& shown, AssetStore& assets, bool isTemplate,
               std::string& error);
// Replaces `file` with `text` in one step.
bool WriteFileText(const std::filesystem::path& file, const std::string& text, std::string& error);

// Write a scene or a template back to its file, only once the text is known to load again
// (with `assets`); a text that would not load leaves the file as it was.
bool SaveSceneFile(Scene& scene, AssetStore* assets, const std::filesystem::path& file, std::string& error);
bool SaveTemplateFile(const SceneNode& root, AssetStore* assets, const std::filesystem::path& file,
                      std::string& error);

}  // namespace shimmer
