// Declaring a component's fields and callable methods, once.
//
//   template <class V> void GameController::Fields(V& v) {
//       v("_ExtraRankForAd", _ExtraRankForAd);
//       v("_UIManager", _UIManager);            // Ref<UIManager>
//       v.Method("GoToNextPart", &GameController::GoToNextPart);
//   }
//
// The same list drives loading from scene files, copying templates (references
// inside a copied tree point into the copy), method calls by name (Invoke,
// scripts, serialised delegates) and the readable dump of a scene.
// Records (plain structs stored in fields) declare `Fields` the same way.
// Enumerations are written by name once EnumNames<E> is specialised.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>

#include "platform/core/routine.h"

namespace shimmer {

class Component;

// A file that does not load: one full message line (file: pointer: what: expected).
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// JSON with keys kept in the order written, so dumps follow the declared order.
using Json = nlohmann::ordered_json;

// Specialise with `static constexpr std::pair<E, const char*> entries[] = {...};`
template <class E>
struct EnumNames;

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

// A registered method of a component type.
struct MethodInfo {
    std::string name;
    int arity = 0;
    bool returnsRoutine = false;
    // Calls the method with `args` (a JSON array, converted like field values;
    // references resolve in the active scene). A method returning a Routine is
    // started under its own name. False, with `error` set, when the arguments do not fit.
    std::function<bool(Component&, const Json& args, std::string& error)> invoke;
    // For a routine method without arguments: makes the routine (not started).
    std::function<Routine(Component&)> makeRoutine;
};

// A visitor that ignores methods; field visitors derive from it.
struct FieldVisitorBase {
    template <class M>
    void Method(const char*, M) {}
};

}  // namespace shimmer
