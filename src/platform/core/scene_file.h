// Scene and template files: building node trees from them, copying trees, and
// writing them back in the same format.
#pragma once

#include <filesystem>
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

// The number of nodes of a tree and its height (1 for a lone node), walked without recursion.
struct TreeSize {
    size_t nodes = 0;
    int height = 0;
};
TreeSize MeasureTree(const SceneNode& root);

// Builds the node list of a parsed file (its "nodes") as children of the detached
// `container`. No component is called. Throws LoadError; the caller drops the container.
void BuildSceneFile(const Json& doc, const std::string& file, SceneNode& container, AssetStore& assets);

// A detached copy of a tree. References inside it point into the copy; the others are kept.
std::unique_ptr<SceneNode> CloneTree(const SceneNode& original);

// The file form of the children of `container` (a scene's hidden root or any node):
// every field, or with `onlyChanged` only those that differ from the defaults.
Json DumpNodes(const SceneNode& container, const std::string& name, const AssetStore* assets, bool onlyChanged);
// A readable dump of a scene in the file format.
std::string DumpScene(Scene& scene, const AssetStore* assets, bool onlyChanged = false);
// Writes a scene back to a file (two-space indentation, declared field order, changed fields only).
bool SaveSceneFile(Scene& scene, const AssetStore* assets, const std::filesystem::path& file, std::string& error);

// Writes a template (its root node and everything below) back to its file.
bool SaveTemplateFile(const SceneNode& root, const AssetStore* assets, const std::filesystem::path& file,
                      std::string& error);

}  // namespace shimmer
