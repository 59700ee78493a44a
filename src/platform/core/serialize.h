// Field values to and from JSON, copying and remapping of fields, and the
// registration of component types. Included where types are registered (the
// app's registry, tests) and by the scene file code; game code does not need it.
#pragma once

#include <charconv>
#include <cmath>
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
#include "platform/core/game_call.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/core/scene_node.h"

namespace shimmer {

class AssetStore;

// Where a value being read sits, and how references resolve.
class LoadContext {
public:
    LoadContext(std::string file, SceneNode* fileRoot, AssetStore* assets);

    // Throws a LoadError naming the file and the current JSON pointer.
    [[noreturn]] void Fail(const std::string& what) const;
    std::string Pointer() const;
    void Push(std::string token) { pointer_.push_back(std::move(token)); }
    void Pop() { pointer_.pop_back(); }

    // Queues a reference for resolution once the whole file is built.
    using Resolver = std::function<void(LoadContext&)>;
    void Defer(Resolver r);
    // Resolves the queued references (throws on the first that fails).
    void ResolveDeferred();
    // A node by "@/Path" text from the file's root list; null when absent.
    SceneNode* FindNode(std::string_view path) const;
    // A template root by asset path (loads it); throws when it does not load.
    SceneNode* Template(const std::string& path);
    AssetStore* assets() const { return assets_; }
    const std::string& file() const { return file_; }
    // Nodes made so far by the file being built (see kMaxFileNodes).
    size_t nodeCount = 0;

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
};

// How references are written: paths from the saved tree's top, or template paths.
class SaveContext {
public:
    // `self`: a template being written, whose root is written as a path inside the file.
    SaveContext(const SceneNode* fileRoot, const AssetStore* assets, const SceneNode* self = nullptr)
        : fileRoot_(fileRoot), assets_(assets), self_(self) {}
    Json NodeRef(const SceneNode* node) const;
    Json ComponentRef(const Component* c) const;
    // Records then leave out the fields that hold their defaults (writing a file back).
    bool onlyChanged = false;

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

// Escapes '/' and ':' in a node name for a reference path.
std::string EscapeNodeName(std::string_view name);
// A float as its shortest text that reads back the same, as a JSON number.
Json FloatJson(float f);
// A colour as "#RRGGBB" (or "#RRGGBBAA") when its channels are whole bytes, else [r, g, b, a].
Json ColorJson(const Color& c);
// Names the JSON kind of a value ("a string", "an array", ...).
std::string DescribeJson(const Json& j);
// An integral JSON number from lo to hi (1e3 counts; 2.5, 1e300 and 4294967304 for an int do not).
int64_t ReadInteger(LoadContext& ctx, const Json& j, int64_t lo, int64_t hi);
// A finite JSON number no larger than `limit` either way (a float's range for a float field).
double ReadNumber(LoadContext& ctx, const Json& j, double limit);

template <class T>
concept Record = requires(T& t, FieldVisitorBase& v) { t.template Fields<FieldVisitorBase>(v); } &&
                 !std::is_base_of_v<Component, T>;

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsAsset : std::false_type {};
template <class T>
struct IsAsset<Asset<T>> : std::true_type {};

void LoadAssetInto(LoadContext& ctx, const std::string& path, std::shared_ptr<void>& out,
                   const std::type_info& type,
                   std::shared_ptr<void> (*loader)(const std::filesystem::path&, std::string&));

// ---- one value ----

template <class F>
void ReadValue(LoadContext& ctx, const Json& j, F& out);
template <class F>
Json WriteValue(SaveContext& ctx, const F& value);
template <class F>
void RemapValue(F& value, const RemapTable& table);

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

struct LoadVisitor : FieldVisitorBase {
    LoadContext& ctx;
    const Json& object;
    template <class F>
    void operator()(const char* name, F& field) {
        auto it = object.find(name);
        if (it == object.end()) return;
        ctx.Push(name);
        ReadValue(ctx, *it, field);
        ctx.Pop();
    }
};

struct SaveVisitor : FieldVisitorBase {
    SaveContext& ctx;
    Json& out;
    template <class F>
    void operator()(const char* name, const F& field) {
        out[name] = WriteValue(ctx, field);
    }
};

struct RemapVisitor : FieldVisitorBase {
    const RemapTable& table;
    template <class F>
    void operator()(const char*, F& field) {
        RemapValue(field, table);
    }
};

// Copying pairs the fields of two objects of one type by visiting both in the same order.
struct CollectVisitor : FieldVisitorBase {
    std::vector<const void*> fields;
    template <class F>
    void operator()(const char*, const F& field) {
        fields.push_back(&field);
    }
};
struct CopyVisitor : FieldVisitorBase {
    const std::vector<const void*>& from;
    size_t next = 0;
    template <class F>
    void operator()(const char*, F& field) {
        field = *static_cast<const F*>(from[next++]);
    }
};

struct NamesVisitor : FieldVisitorBase {
    std::vector<std::string>& names;
    template <class F>
    void operator()(const char* name, const F&) {
        names.emplace_back(name);
    }
};

template <class F>
void ReadValue(LoadContext& ctx, const Json& j, F& out) {
    if constexpr (std::is_same_v<F, bool>) {
        if (!j.is_boolean()) ctx.Fail("found " + DescribeJson(j) + " (expected true or false)");
        out = j.get<bool>();
    } else if constexpr (std::is_enum_v<F>) {
        if (j.is_string()) {
            for (const auto& [v, n] : EnumNames<F>::entries)
                if (j.get_ref<const std::string&>() == n) {
                    out = v;
                    return;
                }
            ctx.Fail("unknown name \"" + j.get<std::string>() + "\" (expected one of " + EnumNameList<F>() + ")");
        } else if (j.is_number()) {
            // Only a declared value: code that switches over the enumeration never meets another.
            const int64_t n = ReadInteger(ctx, j, INT64_MIN, INT64_MAX);
            for (const auto& [v, name] : EnumNames<F>::entries)
                if (static_cast<int64_t>(v) == n) {
                    out = v;
                    return;
                }
            ctx.Fail("found " + DescribeJson(j) + " (expected one of " + EnumNameList<F>() + ", or the number of one)");
        } else {
            ctx.Fail("found " + DescribeJson(j) + " (expected a name or a number)");
        }
    } else if constexpr (std::is_integral_v<F>) {
        static_assert(sizeof(F) < sizeof(int64_t) || std::is_signed_v<F>, "integer fields fit in 64 signed bits");
        out = static_cast<F>(ReadInteger(ctx, j, std::numeric_limits<F>::min(), std::numeric_limits<F>::max()));
    } else if constexpr (std::is_floating_point_v<F>) {
        out = static_cast<F>(ReadNumber(ctx, j, std::numeric_limits<F>::max()));
    } else if constexpr (std::is_same_v<F, std::string>) {
        if (!j.is_string()) ctx.Fail("found " + DescribeJson(j) + " (expected a string)");
        out = j.get<std::string>();
    } else if constexpr (std::is_same_v<F, Vector2> || std::is_same_v<F, Vector3> || std::is_same_v<F, Vector4>) {
        constexpr int n = F::length();
        if (!j.is_array() || static_cast<int>(j.size()) != n)
            ctx.Fail("found " + DescribeJson(j) + " (expected an array of " + std::to_string(n) + " numbers)");
        for (int i = 0; i < n; ++i) {
            ctx.Push(std::to_string(i));
            out[i] = static_cast<float>(ReadNumber(ctx, j[i], std::numeric_limits<float>::max()));
            ctx.Pop();
        }
    } else if constexpr (std::is_same_v<F, Quaternion>) {
        Vector3 e;
        ReadValue(ctx, j, e);
        out = EulerToQuaternion(e);
    } else if constexpr (std::is_same_v<F, Color>) {
        if (j.is_string()) {
            const std::string& s = j.get_ref<const std::string&>();
            auto hex = [&](size_t at) {
                unsigned v = 0;
                auto [p, ec] = std::from_chars(s.data() + at, s.data() + at + 2, v, 16);
                if (ec != std::errc() || p != s.data() + at + 2) ctx.Fail("bad colour \"" + s + "\" (expected #RRGGBB or #RRGGBBAA)");
                return static_cast<float>(v) / 255.0f;
            };
            if (s.size() != 7 && s.size() != 9) ctx.Fail("bad colour \"" + s + "\" (expected #RRGGBB or #RRGGBBAA)");
            if (s[0] != '#') ctx.Fail("bad colour \"" + s + "\" (expected #RRGGBB or #RRGGBBAA)");
            out = Color(hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f);
        } else {
            if (!j.is_array() || (j.size() != 4 && j.size() != 3))
                ctx.Fail("found " + DescribeJson(j) + " (expected a colour [r, g, b, a] or \"#RRGGBB\")");
            float c[4] = {0, 0, 0, 1};
            for (size_t i = 0; i < j.size(); ++i) {
                ctx.Push(std::to_string(i));
                c[i] = static_cast<float>(ReadNumber(ctx, j[i], std::numeric_limits<float>::max()));
                ctx.Pop();
            }
            out = Color(c[0], c[1], c[2], c[3]);
        }
    } else if constexpr (std::is_same_v<F, LayerMask>) {
        if (j.is_number()) {
            out = LayerMask(static_cast<uint32_t>(ReadInteger(ctx, j, 0, UINT32_MAX)));
        } else if (j.is_array()) {
            uint32_t bits = 0;
            for (size_t i = 0; i < j.size(); ++i) {
                ctx.Push(std::to_string(i));
                bits |= 1u << ReadInteger(ctx, j[i], 0, 31);
                ctx.Pop();
            }
            out = LayerMask(bits);
        } else {
            ctx.Fail("found " + DescribeJson(j) + " (expected an array of layer numbers or a bit mask)");
        }
    } else if constexpr (IsRef<F>::value) {
        using T = typename F::element_type;
        if (j.is_null()) {
            out = nullptr;
            return;
        }
        if (!j.is_string()) ctx.Fail("found " + DescribeJson(j) + " (expected a reference \"@/Path:Type\", a template path or null)");
        std::string text = j.get<std::string>();
        F* target = &out;
        ctx.Defer([target, text](LoadContext& c) {
            // Split "path:Type" at the last unescaped ':'.
            std::string path = text, typeName;
            for (size_t i = text.size(); i-- > 0;) {
                if (text[i] == ':' && (i == 0 || text[i - 1] != '\\')) {
                    path = text.substr(0, i);
                    typeName = text.substr(i + 1);
                    break;
                }
            }
            SceneNode* node = nullptr;
            if (path.rfind("@/", 0) == 0) {
                node = c.FindNode(std::string_view(path).substr(2));
                if (!node) c.Fail("no node \"" + path.substr(1) + "\" (expected a reference \"@/Path:Type\")");
            } else {
                node = c.Template(path);
            }
            if constexpr (std::is_same_v<T, SceneNode>) {
                if (!typeName.empty()) c.Fail("\"" + text + "\" names a component (expected a node reference \"@/Path\")");
                *target = node;
            } else {
                Component* found = nullptr;
                for (size_t i = 0; i < node->ComponentCount() && !found; ++i) {
                    Component* comp = node->GetComponentAt(i);
                    if (typeName.empty() ? dynamic_cast<T*>(comp) != nullptr : typeName == comp->type().name) found = comp;
                }
                if (!found) {
                    c.Fail("no " + (typeName.empty() ? std::string("matching component") : typeName) + " on node \"" +
                           path.substr(path.rfind("@/", 0) == 0 ? 1 : 0) + "\" (expected a reference \"@/Path:Type\")");
                }
                T* typed = dynamic_cast<T*>(found);
                if (!typed) c.Fail("\"" + text + "\" is a " + found->type().name + ", which does not fit this field");
                *target = typed;
            }
        });
    } else if constexpr (IsAsset<F>::value) {
        using T = std::remove_cvref_t<decltype(*out.ptr)>;
        if (j.is_null()) {
            out = {};
            return;
        }
        if (!j.is_string()) ctx.Fail("found " + DescribeJson(j) + " (expected an asset path or null)");
        std::shared_ptr<void> loaded;
        LoadAssetInto(ctx, j.get<std::string>(), loaded, typeid(T),
                      [](const std::filesystem::path& p, std::string& err) -> std::shared_ptr<void> {
                          return T::LoadAsset(p, err);
                      });
        out.ptr = std::static_pointer_cast<T>(loaded);
        out.path = j.get<std::string>();
    } else if constexpr (IsVector<F>::value) {
        if (!j.is_array()) ctx.Fail("found " + DescribeJson(j) + " (expected an array)");
        out.clear();
        out.resize(j.size());  // sized once: deferred references hold element addresses
        for (size_t i = 0; i < j.size(); ++i) {
            ctx.Push(std::to_string(i));
            if constexpr (std::is_same_v<typename F::value_type, bool>) {
                bool b = false;
                ReadValue(ctx, j[i], b);
                out[i] = b;
            } else {
                ReadValue(ctx, j[i], out[i]);
            }
            ctx.Pop();
        }
    } else if constexpr (Record<F>) {
        if (!j.is_object()) ctx.Fail("found " + DescribeJson(j) + " (expected an object with the record's fields)");
        std::vector<std::string> names;
        NamesVisitor nv{{}, names};
        out.Fields(nv);
        for (auto it = j.begin(); it != j.end(); ++it)
            if (std::find(names.begin(), names.end(), it.key()) == names.end()) {
                ctx.Push(it.key());
                ctx.Fail("unknown field \"" + it.key() + "\"");
            }
        LoadVisitor v{{}, ctx, j};
        out.Fields(v);
    } else {
        static_assert(sizeof(F) == 0, "this field type has no JSON form");
    }
}

template <class F>
Json WriteValue(SaveContext& ctx, const F& value) {
    if constexpr (std::is_same_v<F, bool>) {
        return value;
    } else if constexpr (std::is_enum_v<F>) {
        if (const char* n = EnumName(value)) return n;
        return static_cast<int64_t>(value);
    } else if constexpr (std::is_integral_v<F>) {
        return value;
    } else if constexpr (std::is_same_v<F, float>) {
        return FloatJson(value);
    } else if constexpr (std::is_floating_point_v<F>) {
        return static_cast<double>(value);
    } else if constexpr (std::is_same_v<F, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<F, Vector2> || std::is_same_v<F, Vector3> || std::is_same_v<F, Vector4>) {
        Json a = Json::array();
        for (int i = 0; i < F::length(); ++i) a.push_back(FloatJson(value[i]));
        return a;
    } else if constexpr (std::is_same_v<F, Quaternion>) {
        return WriteValue(ctx, QuaternionToEuler(value));
    } else if constexpr (std::is_same_v<F, Color>) {
        return ColorJson(value);
    } else if constexpr (std::is_same_v<F, LayerMask>) {
        Json a = Json::array();
        for (int l = 0; l < 32; ++l)
            if (value.Contains(l)) a.push_back(l);
        return a;
    } else if constexpr (IsRef<F>::value) {
        using T = typename F::element_type;
        if constexpr (std::is_same_v<T, SceneNode>) return ctx.NodeRef(value.Get());
        else return ctx.ComponentRef(value.Get());
    } else if constexpr (IsAsset<F>::value) {
        if (!value.ptr) return nullptr;
        return value.path;
    } else if constexpr (IsVector<F>::value) {
        Json a = Json::array();
        for (const auto& e : value) {
            if constexpr (std::is_same_v<typename F::value_type, bool>) a.push_back(static_cast<bool>(e));
            else a.push_back(WriteValue(ctx, e));
        }
        return a;
    } else if constexpr (Record<F>) {
        Json o = Json::object();
        SaveVisitor v{{}, ctx, o};
        const_cast<F&>(value).Fields(v);
        if (ctx.onlyChanged) {
            F fresh{};
            Json defaults = Json::object();
            SaveVisitor dv{{}, ctx, defaults};
            fresh.Fields(dv);
            for (auto it = defaults.begin(); it != defaults.end(); ++it)
                if (o[it.key()] == it.value()) o.erase(it.key());
        }
        return o;
    } else {
        static_assert(sizeof(F) == 0, "this field type has no JSON form");
    }
}

template <class F>
void RemapValue(F& value, const RemapTable& table) {
    if constexpr (IsRef<F>::value) {
        using T = typename F::element_type;
        if (Object* o = table.Find(value.Get())) value = static_cast<T*>(o);
    } else if constexpr (IsVector<F>::value) {
        if constexpr (!std::is_same_v<typename F::value_type, bool>)
            for (auto& e : value) RemapValue(e, table);
    } else if constexpr (Record<F>) {
        RemapVisitor v{{}, table};
        value.Fields(v);
    }
}

// ---- methods ----

struct MethodCollector {
    std::vector<MethodInfo>& out;
    template <class F>
    void operator()(const char*, const F&) {}

    template <class T, class R, class... A>
    void Method(const char* name, R (T::*fn)(A...)) {
        Add<T, R, A...>(name, [fn](T& t, std::decay_t<A>&... a) -> R { return (t.*fn)(a...); });
    }
    template <class T, class R, class... A>
    void Method(const char* name, R (T::*fn)(A...) const) {
        Add<T, R, A...>(name, [fn](T& t, std::decay_t<A>&... a) -> R { return (t.*fn)(a...); });
    }

private:
    template <class T, class R, class... A, class Call>
    void Add(const char* name, Call call) {
        MethodInfo m;
        m.name = name;
        m.arity = sizeof...(A);
        m.returnsRoutine = std::is_same_v<R, Routine>;
        std::string methodName = name;
        m.invoke = [call, methodName](Component& c, const Json& args, std::string& error) -> bool {
            const size_t given = args.is_array() ? args.size() : 0;
            if (given != sizeof...(A)) {
                error = methodName + " takes " + std::to_string(sizeof...(A)) + " argument(s), " +
                        std::to_string(given) + " given";
                return false;
            }
            std::tuple<std::decay_t<A>...> values{};
            try {
                ReadArgs(args, values, std::index_sequence_for<A...>{});
            } catch (const LoadError& e) {
                error = e.what();
                return false;
            }
            // A call from a scene, a script or Invoke must not end the game, whatever the
            // method's own platform calls throw (the Java bridge reports failures so).
            try {
                std::apply(
                    [&](auto&... a) {
                        if constexpr (std::is_same_v<R, Routine>) c.StartRoutine(call(static_cast<T&>(c), a...), methodName);
                        else call(static_cast<T&>(c), a...);
                    },
                    values);
            } catch (...) {
                error = detail::DescribeThrown(&c, methodName);
                return false;
            }
            return true;
        };
        if constexpr (std::is_same_v<R, Routine> && sizeof...(A) == 0)
            m.makeRoutine = [call](Component& c) { return call(static_cast<T&>(c)); };
        out.push_back(std::move(m));
    }

    template <class Tuple, size_t... I>
    static void ReadArgs(const Json& args, Tuple& values, std::index_sequence<I...>);
};

// Arguments resolve references against the active scene.
LoadContext MethodArgsContext();

template <class Tuple, size_t... I>
void MethodCollector::ReadArgs(const Json& args, Tuple& values, std::index_sequence<I...>) {
    if constexpr (sizeof...(I) > 0) {
        LoadContext ctx = MethodArgsContext();
        ctx.Push("args");
        ((ctx.Push(std::to_string(I)), ReadValue(ctx, args[I], std::get<I>(values)), ctx.Pop()), ...);
        ctx.ResolveDeferred();
    }
}

// ---- registration ----

template <class T>
concept HasComponentFields = requires(T& t, FieldVisitorBase& v) { t.template Fields<FieldVisitorBase>(v); };

template <class T>
const FieldOps& OpsFor() {
    static const FieldOps ops = [] {
        FieldOps o;
        o.load = [](Component& c, LoadContext& ctx, const Json& object) {
            if constexpr (HasComponentFields<T>) {
                LoadVisitor v{{}, ctx, object};
                static_cast<T&>(c).Fields(v);
            }
        };
        o.save = [](const Component& c, SaveContext& ctx, bool onlyChanged) {
            Json out = Json::object();
            if constexpr (HasComponentFields<T>) {
                SaveVisitor v{{}, ctx, out};
                const_cast<T&>(static_cast<const T&>(c)).Fields(v);
                if (onlyChanged) {
                    std::unique_ptr<T> fresh(new T());
                    Json defaults = Json::object();
                    SaveVisitor dv{{}, ctx, defaults};
                    fresh->Fields(dv);
                    for (auto it = defaults.begin(); it != defaults.end(); ++it)
                        if (out[it.key()] == it.value()) out.erase(it.key());
                }
            }
            return out;
        };
        o.copy = [](Component& dst, const Component& src) {
            if constexpr (HasComponentFields<T>) {
                CollectVisitor from;
                const_cast<T&>(static_cast<const T&>(src)).Fields(from);
                CopyVisitor to{{}, from.fields};
                static_cast<T&>(dst).Fields(to);
            }
        };
        o.remap = [](Component& c, const RemapTable& table) {
            if constexpr (HasComponentFields<T>) {
                RemapVisitor v{{}, table};
                static_cast<T&>(c).Fields(v);
            }
        };
        if constexpr (HasComponentFields<T>) {
            std::unique_ptr<T> probe(new T());
            NamesVisitor names{{}, o.fieldNames};
            probe->Fields(names);
            MethodCollector methods{o.methods};
            probe->Fields(methods);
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
