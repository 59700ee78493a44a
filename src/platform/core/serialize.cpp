/*
 * Converts between JSON and field values, and between references written as text and the nodes or
 * components they name. While loading, LoadContext keeps a stack of the keys being read, so a
 * failure in any reader throws a LoadError that names the file and the place. Work that needs
 * nodes which may not exist yet is queued with Defer and run by ResolveDeferred. SaveContext goes
 * the other way and writes references whose escaping matches what FindNode and SplitReference
 * undo. The helpers at the end format numbers, colours and error text, and read numbers with range
 * checks.
 */
#include "platform/core/serialize.h"

#include <charconv>
#include <cstdio>
#include <glm/gtx/component_wise.hpp>

#include "platform/core/asset_store.h"
#include "platform/core/engine.h"

namespace shimmer {

// Both pointers may be null: without a file root FindNode finds nothing, and without assets
// loading a template or an asset fails with a message.
LoadContext::LoadContext(std::string file, SceneNode* fileRoot, AssetStore* assets)
    : file_(std::move(file)), fileRoot_(fileRoot), assets_(assets) {}

// Joins the key stack into a JSON Pointer, writing ~ as ~0 and / as ~1: the keys "nodes" and "a/b"
// give /nodes/a~1b. An empty stack gives "/".
std::string LoadContext::Pointer() const {
    std::string p;
    for (const std::string& t : pointer_) {
        p += '/';
        // A key of a hostile file may be a megabyte long: the message names its start only.
        constexpr size_t kWhole = 100, kShown = 60;
        // The loop below moves a cut at 60 bytes back off UTF-8 continuation bytes, by four at
        // most, so no character is split. For a key shown whole, end is already the size and the
        // loop does not run.
        size_t end = t.size() <= kWhole ? t.size() : kShown;
        while (end < t.size() && end > kShown - 4 && (static_cast<unsigned char>(t[end]) & 0xC0) == 0x80) --end;
        const std::string_view shown = std::string_view(t).substr(0, end);
        for (char c : shown) {
            if (c == '~') p += "~0";
            else if (c == '/') p += "~1";
            else p += c;
        }
        if (shown.size() < t.size()) p += "...";
    }
    return p.empty() ? "/" : p;
}

// Always throws. Callers rely on that and go on to use the checked value without a return of their
// own.
void LoadContext::Fail(const std::string& what) const { throw LoadError(file_ + ": " + Pointer() + ": " + what); }

void LoadContext::Expected(const Json& found, const std::string& what) const {
    Fail("found " + DescribeJson(found) + " (expected " + what + ")");
}

// The current position is stored with the resolver, so a failure much later still names the place
// where the reference was written.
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

// Only types with a check are queued. The component is held by plain pointer and must stay alive
// until CheckLoaded has run.
void LoadContext::NoteLoaded(const Component& c) {
    if (c.type().ops && c.type().ops->check) loaded_.emplace_back(&c, pointer_);
}

void LoadContext::CheckLoaded() {
    const auto saved = pointer_;
    for (const auto& [c, pointer] : loaded_) {
        pointer_ = pointer;
        c->type().ops->check(*c, *this);
    }
    loaded_.clear();
    pointer_ = saved;
}

// Climbs from the node to the file root, whose own name is left out. A node that is not below that
// root gets its PathName instead. Names are joined unescaped here, unlike in NodeRef.
std::string LoadContext::PathInFile(const SceneNode& node) const {
    std::string path = node.name();
    for (const SceneNode* p = node.parent(); p; p = p->parent()) {
        if (p == fileRoot_) return path;
        path = p->name() + "/" + path;
    }
    return node.PathName();
}

// Walks down from the file root one name at a time, undoing the escapes of EscapeNodeName. Among
// siblings with the same name the first one wins.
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
    // Runs one step past the end so that the last name is looked up just like those ended by a
    // slash: A\/B/C steps to "A/B" and then to "C".
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!step(part)) return nullptr;
            part.clear();
        } else if (path[i] == '\\' && i + 1 < path.size()) {
            part += path[++i];
        } else {
            // A backslash that ends the path has nothing to escape and lands here as an ordinary
            // character.
            part += path[i];
        }
    }
    return const_cast<SceneNode*>(n);
}

SceneNode* LoadContext::Template(const std::string& path) {
    if (!assets_) Fail(QuotedText(path) + " is not a reference here (expected \"@/Path:Type\")");
    try {
        return &assets_->Template(path);
    } catch (const TemplateLoadError& e) {
        // Inside a template that another placed, the fault goes up as it is: the file that
        // started the chain tells it once, with the chain in brief, however long it is.
        if (AssetStore::BuildingTemplate()) throw;
        Fail("cannot load template " + QuotedText(path) + e.ChainText() + ": " + e.what());
    } catch (const LoadError& e) {
        // Adds this file and position to the inner message, which by itself only tells where the
        // template went wrong.
        Fail("cannot load template " + QuotedText(path) + ": " + e.what());
    }
}

// Context for arguments given to a call at run time: errors start with "call", and references are
// looked up in the active scene. It needs a current engine.
LoadContext MethodCollector::MethodArgsContext() {
    Engine& e = Engine::Current();
    return LoadContext("call", &e.activeScene().root(), &e.assets());
}

// The result points into the object, so it lasts only as long as that object is left unchanged. A
// key that is present with a null value still gives a non-null pointer.
const Json* FindKey(const Json* object, std::string_view name) {
    if (!object || !object->is_object()) return nullptr;
    auto it = object->find(name);
    return it == object->end() ? nullptr : &*it;
}

// Splits at the last colon that has no backslash before it: @/A\:B:Image gives the path @/A\:B and
// the type Image. The path keeps its escapes for FindNode to undo; without such a colon the type
// stays empty.
ReferenceText SplitReference(const std::string& text) {
    for (size_t i = text.size(); i-- > 0;)
        if (text[i] == ':' && (i == 0 || text[i - 1] != '\\')) return {text.substr(0, i), text.substr(i + 1)};
    return {text, {}};
}

// Does not return null for a missing node, because Fail throws. The substr drops the leading "@/",
// since FindNode starts at the file root.
SceneNode* ResolveReferencedNode(LoadContext& ctx, const ReferenceText& ref) {
    if (!ref.inFile()) return ctx.Template(ref.path);
    SceneNode* node = ctx.FindNode(std::string_view(ref.path).substr(2));
    if (!node) ctx.Fail("no node " + QuotedText(ref.shown()) + " (expected a reference \"@/Path:Type\")");
    return node;
}

// With a type name the match is by exact name and `fits` is not called, so it may be null then;
// with an empty name `fits` decides. The first match in component order wins.
Component* FindComponentFor(const SceneNode& node, const std::string& typeName, bool (*fits)(const Component*)) {
    for (size_t i = 0; i < node.ComponentCount(); ++i) {
        Component* c = node.GetComponentAt(i);
        if (typeName.empty() ? fits(c) : typeName == c->type().name) return c;
    }
    return nullptr;
}

// ---- kinds defined here ----

void FieldKind<Color>::Read(LoadContext& ctx, const Json& j, Color& out) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        // Files take the long forms only: six or eight digits.
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#' || !ParseHexColor(std::string_view(s).substr(1), out))
            ctx.Fail("bad colour " + QuotedText(s) + " (expected #RRGGBB or #RRGGBBAA)");
        return;
    }
    if (!j.is_array() || (j.size() != 4 && j.size() != 3)) ctx.Expected(j, Describe());
    // Alpha starts at 1, so [1, 0, 0] reads as opaque red.
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < j.size(); ++i) {
        ctx.Push(std::to_string(i));
        // The limit keeps the narrowing to float from overflowing. Values outside 0 to 1 are
        // accepted.
        c[i] = static_cast<float>(ReadNumber(ctx, j[i], std::numeric_limits<float>::max()));
        ctx.Pop();
    }
    out = Color(c[0], c[1], c[2], c[3]);
}

// A number is taken as the raw bits and an array as layer indices: 5 means layers 0 and 2, while
// [5] means layer 5 alone.
void FieldKind<LayerMask>::Read(LoadContext& ctx, const Json& j, LayerMask& out) {
    if (j.is_number()) {
        out = LayerMask(static_cast<uint32_t>(ReadInteger(ctx, j, 0, UINT32_MAX)));
    } else if (j.is_array()) {
        uint32_t bits = 0;
        for (size_t i = 0; i < j.size(); ++i) {
            ctx.Push(std::to_string(i));
            // The range up to 31 keeps the shift inside 32 bits. A repeated index changes nothing.
            bits |= 1u << ReadInteger(ctx, j[i], 0, 31);
            ctx.Pop();
        }
        out = LayerMask(bits);
    } else {
        ctx.Expected(j, Describe());
    }
}

// If the source holds three angles that still give this rotation, they are returned as written, so
// an unchanged [0, 450, 0] is not rewritten as some equivalent set. Otherwise the angles are
// worked out from the quaternion.
Json FieldKind<Quaternion>::Write(SaveContext& ctx, const Quaternion& value) {
    if (const Json* s = ctx.source; s && s->is_array() && s->size() == 3) {
        Vector3 e;
        bool numbers = true;
        for (int i = 0; i < 3; ++i) {
            const Json& a = (*s)[static_cast<size_t>(i)];
            numbers = numbers && a.is_number() && std::isfinite(a.get<double>());
            if (numbers) e[i] = a.get<float>();
        }
        // Within what normalising the rotation read from those angles moves it (a
        // ten-thousandth of a degree), so any change made to it shows.
        if (numbers) {
            const Quaternion q = EulerToQuaternion(e);
            const float same = glm::compMax(glm::abs(glm::vec4(q.x - value.x, q.y - value.y, q.z - value.z, q.w - value.w)));
            // A quaternion and its negation are the same rotation, so the value may match with
            // either sign.
            const float opposite =
                glm::compMax(glm::abs(glm::vec4(q.x + value.x, q.y + value.y, q.z + value.z, q.w + value.w)));
            if (std::min(same, opposite) <= 1e-6f) return *s;
        }
    }
    Vector3 e = QuaternionToEuler(value);
    for (int i = 0; i < 3; ++i) {
        // To a ten-thousandth of a degree: what a conversion leaves past that is noise.
        e[i] = std::round(e[i] * 1e4f) / 1e4f;
        // Rounding can lift an angle such as 359.99996 to 360, which is folded back to 0.
        if (e[i] >= 360.0f) e[i] -= 360.0f;
    }
    return FieldKind<Vector3>::Write(ctx, e);
}

// Writes the index form even when the mask was read from a number: bits 9 give [0, 3], and an
// empty mask gives an empty array.
Json FieldKind<LayerMask>::Write(SaveContext&, const LayerMask& value) {
    Json a = Json::array();
    for (int l = 0; l < 32; ++l)
        if (value.Contains(l)) a.push_back(l);
    return a;
}

// Checks the keys, type, method and arguments at once, but leaves finding the target component to
// a deferred step, as its node may not be built yet. Null reads as an empty call.
void FieldKind<StoredCall>::Read(LoadContext& ctx, const Json& j, StoredCall& out) {
    out = StoredCall{};
    if (j.is_null()) return;
    if (!j.is_object()) ctx.Expected(j, Describe());
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "target" && it.key() != "method" && it.key() != "args") {
            // Pushed so that the error points at the unknown key itself; no Pop is needed because
            // Fail throws.
            ctx.Push(it.key());
            ctx.Fail("unknown key " + QuotedText(it.key()) + " in a call (expected \"target\", \"method\" and \"args\")");
        }
    const Json* target = FindKey(&j, "target");
    const Json* method = FindKey(&j, "method");
    if (!target) ctx.Fail("a call needs a \"target\" (expected \"@/Path:Type\")");
    if (!method) ctx.Fail("a call needs a \"method\" naming one of the target type's methods");

    ctx.Push("target");
    if (!target->is_string()) ctx.Expected(*target, "a component reference \"@/Path:Type\"");
    const ReferenceText ref = SplitReference(target->get<std::string>());
    if (!ref.inFile() || ref.typeName.empty())
        ctx.Expected(*target, "a component reference \"@/Path:Type\" in this file");
    // The type comes from the reference text rather than from the node, so the method can be found
    // and its arguments bound before the target exists.
    const ComponentType* type = ComponentRegistry::Find(ref.typeName);
    if (!type || !type->ops) ctx.Fail("unknown component type " + QuotedText(ref.typeName));
    ctx.Pop();

    ctx.Push("method");
    if (!method->is_string()) ctx.Expected(*method, "a method name");
    const MethodInfo* m = type->ops->FindMethod(method->get_ref<const std::string&>());
    if (!m) {
        std::string names;
        for (const MethodInfo& mi : type->ops->methods) names += (names.empty() ? "" : ", ") + mi.name;
        ctx.Fail(std::string(type->name) + " has no method " + QuotedText(method->get<std::string>()) + " (expected " +
                 (names.empty() ? std::string("none: it registers no methods") : "one of " + names) + ")");
    }
    ctx.Pop();

    ctx.Push("args");
    const Json* args = FindKey(&j, "args");
    static const Json kNone = Json::array();
    std::shared_ptr<BoundArgs> bound = m->bind(ctx, args ? *args : kNone);
    ctx.Pop();

    out.method = m;
    out.args = bound;
    // The resolver keeps this address, so the StoredCall must not move or be destroyed before
    // ResolveDeferred runs.
    StoredCall* call = &out;
    // Pushed again only so that Defer records the position of "target" for the resolver's errors.
    ctx.Push("target");
    ctx.Defer([call, ref, type](LoadContext& c) {
        SceneNode* node = ResolveReferencedNode(c, ref);
        Component* found = FindComponentFor(*node, type->name, nullptr);
        if (!found) c.Fail("no " + ref.typeName + " on node " + QuotedText(ref.shown()) + " (expected a reference \"@/Path:Type\")");
        call->target = found;
    });
    ctx.Pop();
}

Json FieldKind<StoredCall>::Write(SaveContext& ctx, const StoredCall& value) {
    // A call whose target is gone is saved as null, which Read turns back into an empty call.
    if (value.empty() || !value.target) return nullptr;
    Json o = Json::object();
    o["target"] = ctx.ComponentRef(value.target.Get());
    o["method"] = value.method->name;
    if (value.method->arity > 0) o["args"] = value.args->Write(ctx);
    return o;
}

bool FieldKind<StoredCall>::Equal(const StoredCall& a, const StoredCall& b) {
    if (a.method != b.method || a.target.Get() != b.target.Get()) return false;
    // Reached with at least one side null, so the two are equal only when both are.
    if (!a.args || !b.args) return a.args == b.args;
    return a.args->Equal(*b.args);
}

void FieldKind<StoredCall>::Remap(StoredCall& value, const RemapTable& table) {
    // A target without an entry in the table stays as it is. The cast relies on the table pairing
    // a component with a component.
    if (Object* o = table.Find(value.target.Get())) value.target = static_cast<Component*>(o);
    if (value.args && value.method && value.method->arity > 0) {
        // Copies share the arguments until one has references to point elsewhere.
        std::shared_ptr<BoundArgs> own = value.args->Clone();
        own->Remap(table);
        value.args = std::move(own);
    }
}

void LoadAssetInto(LoadContext& ctx, const std::string& path, std::shared_ptr<void>& out, const std::type_info& type,
                   std::shared_ptr<void> (*loader)(const std::filesystem::path&, std::string&)) {
    if (!ctx.assets()) ctx.Fail("assets cannot be loaded here");
    std::string error;
    out = ctx.assets()->LoadShared(path, type, loader, error);
    if (!out) ctx.Fail("cannot load " + QuotedText(path) + ": " + error);
}

// Escapes the characters that have a meaning in a reference: the slash between names, the colon
// before the type and the backslash itself. "A/B:1" becomes A\/B\:1.
std::string EscapeNodeName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '/' || c == ':' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A node that the asset store knows as a template, other than self_, is written as its template
// path. Any other is written as "@" and the names below the file root, such as @/Canvas/Title; the
// root itself gives just "@".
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
    // Whole values are stored as integers, so 1.0f is written as 1. Below 1e15 the conversion to
    // int64 is exact.
    if (d == std::floor(d) && std::abs(d) < 1e15) return static_cast<int64_t>(d);
    return d;
}

// Uses hex only if each channel lies within a thousandth of a whole step of 255: 0.2 is 51 and
// becomes 33, but 0.5 is 127.5 and turns the whole colour into an array of floats.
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
    // Seven characters leave out the alpha digits of a fully opaque colour, giving #RRGGBB.
    return std::string(hex, c.a == 1.0f ? 7 : 9);
}

// Keeps error messages short whatever the input: a text of 250 bytes shows about its first 60,
// followed by its full size.
std::string QuotedText(std::string_view text) {
    constexpr size_t kWhole = 100, kShown = 60;
    if (text.size() <= kWhole) return "\"" + std::string(text) + "\"";
    size_t end = kShown;
    // Not in the middle of a UTF-8 sequence: back over its continuation bytes (10xxxxxx).
    while (end > kShown - 4 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return "\"" + std::string(text.substr(0, end)) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

// Objects and arrays are named by kind only, so a large one does not end up in the message.
std::string DescribeJson(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return j.get<bool>() ? "true" : "false";
        case Json::value_t::string: return "the string " + QuotedText(j.get_ref<const std::string&>());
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
    // Tested before the signed case because the library counts unsigned numbers as integers too,
    // and one above the int64 maximum would wrap when read as signed.
    if (j.is_number_unsigned()) {
        const uint64_t u = j.get<uint64_t>();
        // A negative hi is ruled out first, since the cast would turn it into a huge limit.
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
    // The upper bound is exclusive because 2^63 is a double but does not fit int64. Infinity
    // passes the whole-number test above and is stopped here.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) outside();
    const auto v = static_cast<int64_t>(d);
    if (v < lo || v > hi) outside();
    return v;
}

double ReadNumber(LoadContext& ctx, const Json& j, double limit) {
    if (!j.is_number()) ctx.Fail("found " + DescribeJson(j) + " (expected a number)");
    const double d = j.get<double>();
    // The limit applies to both signs: with the float maximum as limit, 1e39 and -1e39 both fail.
    if (!std::isfinite(d) || std::abs(d) > limit) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", -limit, limit);
        ctx.Fail("found " + DescribeJson(j) + " (expected a number from " + range + ")");
    }
    return d;
}

}  // namespace shimmer
