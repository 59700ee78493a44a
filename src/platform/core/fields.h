// Declaring a component's fields and callable methods, once.
//
//   template <class V> static void GameController::Fields(V& v) {
//       v("_ExtraRankForAd", &GameController::_ExtraRankForAd);
//       v("_UIManager", &GameController::_UIManager);            // Ref<UIManager>
//       v("_Segments", &ArtPart::_Segments, Limit{0, 1024});    // a designer count and its bounds
//       v.Method("GoToNextPart", &GameController::GoToNextPart);
//   }
//
// The list is static: it names members, not values, so it can be walked for a
// const object (writing, comparing) as well as a mutable one (loading, copying),
// and without any object at all (field names, method tables).
//
// The same list drives loading from scene files, copying templates (references
// inside a copied tree point into the copy), method calls by name (Invoke,
// scripts, stored calls in scene files) and the readable dump of a scene.
// Records (plain structs stored in fields) declare `Fields` the same way.
// Enumerations are written by name once EnumNames<E> is specialised.
// How each kind of value is read, written, compared and described: FieldKind
// in serialize.h, one specialisation per kind.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/core/routine.h"

namespace shimmer {

class Component;
class LoadContext;
class SaveContext;
struct RemapTable;

// A file that does not load: one full message line (file: pointer: what: expected).
// A NUL byte that a file put in a name (a template path) is kept as \0: the message
// is read back as a C string, which would end at it.
struct LoadError : std::runtime_error {
    explicit LoadError(const std::string& what) : std::runtime_error(WithoutNul(what)) {}
    explicit LoadError(const char* what) : std::runtime_error(what) {}

private:
    static std::string WithoutNul(const std::string& text) {
        if (text.find('\0') == std::string::npos) return text;
        std::string out;
        for (const char c : text) out += c == '\0' ? std::string("\\0") : std::string(1, c);
        return out;
    }
};

// JSON with keys kept in the order written, so dumps follow the declared order.
using Json = nlohmann::ordered_json;

// Specialise with `static constexpr std::pair<E, const char*> entries[] = {...};`
template <class E>
struct EnumNames;

// The bounds a file may give a field: its value for a number, its element count
// for a list. Loading refuses anything outside them and names the bounds. Every
// designer count (segments, samples, particles, pool sizes) declares one, so a
// file cannot ask for all the memory or all the time.
struct Limit {
    int64_t min = std::numeric_limits<int64_t>::min();
    int64_t max = std::numeric_limits<int64_t>::max();
    // For a list of template references read in play: an entry whose template does not
    // load is left empty and its error logged on its own, rather than failing the whole
    // file (the game plays the levels that load). Editing, such a file does not load, so
    // that nothing of it is lost when it is written back.
    bool skipBrokenTemplates = false;
};

// Marks a field that the edit tools show but do not set: an edit run's --set refuses
// it (with every field of a record set through it). A file may still write it, and
// the code that owns it keeps it up to date (a display name written by a tool).
//   v("label", &UIEvent::label, ReadOnly{});
struct ReadOnly {};

// An asset shared by everything that uses it (an audio clip, a mesh), loaded
// once from a path under the assets folder. T provides
// `static std::shared_ptr<T> LoadAsset(const std::filesystem::path&, std::string& error)`.
template <class T>
struct Asset {
    std::shared_ptr<T> ptr;
    std::string path;
    T* Get() const { return ptr.get(); }
    T* operator->() const { return ptr.get(); }
    explicit operator bool() const { return static_cast<bool>(ptr); }
    friend bool operator==(const Asset& a, const Asset& b) { return a.ptr == b.ptr; }
};

// Arguments bound to one registered method: read from a file or a script, copied
// with the component that holds them, written back. See StoredCall.
class BoundArgs {
public:
    virtual ~BoundArgs() = default;
    virtual std::unique_ptr<BoundArgs> Clone() const = 0;
    // Points references at their copies (after Instantiate).
    virtual void Remap(const RemapTable& table) = 0;
    // The arguments as a JSON array.
    virtual Json Write(SaveContext& ctx) const = 0;
    virtual bool Equal(const BoundArgs& other) const = 0;
    // Calls the method on `target`, a component of the method's type. A method that
    // returns a Routine is started under its own name. Exceptions pass to the caller.
    virtual void Call(Component& target) const = 0;
    // The number of arguments, and the text form of argument `i` (value_text.h); false
    // when it has no value to show (an empty reference).
    virtual size_t Count() const = 0;
    virtual bool Text(size_t i, std::string& out) const = 0;
};

// A registered method of a component type.
struct MethodInfo {
    std::string name;
    int arity = 0;
    bool returnsRoutine = false;
    // The kinds of the parameters, for messages: "a number, a string".
    std::string parameters;
    // Reads `args` (a JSON array of `arity` values, converted like field values) from
    // the place `ctx` points at; references are queued in `ctx`. Throws LoadError on a
    // wrong count or a value of the wrong kind.
    std::function<std::unique_ptr<BoundArgs>(LoadContext& ctx, const Json& args)> bind;
    // Calls the method with `args` (references resolve in the active scene). False, with
    // `error` set, when the arguments do not fit or the method throws.
    std::function<bool(Component&, const Json& args, std::string& error)> invoke;
    // Checks that `args` fit the parameters (count and kinds) without calling anything;
    // references are checked to be reference text, not resolved (their scene may not exist
    // yet). `ctx` names the file and the pointer of the call in the message.
    std::function<bool(LoadContext& ctx, const Json& args, std::string& error)> checkArgs;
    // For a routine method without arguments: makes the routine (not started).
    std::function<Routine(Component&)> makeRoutine;
};

// A visitor that ignores methods; field visitors derive from it.
struct FieldVisitorBase {
    template <class M>
    void Method(const char*, M) {}
};

}  // namespace shimmer
