// Files under the assets folder: parsed JSON, templates (built once and kept
// for the engine's life) and shared assets such as clips and meshes.
//
// A scene loading off the main thread reads and builds through the same store
// while the main thread plays: every call holds the store's lock, and what it
// hands out (parsed files, template roots, shared assets) stays where it is for
// the engine's life, so it may be used after the call without the lock. A
// template being built holds the lock until it is done, so the other thread
// waits for it rather than building it twice.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/scene_node.h"

namespace shimmer {

// A template that does not build, met while building templates placed inside one another.
// The message is the one of the file at fault; `chain` names the templates it was reached
// through, the outermost first, so that a long chain is told once, briefly, and not once a level.
struct TemplateLoadError : LoadError {
    TemplateLoadError(const std::string& what, std::vector<std::string> chain_)
        : LoadError(what), chain(std::move(chain_)) {}
    std::vector<std::string> chain;

    // " (through a > b > c)" for a chain of more than one; the first and last three with
    // the count past six; empty for a single template.
    std::string ChainText() const;
};

class AssetStore {
public:
    // `generated`: a second folder (the build's generated assets), searched after `root`.
    explicit AssetStore(std::filesystem::path root, std::filesystem::path generated = {});
    ~AssetStore();

    const std::filesystem::path& root() const { return root_; }
    // The file of an asset path: under the assets folder, else under the generated folder when
    // it is there; throws LoadError for a path that leaves the assets folder.
    std::filesystem::path Resolve(std::string_view relPath) const;
    // How messages name the file of an asset path: its full path under the assets folder.
    std::string ShownPath(std::string_view relPath) const;

    // Parsed JSON of a file, cached. Throws LoadError (syntax errors with line and column).
    const Json& ReadJson(const std::string& relPath);
    // The parsed JSON of a file already read, or null.
    const Json* CachedJson(const std::string& relPath) const;

    // A template's root node, built on first use and kept. Throws LoadError.
    SceneNode& Template(const std::string& relPath);
    // The same without throwing: null and one error line logged on failure.
    SceneNode* TryTemplate(const std::string& relPath);
    // Templates whose root node was renamed since they were loaded (by a designer tool).
    std::vector<std::string> RenamedTemplates() const;
    // The asset path of a template root; empty for any other node.
    std::string TemplatePathOf(const SceneNode* node) const;

    // True while this thread builds a template (one placed by a scene or by another template).
    static bool BuildingTemplate();

    // The store whose shared-asset loader runs on this thread, or null: an asset file that
    // refers to others (a material's texture) reads them through it.
    static AssetStore* Loading();

    // A shared asset of type T (see Asset<T> in fields.h), loaded once.
    std::shared_ptr<void> LoadShared(const std::string& relPath, const std::type_info& type,
                                     std::shared_ptr<void> (*loader)(const std::filesystem::path&, std::string&),
                                     std::string& error);
    // Every shared asset of `type` loaded so far.
    std::vector<std::shared_ptr<void>> LoadedShared(const std::type_info& type) const;

private:
    mutable std::recursive_mutex mutex_;
    std::filesystem::path root_;
    std::filesystem::path generated_;
    // The real paths of root_ and generated_, found on first use.
    mutable std::filesystem::path realRoot_, realGenerated_;
    std::unique_ptr<Scene> templates_;
    std::unordered_map<std::string, SceneNode*> templateRoots_;
    std::unordered_map<const SceneNode*, std::string> templatePaths_;
    std::unordered_map<std::string, std::string> loadedNames_;
    std::unordered_map<std::string, Json> json_;
    std::vector<std::string> loading_;  // templates being built, to catch one that includes itself
    std::unordered_map<std::string, std::shared_ptr<void>> shared_;
    std::string sharedKey_;
};

}  // namespace shimmer
