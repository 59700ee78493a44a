#include "platform/core/asset_store.h"

#include <algorithm>

#include "platform/core/json_file.h"
#include "platform/services/log.h"
#include "platform/core/scene_file.h"
#include "platform/core/serialize.h"

namespace shimmer {

AssetStore::AssetStore(std::filesystem::path root, std::filesystem::path generated)
    : root_(std::move(root)),
      generated_(std::move(generated)),
      templates_(std::make_unique<Scene>("<templates>", /*live=*/false)) {}

AssetStore::~AssetStore() = default;

std::filesystem::path AssetStore::Resolve(std::string_view relPath) const {
    const std::filesystem::path rel(relPath);
    if (rel.empty() || rel.is_absolute())
        throw LoadError("\"" + std::string(relPath) + "\": expected a path inside the assets folder");
    for (const auto& part : rel)
        if (part == "..")
            throw LoadError("\"" + std::string(relPath) + "\": a path may not leave the assets folder");
    std::filesystem::path file = root_ / rel;
    std::error_code ec;
    if (!generated_.empty() && !std::filesystem::exists(file, ec)) {
        std::filesystem::path made = generated_ / rel;
        if (std::filesystem::exists(made, ec)) return made;
    }
    return file;
}

std::string AssetStore::ShownPath(std::string_view relPath) const {
    // The whole path, so that a message says which assets folder it was (one given with
    // --assets, $SHIMMER_ASSETS or the source tree's), even when the folder ends in '/'.
    std::error_code ec;
    std::filesystem::path base = std::filesystem::absolute(root_, ec);
    if (ec) base = root_;
    return (base / relPath).lexically_normal().generic_string();
}

const Json& AssetStore::ReadJson(const std::string& relPath) {
    if (auto it = json_.find(relPath); it != json_.end()) return it->second;
    const std::filesystem::path file = Resolve(relPath);
    const std::string shown = ShownPath(relPath);
    Json doc = ReadJsonFile(file, shown);
    return json_.emplace(relPath, std::move(doc)).first->second;
}

SceneNode& AssetStore::Template(const std::string& relPath) {
    if (auto it = templateRoots_.find(relPath); it != templateRoots_.end()) return *it->second;
    const std::string shown = ShownPath(relPath);
    for (const std::string& l : loading_)
        if (l == relPath) throw LoadError(shown + ": the template includes itself");
    const Json& doc = ReadJson(relPath);

    loading_.push_back(relPath);
    auto container = std::make_unique<SceneNode>("<template>");
    try {
        BuildSceneFile(doc, shown, *container, *this);
    } catch (...) {
        loading_.pop_back();
        throw;
    }
    loading_.pop_back();
    if (container->ChildCount() != 1)
        throw LoadError(shown + ": /nodes: a template holds exactly one root node, found " +
                        std::to_string(container->ChildCount()));

    std::unique_ptr<SceneNode> rootNode = container->DetachChild(container->GetChild(0));
    SceneNode* raw = rootNode.get();
    templates_->root().AddChildNode(std::move(rootNode));
    raw->SetSceneRecursive(templates_.get());
    templateRoots_[relPath] = raw;
    templatePaths_[raw] = relPath;
    loadedNames_[relPath] = raw->name();
    return *raw;
}

SceneNode* AssetStore::TryTemplate(const std::string& relPath) {
    try {
        return &Template(relPath);
    } catch (const LoadError& e) {
        Log::Error(e.what());
        return nullptr;
    }
}

std::vector<std::string> AssetStore::RenamedTemplates() const {
    std::vector<std::string> out;
    for (const auto& [path, name] : loadedNames_)
        if (templateRoots_.at(path)->name() != name) out.push_back(path);
    std::sort(out.begin(), out.end());
    return out;
}

std::string AssetStore::TemplatePathOf(const SceneNode* node) const {
    auto it = templatePaths_.find(node);
    return it == templatePaths_.end() ? std::string() : it->second;
}

std::shared_ptr<void> AssetStore::LoadShared(const std::string& relPath, const std::type_info& type,
                                             std::shared_ptr<void> (*loader)(const std::filesystem::path&, std::string&),
                                             std::string& error) {
    const std::string key = std::string(type.name()) + "|" + relPath;
    if (auto it = shared_.find(key); it != shared_.end()) return it->second;
    std::filesystem::path file;
    try {
        file = Resolve(relPath);
    } catch (const LoadError& e) {
        error = e.what();
        return nullptr;
    }
    std::shared_ptr<void> asset = loader(file, error);
    if (asset) shared_[key] = asset;
    return asset;
}

}  // namespace shimmer
