// Field values to and from JSON, copying and remapping of fields, and the
// registration of component types. Included where types are registered (the
// app's registry, tests) and by the scene file code; game code does not need it.
//
// Sections: contexts; helpers; the visitors that walk a type's Fields list;
// field kinds (FieldKind<F>: read, write, compare, describe, remap; one
// specialisation per kind); methods; registration.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/game_call.h"
#include "platform/core/math.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/core/scene_node.h"
#include "platform/core/stored_call.h"
#include "platform/core/value_text.h"

namespace shimmer {

class AssetStore;

// ---- contexts ----

// Where a value being read sits, and how references resolve.
class LoadContext {
public:
    LoadContext(std::string file, SceneNode* fileRoot, AssetStore* assets);

    // Throws a LoadError naming the file and the current JSON pointer.
    [[noreturn]] void Fail(const std::string& what) const;
    // Fails with "found <the value> (expected <what>)".
    [[noreturn]] void Expected(const Json& found, const std::string& what) const;
    std::string Pointer() const;
    void Push(std::string token) { pointer_.push_back(std::move(token)); }
    void Pop() { pointer_.pop_back(); }

    // Queues a reference for resolution once the whole file is built.
    using Resolver = std::function<void(LoadContext&)>;
    void Defer(Resolver r);
    // Resolves the queued references (throws on the first that fails).
    void ResolveDeferred();
    // Notes a component read at the current pointer, for CheckLoaded.
    void NoteLoaded(const Component& c);
    // Runs the whole-component check of each noted component, at its pointer (throws on
    // the first that fails). After ResolveDeferred.
    void CheckLoaded();
    // A node by "@/Path" text from the file's root list; null when absent.
    SceneNode* FindNode(std::string_view path) const;
    // A node's names joined by '/' from the top of the file being built (for messages);
    // its PathName when it lies outside the file (a template's node).
    std::string PathInFile(const SceneNode& node) const;
    // A template root by asset path (loads it); throws when it does not load.
    SceneNode* Template(const std::string& path);
    AssetStore* assets() const { return assets_; }
    const std::string& file() const { return file_; }
    // Nodes made so far by the file being built (see kMaxFileNodes).
    size_t nodeCount = 0;
    // Whether template references read now leave their entry empty when the template does
    // not load (see Limit::skipBrokenTemplates); `lenient` allows it at all (play, not edit).
    bool lenient = false;
    bool skippingBrokenTemplates = false;
    // The errors of the templates so left out, in the order met.
    std::vector<std::string> skippedTemplates;
    // Set while an edit run sets fields (--set): a read-only field met then fails.
    bool refuseReadOnly = false;
    // Called before each node entry of the file is built (a placed template is one entry);
    // a scene loading off the main thread counts its progress with it, and may throw to stop.
    std::function<void()> onNodeEntry;

private:
    std::string file_;
    SceneNode* fileRoot_;
    AssetStore* assets_;
    std::vector<std::string> pointer_;
    struct Pending {
        std::vector<std::string> pointer;
        Resolver resolve;
    };
    std::vector<Pending> deferred_;
    std::vector<std::pair<const Component*, std::vector<std::string>>> loaded_;
};

// How references are written: paths from the saved tree's top, or template paths.
class SaveContext {
public:
    // `self`: a template being written, whose root is written as a path inside the file.
    SaveContext(const SceneNode* fileRoot, const AssetStore* assets, const SceneNode* self = nullptr)
        : fileRoot_(fileRoot), assets_(assets), self_(self) {}
    Json NodeRef(const SceneNode* node) const;
    Json ComponentRef(const Component* c) const;
    // Leave out the fields that hold their defaults (writing a file back)...
    bool onlyChanged = false;
    // ...unless the file the value came from wrote them: the JSON of the value being
    // written, in that file, or null.
    const Json* source = nullptr;

private:
    const SceneNode* fileRoot_;
    const AssetStore* assets_;
    const SceneNode* self_;
};

// Originals to copies, for references inside a copied tree.
struct RemapTable {
    std::unordered_map<const Object*, Object*> map;
    Object* Find(const Object* o) const {
        auto it = map.find(o);
        return it == map.end() ? nullptr : it->second;
    }
};

// ---- helpers ----

// Escapes '/' and ':' in a node name for a reference path.
std::string EscapeNodeName(std::string_view name);
// A float as its shortest text that reads back the same, as a JSON number.
Json FloatJson(float f);
// A colour as "#RRGGBB" (or "#RRGGBBAA") when its channels are whole bytes, else [r, g, b, a].
Json ColorJson(const Color& c);
// Names the JSON kind of a value ("a string", "an array", ...).
std::string DescribeJson(const Json& j);
// A designer's text in double quotes for a message; past 100 bytes, its first 60 and its
// length, so that a hostile file's megabyte string does not make a megabyte error line.
std::string QuotedText(std::string_view text);
// An integral JSON number from lo to hi (1e3 counts; 2.5, 1e300 and 4294967304 for an int do not).
int64_t ReadInteger(LoadContext& ctx, const Json& j, int64_t lo, int64_t hi);
// A finite JSON number no larger than `limit` either way (a float's range for a float field).
double ReadNumber(LoadContext& ctx, const Json& j, double limit);
// The key `name` of a JSON object, or null (also when `object` is null or not an object).
const Json* FindKey(const Json* object, std::string_view name);
// A reference text split at its last unescaped ':': "@/Path" or a template path, and
// the component type after it (empty when there is none).
struct ReferenceText {
    std::string path;
    std::string typeName;
    bool inFile() const { return path.rfind("@/", 0) == 0; }
    // The path as messages show it ("/Canvas" for "@/Canvas").
    std::string shown() const { return inFile() ? path.substr(1) : path; }
};
ReferenceText SplitReference(const std::string& text);
// The node a reference names, in the file's own tree ("@/...") or a template root (a
// path); fails naming what is missing.
SceneNode* ResolveReferencedNode(LoadContext& ctx, const ReferenceText& ref);
// The first component of `node` whose type is `typeName`, or (empty name) that `fits`.
Component* FindComponentFor(const SceneNode& node, const std::string& typeName, bool (*fits)(const Component*));

void LoadAssetInto(LoadContext& ctx, const std::string& path, std::shared_ptr<void>& out,
                   const std::type_info& type,
                   std::shared_ptr<void> (*loader)(const std::filesystem::path&, std::string&));

// "A, B, C": the declared names of an enumeration, for messages.
template <class E>
std::string EnumNameList() {
    std::string names;
    for (const auto& [v, n] : EnumNames<E>::entries) names += std::string(names.empty() ? "" : ", ") + n;
    return names;
}

template <class E>
const char* EnumName(E e) {
    for (const auto& [v, n] : EnumNames<E>::entries)
        if (v == e) return n;
    return nullptr;
}

// A type whose fields are listed by a static `Fields(v)`: a record, or (deriving from
// Component) a component type.
template <class T>
concept HasFieldList = requires(FieldVisitorBase& v) { T::template Fields<FieldVisitorBase>(v); };
template <class T>
concept Record = HasFieldList<T> && !std::is_base_of_v<Component, T>;

// The form used before field lists became static; refused with a clear message.
template <class T>
concept HasMemberFieldList = requires(T& t, FieldVisitorBase& v) { t.template Fields<FieldVisitorBase>(v); };
template <class T>
constexpr void CheckFieldListForm() {
    static_assert(!HasMemberFieldList<T> || HasFieldList<T>,
                  "Fields must be a static member template naming members: v(\"_Name\", &Type::_Name)");
}

// ---- field kinds ----

// How one kind of field value is read from JSON, written back, compared with another
// and described in messages; a kind holding references also remaps them after a copy:
//
//   template <> struct FieldKind<MyKind> {
//       static std::string Describe();                                // "a colour [r, g, b, a]"
//       static void Read(LoadContext&, const Json&, MyKind& out);      // ctx.Fail / ctx.Expected on bad input
//       static Json Write(SaveContext&, const MyKind&);
//       static bool Equal(const MyKind&, const MyKind&);
//       static void Remap(MyKind&, const RemapTable&);                 // optional
//   };
//
// Kinds that take a Limit also have Read(ctx, j, out, const Limit&).
template <class F>
struct FieldKind;

template <class F>
void ReadValue(LoadContext& ctx, const Json& j, F& out) {
    FieldKind<F>::Read(ctx, j, out);
}
template <class F>
Json WriteValue(SaveContext& ctx, const F& value) {
    return FieldKind<F>::Write(ctx, value);
}
template <class F>
bool ValuesEqual(const F& a, const F& b) {
    return FieldKind<F>::Equal(a, b);
}
template <class F>
void RemapValue(F& value, const RemapTable& table) {
    if constexpr (requires { FieldKind<F>::Remap(value, table); }) FieldKind<F>::Remap(value, table);
}
template <class F>
std::string DescribeKind() {
    return FieldKind<F>::Describe();
}

// Sets SaveContext::source for the value being written, and puts it back after.
class SourceScope {
public:
    SourceScope(SaveContext& ctx, const Json* source) : ctx_(ctx), saved_(ctx.source) { ctx.source = source; }
    ~SourceScope() { ctx_.source = saved_; }
    SourceScope(const SourceScope&) = delete;
    SourceScope& operator=(const SourceScope&) = delete;

private:
    SaveContext& ctx_;
    const Json* saved_;
};

// ---- visitors of a Fields list ----
// `Obj` is the visited type; a member may belong to one of its bases (`C`).

template <class Obj>
struct LoadVisitor : FieldVisitorBase {
    LoadContext& ctx;
    const Json& object;
    Obj& obj;
    template <class C, class F>
    void operator()(const char* name, F C::*member) {
        auto it = object.find(name);
        if (it == object.end()) return;
        ctx.Push(name);
        FieldKind<F>::Read(ctx, *it, obj.*member);
        ctx.Pop();
    }
    template <class C, class F>
    void operator()(const char* name, F C::*member, const Limit& limit) {
        auto it = object.find(name);
        if (it == object.end()) return;
        ctx.Push(name);
        FieldKind<F>::Read(ctx, *it, obj.*member, limit);
        ctx.Pop();
    }
    template <class C, class F>
    void operator()(const char* name, F C::*member, ReadOnly) {
        if (ctx.refuseReadOnly && object.contains(name)) {
            ctx.Push(name);
            ctx.Fail("\"" + std::string(name) + "\" is read-only: the edit tools keep it, leave it out");
        }
        (*this)(name, member);
    }
};

// Writes every field, or with `defaults` only those that differ from it or that the
// source file wrote.
template <class Obj>
struct SaveVisitor : FieldVisitorBase {
    SaveContext& ctx;
    Json& out;
    const Obj& obj;
    const Obj* defaults;
    const Json* source;
    template <class C, class F>
    void operator()(const char* name, F C::*member, const Limit& = {}) {
        const F& value = obj.*member;
        const Json* written = FindKey(source, name);
        if (defaults && !written && ValuesEqual(value, defaults->*member)) return;
        SourceScope scope(ctx, written);
        if constexpr (Record<F>) out[name] = FieldKind<F>::WriteOver(ctx, value, defaults ? &(defaults->*member) : nullptr);
        else out[name] = FieldKind<F>::Write(ctx, value);
    }
    template <class C, class F>
    void operator()(const char* name, F C::*member, ReadOnly) {
        (*this)(name, member);
    }
};

template <class Obj>
struct CopyVisitor : FieldVisitorBase {
    Obj& to;
    const Obj& from;
    template <class C, class F>
    void operator()(const char*, F C::*member, const Limit& = {}) {
        to.*member = from.*member;
    }
    template <class C, class F>
    void operator()(const char* name, F C::*member, ReadOnly) {
        (*this)(name, member);
    }
};

template <class Obj>
struct RemapVisitor : FieldVisitorBase {
    Obj& obj;
    const RemapTable& table;
    template <class C, class F>
    void operator()(const char*, F C::*member, const Limit& = {}) {
        RemapValue(obj.*member, table);
    }
    template <class C, class F>
    void operator()(const char* name, F C::*member, ReadOnly) {
        (*this)(name, member);
    }
};

template <class Obj>
struct EqualVisitor : FieldVisitorBase {
    const Obj& a;
    const Obj& b;
    bool equal = true;
    template <class C, class F>
    void operator()(const char*, F C::*member, const Limit& = {}) {
        equal = equal && ValuesEqual(a.*member, b.*member);
    }
    template <class C, class F>
    void operator()(const char* name, F C::*member, ReadOnly) {
        (*this)(name, member);
    }
};

struct NamesVisitor : FieldVisitorBase {
    std::vector<std::string>& names;
    template <class C, class F>
    void operator()(const char* name, F C::*, const Limit& = {}) {
        names.emplace_back(name);
    }
    template <class C, class F>
    void operator()(const char* name, F C::*member, ReadOnly) {
        (*this)(name, member);
    }
};

// ---- the kinds ----

template <>
struct FieldKind<bool> {
    static std::string Describe() { return "true or false"; }
    static void Read(LoadContext& ctx, const Json& j, bool& out) {
        if (!j.is_boolean()) ctx.Expected(j, Describe());
        out = j.get<bool>();
    }
    static Json Write(SaveContext&, bool value) { return value; }
    static bool Equal(bool a, bool b) { return a == b; }
};

template <class F>
    requires(std::is_integral_v<F> && !std::is_same_v<F, bool>)
struct FieldKind<F> {
    static_assert(sizeof(F) < sizeof(int64_t) || std::is_signed_v<F>, "integer fields fit in 64 signed bits");
    static std::string Describe() { return "an integer"; }
    static void Read(LoadContext& ctx, const Json& j, F& out, const Limit& limit = {}) {
        const int64_t lo = std::max<int64_t>(limit.min, static_cast<int64_t>(std::numeric_limits<F>::min()));
        const int64_t hi = std::min<int64_t>(limit.max, static_cast<int64_t>(std::numeric_limits<F>::max()));
        out = static_cast<F>(ReadInteger(ctx, j, lo, hi));
    }
    static Json Write(SaveContext&, F value) { return value; }
    static bool Equal(F a, F b) { return a == b; }
};

template <std::floating_point F>
struct FieldKind<F> {
    static std::string Describe() { return "a number"; }
    static void Read(LoadContext& ctx, const Json& j, F& out) {
        out = static_cast<F>(ReadNumber(ctx, j, std::numeric_limits<F>::max()));
    }
    static void Read(LoadContext& ctx, const Json& j, F& out, const Limit& limit) {
        const double d = ReadNumber(ctx, j, std::numeric_limits<F>::max());
        if (d < static_cast<double>(limit.min) || d > static_cast<double>(limit.max))
            ctx.Expected(j, "a number from " + std::to_string(limit.min) + " to " + std::to_string(limit.max));
        out = static_cast<F>(d);
    }
    static Json Write(SaveContext&, F value) {
        if constexpr (std::is_same_v<F, float>) return FloatJson(value);
        else return static_cast<double>(value);
    }
    static bool Equal(F a, F b) { return a == b; }
};

template <>
struct FieldKind<std::string> {
    static std::string Describe() { return "a string"; }
    static void Read(LoadContext& ctx, const Json& j, std::string& out) {
        if (!j.is_string()) ctx.Expected(j, Describe());
        out = j.get<std::string>();
    }
    static Json Write(SaveContext&, const std::string& value) { return value; }
    static bool Equal(const std::string& a, const std::string& b) { return a == b; }
};

template <class F>
concept FloatVector = std::is_same_v<F, Vector2> || std::is_same_v<F, Vector3> || std::is_same_v<F, Vector4>;

template <FloatVector F>
struct FieldKind<F> {
    static constexpr int kLength = F::length();
    static std::string Describe() { return "an array of " + std::to_string(kLength) + " numbers"; }
    static void Read(LoadContext& ctx, const Json& j, F& out) {
        if (!j.is_array() || static_cast<int>(j.size()) != kLength) ctx.Expected(j, Describe());
        for (int i = 0; i < kLength; ++i) {
            ctx.Push(std::to_string(i));
            out[i] = static_cast<float>(ReadNumber(ctx, j[static_cast<size_t>(i)], std::numeric_limits<float>::max()));
            ctx.Pop();
        }
    }
    static Json Write(SaveContext&, const F& value) {
        Json a = Json::array();
        for (int i = 0; i < kLength; ++i) a.push_back(FloatJson(value[i]));
        return a;
    }
    static bool Equal(const F& a, const F& b) { return a == b; }
};

// A rotation, written as Euler angles in degrees.
template <>
struct FieldKind<Quaternion> {
    static std::string Describe() { return "Euler angles [x, y, z] in degrees"; }
    static void Read(LoadContext& ctx, const Json& j, Quaternion& out) {
        Vector3 e;
        FieldKind<Vector3>::Read(ctx, j, e);
        out = EulerToQuaternion(e);
    }
    // The angles the file wrote when they still give this rotation (a file keeps its own
    // -20 rather than 340); otherwise fresh angles in [0, 360), rid of float noise.
    static Json Write(SaveContext& ctx, const Quaternion& value);
    static bool Equal(const Quaternion& a, const Quaternion& b) { return a == b; }
};

template <>
struct FieldKind<Color> {
    static std::string Describe() { return "a colour [r, g, b, a] or \"#RRGGBB\""; }
    static void Read(LoadContext& ctx, const Json& j, Color& out);
    static Json Write(SaveContext&, const Color& value) { return ColorJson(value); }
    static bool Equal(const Color& a, const Color& b) { return a == b; }
};

template <>
struct FieldKind<LayerMask> {
    static std::string Describe() { return "an array of layer numbers or a bit mask"; }
    static void Read(LoadContext& ctx, const Json& j, LayerMask& out);
    static Json Write(SaveContext&, const LayerMask& value);
    static bool Equal(const LayerMask& a, const LayerMask& b) { return a == b; }
};

// An enumeration by its name, or by the number of a declared value.
template <class F>
    requires std::is_enum_v<F>
struct FieldKind<F> {
    static std::string Describe() { return "one of " + EnumNameList<F>(); }
    static void Read(LoadContext& ctx, const Json& j, F& out) {
        if (j.is_string()) {
            for (const auto& [v, n] : EnumNames<F>::entries)
                if (j.get_ref<const std::string&>() == n) {
                    out = v;
                    return;
                }
            ctx.Fail("unknown name " + QuotedText(j.get<std::string>()) + " (expected " + Describe() + ")");
        }
        if (!j.is_number()) ctx.Expected(j, "a name or a number");
        // Only a declared value: code that switches over the enumeration never meets another.
        const int64_t n = ReadInteger(ctx, j, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
        for (const auto& [v, name] : EnumNames<F>::entries)
            if (static_cast<int64_t>(v) == n) {
                out = v;
                return;
            }
        ctx.Expected(j, Describe() + ", or the number of one");
    }
    static Json Write(SaveContext&, F value) {
        if (const char* n = EnumName(value)) return n;
        return static_cast<int64_t>(value);
    }
    static bool Equal(F a, F b) { return a == b; }
};

// A reference to a node, a component ("@/Path:Type") or a template root (its path);
// resolved once the whole file is built.
template <class T>
struct FieldKind<Ref<T>> {
    static std::string Describe() {
        if constexpr (std::is_same_v<T, SceneNode>) return "a node reference \"@/Path\", a template path or null";
        else return "a reference \"@/Path:Type\" or null";
    }
    static void Read(LoadContext& ctx, const Json& j, Ref<T>& out) {
        if (j.is_null()) {
            out = nullptr;
            return;
        }
        if (!j.is_string()) ctx.Expected(j, "a reference \"@/Path:Type\", a template path or null");
        Ref<T>* target = &out;
        ctx.Defer([target, text = j.get<std::string>(), skip = ctx.skippingBrokenTemplates](LoadContext& c) {
            const ReferenceText ref = SplitReference(text);
            SceneNode* node = nullptr;
            if (skip && !ref.inFile()) {
                try {
                    node = ResolveReferencedNode(c, ref);
                } catch (const LoadError& e) {
                    c.skippedTemplates.push_back(std::string(e.what()) + " (so " + c.file() + ": " + c.Pointer() +
                                                 " is left out)");
                    *target = nullptr;
                    return;
                }
            } else {
                node = ResolveReferencedNode(c, ref);
            }
            if constexpr (std::is_same_v<T, SceneNode>) {
                if (!ref.typeName.empty()) c.Fail(QuotedText(text) + " names a component (expected a node reference \"@/Path\")");
                *target = node;
            } else {
                Component* found = FindComponentFor(*node, ref.typeName,
                                                    [](const Component* x) { return dynamic_cast<const T*>(x) != nullptr; });
                if (!found)
                    c.Fail("no " + (ref.typeName.empty() ? std::string("matching component") : ref.typeName) + " on node " +
                           QuotedText(ref.shown()) + " (expected a reference \"@/Path:Type\")");
                T* typed = dynamic_cast<T*>(found);
                if (!typed) c.Fail(QuotedText(text) + " is a " + found->type().name + ", which does not fit this field");
                *target = typed;
            }
        });
    }
    static Json Write(SaveContext& ctx, const Ref<T>& value) {
        if constexpr (std::is_same_v<T, SceneNode>) return ctx.NodeRef(value.Get());
        else return ctx.ComponentRef(value.Get());
    }
    static bool Equal(const Ref<T>& a, const Ref<T>& b) { return a.Get() == b.Get(); }
    static void Remap(Ref<T>& value, const RemapTable& table) {
        if (Object* o = table.Find(value.Get())) value = static_cast<T*>(o);
    }
};

// A shared asset by its path under the assets folder.
template <class T>
struct FieldKind<Asset<T>> {
    static std::string Describe() { return "an asset path or null"; }
    static void Read(LoadContext& ctx, const Json& j, Asset<T>& out) {
        if (j.is_null()) {
            out = {};
            return;
        }
        if (!j.is_string()) ctx.Expected(j, Describe());
        std::shared_ptr<void> loaded;
        LoadAssetInto(ctx, j.get<std::string>(), loaded, typeid(T),
                      [](const std::filesystem::path& p, std::string& err) -> std::shared_ptr<void> {
                          return T::LoadAsset(p, err);
                      });
        out.ptr = std::static_pointer_cast<T>(loaded);
        out.path = j.get<std::string>();
    }
    static Json Write(SaveContext&, const Asset<T>& value) {
        if (!value.ptr) return nullptr;
        return value.path;
    }
    static bool Equal(const Asset<T>& a, const Asset<T>& b) { return a.ptr == b.ptr && a.path == b.path; }
};

// A list; its Limit bounds the number of elements.
template <class T, class A>
struct FieldKind<std::vector<T, A>> {
    using List = std::vector<T, A>;
    static std::string Describe() { return "an array"; }
    static void Read(LoadContext& ctx, const Json& j, List& out, const Limit& limit = {}) {
        if (!j.is_array()) ctx.Expected(j, Describe());
        const auto n = static_cast<int64_t>(j.size());
        if (n < limit.min || n > limit.max)
            ctx.Fail("found an array of " + std::to_string(n) + " (expected " + std::to_string(std::max<int64_t>(limit.min, 0)) +
                     " to " + std::to_string(limit.max) + " elements)");
        out.clear();
        out.resize(j.size());  // sized once: deferred references hold element addresses
        const bool skipping = ctx.skippingBrokenTemplates;
        ctx.skippingBrokenTemplates = limit.skipBrokenTemplates && ctx.lenient;
        for (size_t i = 0; i < j.size(); ++i) {
            ctx.Push(std::to_string(i));
            if constexpr (std::is_same_v<T, bool>) {
                bool b = false;
                FieldKind<bool>::Read(ctx, j[i], b);
                out[i] = b;
            } else {
                FieldKind<T>::Read(ctx, j[i], out[i]);
            }
            ctx.Pop();
        }
        ctx.skippingBrokenTemplates = skipping;
    }
    static Json Write(SaveContext& ctx, const List& value) {
        Json a = Json::array();
        const Json* source = ctx.source && ctx.source->is_array() ? ctx.source : nullptr;
        for (size_t i = 0; i < value.size(); ++i) {
            SourceScope scope(ctx, source && i < source->size() ? &(*source)[i] : nullptr);
            if constexpr (std::is_same_v<T, bool>) a.push_back(static_cast<bool>(value[i]));
            else a.push_back(FieldKind<T>::Write(ctx, value[i]));
        }
        return a;
    }
    static bool Equal(const List& a, const List& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if constexpr (std::is_same_v<T, bool>) {
                if (a[i] != b[i]) return false;
            } else if (!FieldKind<T>::Equal(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    static void Remap(List& value, const RemapTable& table) {
        if constexpr (!std::is_same_v<T, bool>)
            for (auto& e : value) RemapValue(e, table);
    }
};

// A plain struct with its own Fields list, written as an object of its fields.
template <Record F>
struct FieldKind<F> {
    static std::string Describe() { return "an object with the record's fields"; }
    static void Read(LoadContext& ctx, const Json& j, F& out) {
        if (!j.is_object()) ctx.Expected(j, Describe());
        static const std::vector<std::string> names = [] {
            std::vector<std::string> n;
            NamesVisitor nv{{}, n};
            F::Fields(nv);
            return n;
        }();
        for (auto it = j.begin(); it != j.end(); ++it)
            if (std::find(names.begin(), names.end(), it.key()) == names.end()) {
                ctx.Push(it.key());
                ctx.Fail("unknown field " + QuotedText(it.key()));
            }
        LoadVisitor<F> v{{}, ctx, j, out};
        F::Fields(v);
    }
    // Writing back, the fields that differ from `base` (the owner's default for this
    // field; a fresh record when null) or that the source wrote.
    static Json WriteOver(SaveContext& ctx, const F& value, const F* base) {
        Json o = Json::object();
        F fresh{};
        const F* defaults = ctx.onlyChanged ? (base ? base : &fresh) : nullptr;
        SaveVisitor<F> v{{}, ctx, o, value, defaults, ctx.source};
        F::Fields(v);
        return o;
    }
    static Json Write(SaveContext& ctx, const F& value) { return WriteOver(ctx, value, nullptr); }
    static bool Equal(const F& a, const F& b) {
        EqualVisitor<F> v{{}, a, b};
        F::Fields(v);
        return v.equal;
    }
    static void Remap(F& value, const RemapTable& table) {
        RemapVisitor<F> v{{}, value, table};
        F::Fields(v);
    }
};

// A stored method call (stored_call.h).
template <>
struct FieldKind<StoredCall> {
    static std::string Describe() { return "a call {\"target\": \"@/Path:Type\", \"method\": \"Name\", \"args\": [...]}"; }
    static void Read(LoadContext& ctx, const Json& j, StoredCall& out);
    static Json Write(SaveContext& ctx, const StoredCall& value);
    static bool Equal(const StoredCall& a, const StoredCall& b);
    static void Remap(StoredCall& value, const RemapTable& table);
};

// ---- methods ----

// The arguments of one method of class C (a component type or one of its bases).
template <class C, class R, class Fn, class... A>
class TypedArgs final : public BoundArgs {
public:
    TypedArgs(Fn fn, const char* name) : fn_(fn), name_(name) {}
    std::tuple<std::decay_t<A>...> values;

    std::unique_ptr<BoundArgs> Clone() const override { return std::make_unique<TypedArgs>(*this); }
    void Remap(const RemapTable& table) override {
        std::apply([&](auto&... v) { (RemapValue(v, table), ...); }, values);
    }
    Json Write(SaveContext& ctx) const override {
        Json a = Json::array();
        std::apply([&](const auto&... v) { (a.push_back(WriteValue(ctx, v)), ...); }, values);
        return a;
    }
    bool Equal(const BoundArgs& other) const override {
        const auto* o = dynamic_cast<const TypedArgs*>(&other);
        if (!o || o->fn_ != fn_) return false;
        return std::apply([&](const auto&... x) {
            return std::apply([&](const auto&... y) { return (ValuesEqual(x, y) && ...); }, o->values);
        }, values);
    }
    void Call(Component& target) const override {
        // Each call gets its own copies: a method may change what it was given, or
        // destroy the component whose list holds these arguments.
        auto copies = values;
        std::apply([&](auto&... a) { Run(target, fn_, name_, a...); }, copies);
    }

    size_t Count() const override { return sizeof...(A); }
    bool Text(size_t i, std::string& out) const override {
        bool shown = false;
        size_t at = 0;
        std::apply([&](const auto&... v) { ((shown = at++ == i ? ValueText(v, out) : shown), ...); }, values);
        return shown;
    }

    static void Run(Component& target, Fn fn, const char* name, std::decay_t<A>&... a) {
        C& obj = static_cast<C&>(target);
        if constexpr (std::is_same_v<R, Routine>) target.StartRoutine((obj.*fn)(a...), name);
        else (obj.*fn)(a...);
    }

private:
    Fn fn_;
    const char* name_;
};

// Collects the method table of a Fields list.
struct MethodCollector {
    std::vector<MethodInfo>& out;
    template <class C, class F>
    void operator()(const char*, F C::*, const Limit& = {}) {}
    template <class C, class F>
    void operator()(const char*, F C::*, ReadOnly) {}

    template <class C, class R, class... A>
    void Method(const char* name, R (C::*fn)(A...)) {
        Add<C, R, R (C::*)(A...), A...>(name, fn);
    }
    template <class C, class R, class... A>
    void Method(const char* name, R (C::*fn)(A...) const) {
        Add<C, R, R (C::*)(A...) const, A...>(name, fn);
    }

private:
    template <class C, class R, class Fn, class... A>
    void Add(const char* name, Fn fn) {
        static_assert(std::is_base_of_v<Component, C>, "methods are registered on component types");
        using Args = TypedArgs<C, R, Fn, A...>;
        MethodInfo m;
        m.name = name;
        m.arity = sizeof...(A);
        m.returnsRoutine = std::is_same_v<R, Routine>;
        ((m.parameters += (m.parameters.empty() ? "" : ", ") + DescribeKind<std::decay_t<A>>()), ...);
        const std::string label = m.name + (m.arity == 0 ? " takes no arguments" : " takes " + std::to_string(m.arity) +
                                                                                      " (" + m.parameters + ")");
        m.bind = [fn, name, label](LoadContext& ctx, const Json& args) -> std::unique_ptr<BoundArgs> {
            if (!args.is_array()) ctx.Expected(args, "an array of arguments");
            if (args.size() != sizeof...(A)) ctx.Fail(label + ", found " + std::to_string(args.size()));
            auto bound = std::make_unique<Args>(fn, name);
            ReadArgs(ctx, args, bound->values, std::index_sequence_for<A...>{});
            return bound;
        };
        m.invoke = [fn, name, bind = m.bind](Component& c, const Json& args, std::string& error) -> bool {
            (void)fn;  // called directly only when the method takes no arguments
            std::unique_ptr<BoundArgs> bound;
            if constexpr (sizeof...(A) > 0) {
                try {
                    LoadContext ctx = MethodArgsContext();
                    ctx.Push("args");
                    bound = bind(ctx, args);
                    ctx.ResolveDeferred();
                } catch (const LoadError& e) {
                    error = e.what();
                    return false;
                }
            } else if (args.is_array() && !args.empty()) {
                error = std::string(name) + " takes no arguments, found " + std::to_string(args.size());
                return false;
            }
            // A call from a scene, a script or Invoke must not end the game, whatever the
            // method's own platform calls throw (the Java bridge reports failures so).
            try {
                if constexpr (sizeof...(A) > 0) bound->Call(c);
                else Args::Run(c, fn, name);
            } catch (...) {
                error = detail::DescribeThrown(&c, name);
                return false;
            }
            return true;
        };
        m.checkArgs = [bind = m.bind](LoadContext& ctx, const Json& args, std::string& error) -> bool {
            // A copy takes the queued references, so none outlives the arguments it points into.
            LoadContext local = ctx;
            try {
                local.Push("args");
                bind(local, args);  // references are queued, never resolved here
            } catch (const LoadError& e) {
                error = e.what();
                return false;
            }
            return true;
        };
        if constexpr (std::is_same_v<R, Routine> && sizeof...(A) == 0)
            m.makeRoutine = [fn](Component& c) { return (static_cast<C&>(c).*fn)(); };
        out.push_back(std::move(m));
    }

    template <class Tuple, size_t... I>
    static void ReadArgs(LoadContext& ctx, const Json& args, Tuple& values, std::index_sequence<I...>) {
        ((ctx.Push(std::to_string(I)), ReadValue(ctx, args[I], std::get<I>(values)), ctx.Pop()), ...);
    }

    // Arguments given as JSON at run time resolve references against the active scene.
    static LoadContext MethodArgsContext();
};

// ---- registration ----

template <class T>
const FieldOps& OpsFor() {
    CheckFieldListForm<T>();
    static const FieldOps ops = [] {
        FieldOps o;
        o.load = [](Component& c, LoadContext& ctx, const Json& object) {
            if constexpr (HasFieldList<T>) {
                LoadVisitor<T> v{{}, ctx, object, static_cast<T&>(c)};
                T::Fields(v);
            }
        };
        o.save = [](const Component& c, SaveContext& ctx, bool onlyChanged) {
            Json out = Json::object();
            if constexpr (HasFieldList<T>) {
                std::unique_ptr<T> fresh(onlyChanged ? new T() : nullptr);
                SaveVisitor<T> v{{}, ctx, out, static_cast<const T&>(c), fresh.get(), ctx.source};
                T::Fields(v);
            }
            return out;
        };
        o.copy = [](Component& dst, const Component& src) {
            if constexpr (HasFieldList<T>) {
                CopyVisitor<T> v{{}, static_cast<T&>(dst), static_cast<const T&>(src)};
                T::Fields(v);
            }
            if constexpr (requires(T& t, const T& from) { t.CopyPrepared(from); })
                static_cast<T&>(dst).CopyPrepared(static_cast<const T&>(src));
        };
        o.remap = [](Component& c, const RemapTable& table) {
            if constexpr (HasFieldList<T>) {
                RemapVisitor<T> v{{}, static_cast<T&>(c), table};
                T::Fields(v);
            }
        };
        if constexpr (requires(const T& t, LoadContext& ctx) { t.CheckLoaded(ctx); })
            o.check = [](const Component& c, LoadContext& ctx) { static_cast<const T&>(c).CheckLoaded(ctx); };
        if constexpr (requires(T& t) { { t.PrepareFromFields() } -> std::same_as<void>; })
            o.prepare = [](Component& c) { static_cast<T&>(c).PrepareFromFields(); };
        if constexpr (HasFieldList<T>) {
            NamesVisitor names{{}, o.fieldNames};
            T::Fields(names);
            MethodCollector methods{o.methods};
            T::Fields(methods);
        }
        return o;
    }();
    return ops;
}

// Makes a component type known by its name to scene files, scripts and Instantiate.
template <class T>
void RegisterComponent() {
    TypeOf<T>().ops = &OpsFor<T>();
    ComponentRegistry::Add(TypeOf<T>());
}

}  // namespace shimmer
