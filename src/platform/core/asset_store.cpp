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

namespace {
constexpr size_t kMaxAssetPathBytes = 4096;
thread_local AssetStore* g_loading = nullptr;
// Templates this thread is building, one inside another.
thread_local int g_templateDepth = 0;

// True when `inner` is `outer` or lies under it; both are real paths.
bool IsUnder(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    return true;
}

// An asset path as it appears in a message, with a NUL byte shown as \0.
std::string Quoted(std::string_view relPath) {
    std::string out;
    for (const char c : relPath) out += c == '\0' ? std::string("\\0") : std::string(1, c);
    return QuotedText(out);
}
}  // namespace

std::filesystem::path AssetStore::Resolve(std::string_view relPath) const {
    std::lock_guard lock(mutex_);
    // Longer than any path the system takes (PATH_MAX): refused before it is named whole anywhere.
    if (relPath.size() > kMaxAssetPathBytes)
        throw LoadError(Quoted(relPath) + ": a path longer than " + std::to_string(kMaxAssetPathBytes) + " bytes");
    if (relPath.find('\0') != std::string_view::npos)
        throw LoadError(Quoted(relPath) + ": a path may not hold a NUL byte");
    const std::filesystem::path rel(relPath);
    if (rel.empty() || rel.is_absolute())
        throw LoadError(Quoted(relPath) + ": expected a path inside the assets folder");
    for (const auto& part : rel)
        if (part == "..") throw LoadError(Quoted(relPath) + ": a path may not leave the assets folder");
    // The first folder that has the file gives it, by its real path: a link is
    // followed only as far as it stays inside that folder.
    const std::pair<const std::filesystem::path*, std::filesystem::path*> bases[] = {{&root_, &realRoot_},
                                                                                     {&generated_, &realGenerated_}};
    for (const auto& [base, realBase] : bases) {
        if (base->empty()) continue;
        const std::filesystem::path file = *base / rel;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) continue;
        const std::filesystem::path real = std::filesystem::canonical(file, ec);
        if (ec) throw LoadError(Quoted(relPath) + ": a link that leads nowhere");
        if (realBase->empty()) *realBase = std::filesystem::canonical(*base, ec);
        if (ec || !IsUnder(real, *realBase))
            throw LoadError(Quoted(relPath) + ": a link that leads outside the assets folder (to " + real.string() + ")");
        return real;
    }
    return root_ / rel;  // not there: reading it says so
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
    std::lock_guard lock(mutex_);
    if (auto it = json_.find(relPath); it != json_.end()) return it->second;
    const std::filesystem::path file = Resolve(relPath);
    const std::string shown = ShownPath(relPath);
    Json doc = ReadJsonFile(file, shown, Links::Refuse);
    return json_.emplace(relPath, std::move(doc)).first->second;
}

const Json* AssetStore::CachedJson(const std::string& relPath) const {
    std::lock_guard lock(mutex_);
    auto it = json_.find(relPath);
    return it == json_.end() ? nullptr : &it->second;
}

SceneNode& AssetStore::Template(const std::string& relPath) {
    std::lock_guard lock(mutex_);
    if (auto it = templateRoots_.find(relPath); it != templateRoots_.end()) return *it->second;
    const std::string shown = ShownPath(relPath);
    for (const std::string& l : loading_)
        if (l == relPath) throw LoadError(shown + ": the template includes itself");
    // Each template placed inside another adds a level of nodes, so a chain longer than the
    // nesting limit can never load; it is refused before it is followed further, as each
    // template in it is built (recursively) before the one that places it.
    if (loading_.size() >= static_cast<size_t>(kMaxSceneDepth))
        throw LoadError(shown + ": templates placed inside templates nest deeper than " +
                        std::to_string(kMaxSceneDepth) + " levels");
    const Json& doc = ReadJson(relPath);

    loading_.push_back(relPath);
    ++g_templateDepth;
    auto container = std::make_unique<SceneNode>("<template>");
    try {
        BuildSceneFile(doc, shown, *container, *this);
    } catch (TemplateLoadError& e) {
        --g_templateDepth;
        loading_.pop_back();
        e.chain.insert(e.chain.begin(), relPath);
        throw;
    } catch (const LoadError& e) {
        --g_templateDepth;
        loading_.pop_back();
        throw TemplateLoadError(e.what(), {relPath});
    } catch (...) {
        --g_templateDepth;
        loading_.pop_back();
        throw;
    }
    --g_templateDepth;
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

bool AssetStore::BuildingTemplate() { return g_templateDepth > 0; }

std::string TemplateLoadError::ChainText() const {
    if (chain.size() < 2) return {};
    constexpr size_t kEnds = 3;
    std::string text = " (through ";
    for (size_t i = 0; i < chain.size(); ++i) {
        if (chain.size() > 2 * kEnds && i == kEnds) {
            text += " > ... " + std::to_string(chain.size() - 2 * kEnds) + " more ...";
            i = chain.size() - kEnds;
        }
        text += (i ? " > " : "") + chain[i];
    }
    return text + "; " + std::to_string(chain.size()) + " templates)";
}

SceneNode* AssetStore::TryTemplate(const std::string& relPath) {
    try {
        return &Template(relPath);
    } catch (const TemplateLoadError& e) {
        Log::Error(e.chain.size() > 1 ? "cannot load template \"" + relPath + "\"" + e.ChainText() + ": " + e.what()
                                      : std::string(e.what()));
        return nullptr;
    } catch (const LoadError& e) {
        Log::Error(e.what());
        return nullptr;
    }
}

std::vector<std::string> AssetStore::RenamedTemplates() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [path, name] : loadedNames_)
        if (templateRoots_.at(path)->name() != name) out.push_back(path);
    std::sort(out.begin(), out.end());
    return out;
}

std::string AssetStore::TemplatePathOf(const SceneNode* node) const {
    std::lock_guard lock(mutex_);
    auto it = templatePaths_.find(node);
    return it == templatePaths_.end() ? std::string() : it->second;
}

AssetStore* AssetStore::Loading() { return g_loading; }

std::shared_ptr<void> AssetStore::LoadShared(const std::string& relPath, const std::type_info& type,
                                             std::shared_ptr<void> (*loader)(const std::filesystem::path&, std::string&),
                                             std::string& error) {
    std::lock_guard lock(mutex_);
    // The key is made in a buffer kept for it (under the lock), so that finding an
    // asset already loaded allocates nothing.
    sharedKey_.assign(type.name());
    sharedKey_ += '|';
    sharedKey_ += relPath;
    const std::string& key = sharedKey_;
    if (auto it = shared_.find(key); it != shared_.end()) return it->second;
    std::filesystem::path file;
    try {
        file = Resolve(relPath);
    } catch (const LoadError& e) {
        error = e.what();
        return nullptr;
    }
    const std::string stored = key;  // a loader may load further shared assets, reusing the buffer
    struct LoadingScope {
        AssetStore* outer = g_loading;
        explicit LoadingScope(AssetStore* store) { g_loading = store; }
        ~LoadingScope() { g_loading = outer; }
    } scope(this);
    std::shared_ptr<void> asset = loader(file, error);
    if (asset) shared_[stored] = asset;
    return asset;
}

std::vector<std::shared_ptr<void>> AssetStore::LoadedShared(const std::type_info& type) const {
    std::lock_guard lock(mutex_);
    const std::string_view name = type.name();
    std::vector<std::shared_ptr<void>> out;
    for (const auto& [key, asset] : shared_)
        if (key.size() > name.size() && key.starts_with(name) && key[name.size()] == '|') out.push_back(asset);
    return out;
}

}  // namespace shimmer
