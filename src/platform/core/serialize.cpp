#include "platform/core/serialize.h"

#include <cstdio>

#include "platform/core/asset_store.h"
#include "platform/core/engine.h"

namespace shimmer {

LoadContext::LoadContext(std::string file, SceneNode* fileRoot, AssetStore* assets)
    : file_(std::move(file)), fileRoot_(fileRoot), assets_(assets) {}

std::string LoadContext::Pointer() const {
    std::string p;
    for (const std::string& t : pointer_) {
        p += '/';
        for (char c : t) {
            if (c == '~') p += "~0";
            else if (c == '/') p += "~1";
            else p += c;
        }
    }
    return p.empty() ? "/" : p;
}

void LoadContext::Fail(const std::string& what) const { throw LoadError(file_ + ": " + Pointer() + ": " + what); }

void LoadContext::Defer(Resolver r) { deferred_.push_back({pointer_, std::move(r)}); }

void LoadContext::ResolveDeferred() {
    const auto saved = pointer_;
    // Resolving may queue nothing new, but walk by index to be safe.
    for (size_t i = 0; i < deferred_.size(); ++i) {
        pointer_ = deferred_[i].pointer;
        deferred_[i].resolve(*this);
    }
    deferred_.clear();
    pointer_ = saved;
}

SceneNode* LoadContext::FindNode(std::string_view path) const {
    if (!fileRoot_) return nullptr;
    const SceneNode* n = fileRoot_;
    std::string part;
    auto step = [&](const std::string& name) -> bool {
        for (size_t i = 0; i < n->ChildCount(); ++i)
            if (n->GetChild(i)->name() == name) {
                n = n->GetChild(i);
                return true;
            }
        return false;
    };
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!step(part)) return nullptr;
            part.clear();
        } else if (path[i] == '\\' && i + 1 < path.size()) {
            part += path[++i];
        } else {
            part += path[i];
        }
    }
    return const_cast<SceneNode*>(n);
}

SceneNode* LoadContext::Template(const std::string& path) {
    if (!assets_) Fail("\"" + path + "\" is not a reference here (expected \"@/Path:Type\")");
    try {
        return &assets_->Template(path);
    } catch (const LoadError& e) {
        Fail("cannot load template \"" + path + "\": " + e.what());
    }
}

LoadContext MethodArgsContext() {
    Engine& e = Engine::Current();
    return LoadContext("call", &e.activeScene().root(), &e.assets());
}

void LoadAssetInto(LoadContext& ctx, const std::string& path, std::shared_ptr<void>& out, const std::type_info& type,
                   std::shared_ptr<void> (*loader)(const std::filesystem::path&, std::string&)) {
    if (!ctx.assets()) ctx.Fail("assets cannot be loaded here");
    std::string error;
    out = ctx.assets()->LoadShared(path, type, loader, error);
    if (!out) ctx.Fail("cannot load \"" + path + "\": " + error);
}

std::string EscapeNodeName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '/' || c == ':' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

Json SaveContext::NodeRef(const SceneNode* node) const {
    if (!node) return nullptr;
    if (assets_ && node != self_) {
        std::string t = assets_->TemplatePathOf(node);
        if (!t.empty()) return t;
    }
    std::string path;
    const SceneNode* n = node;
    for (; n && n != fileRoot_; n = n->parent()) {
        path = "/" + EscapeNodeName(n->name()) + path;
    }
    return "@" + path;
}

Json SaveContext::ComponentRef(const Component* c) const {
    if (!c) return nullptr;
    Json node = NodeRef(&c->node());
    return node.get<std::string>() + ":" + c->type().name;
}

Json FloatJson(float f) {
    if (!std::isfinite(f)) return 0.0;
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    (void)ec;
    const double d = std::strtod(std::string(buf, end).c_str(), nullptr);
    if (d == std::floor(d) && std::abs(d) < 1e15) return static_cast<int64_t>(d);
    return d;
}

Json ColorJson(const Color& c) {
    const float ch[4] = {c.r, c.g, c.b, c.a};
    char hex[10] = "#";
    for (int i = 0; i < 4; ++i) {
        const float v = ch[i] * 255.0f;
        const float r = std::round(v);
        if (r < 0 || r > 255 || std::abs(v - r) > 1e-3f)
            return Json::array({FloatJson(c.r), FloatJson(c.g), FloatJson(c.b), FloatJson(c.a)});
        std::snprintf(hex + 1 + 2 * i, 3, "%02X", static_cast<unsigned>(r));
    }
    return std::string(hex, c.a == 1.0f ? 7 : 9);
}

std::string DescribeJson(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return j.get<bool>() ? "true" : "false";
        case Json::value_t::string: return "the string \"" + j.get<std::string>() + "\"";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "the number " + j.dump();
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        default: return "a value";
    }
}

int64_t ReadInteger(LoadContext& ctx, const Json& j, int64_t lo, int64_t hi) {
    auto outside = [&] {
        ctx.Fail("found " + DescribeJson(j) + " (expected an integer from " + std::to_string(lo) + " to " +
                 std::to_string(hi) + ")");
    };
    if (j.is_number_unsigned()) {
        const uint64_t u = j.get<uint64_t>();
        if (hi < 0 || u > static_cast<uint64_t>(hi)) outside();
        return static_cast<int64_t>(u);
    }
    if (j.is_number_integer()) {
        const int64_t v = j.get<int64_t>();
        if (v < lo || v > hi) outside();
        return v;
    }
    if (!j.is_number()) ctx.Fail("found " + DescribeJson(j) + " (expected an integer)");
    // Written with a fraction or an exponent: whole numbers only, and converted only
    // once known to fit, since a double outside int64 has no defined conversion.
    const double d = j.get<double>();
    if (std::floor(d) != d) ctx.Fail("found " + DescribeJson(j) + " (expected an integer)");
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) outside();
    const auto v = static_cast<int64_t>(d);
    if (v < lo || v > hi) outside();
    return v;
}

double ReadNumber(LoadContext& ctx, const Json& j, double limit) {
    if (!j.is_number()) ctx.Fail("found " + DescribeJson(j) + " (expected a number)");
    const double d = j.get<double>();
    if (!std::isfinite(d) || std::abs(d) > limit) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", -limit, limit);
        ctx.Fail("found " + DescribeJson(j) + " (expected a number from " + range + ")");
    }
    return d;
}

}  // namespace shimmer
