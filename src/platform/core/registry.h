// The registry of component types by name, with their field and method tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace shimmer {

class LoadContext;
class SaveContext;
struct RemapTable;

// Everything the engine does with a type's declared fields and methods.
struct FieldOps {
    void (*load)(Component&, LoadContext&, const Json& object) = nullptr;
    // Values of every declared field; with `onlyChanged`, only those that differ from a fresh instance.
    Json (*save)(const Component&, SaveContext&, bool onlyChanged) = nullptr;
    // Copies every declared field; a type that declares `void CopyPrepared(const T& from)`
    // also takes what `from` prepared (its fields being the same), so copies build nothing.
    void (*copy)(Component& dst, const Component& src) = nullptr;
    void (*remap)(Component&, const RemapTable&) = nullptr;
    // Checks a loaded component as a whole, once its references are resolved: what no
    // single field can say (a type declares `void CheckLoaded(LoadContext&) const`).
    // Null when the type declares none; throws LoadError.
    void (*check)(const Component&, LoadContext&) = nullptr;
    // Builds what a component derives from its loaded fields (a part's mesh), once its tree
    // is built, on the thread that builds it: a scene loading in the background has it ready
    // before the scene wakes. A type declares `void PrepareFromFields()`; it may read its own
    // node and the components on it, and calls nothing of the engine. Null when it declares none.
    void (*prepare)(Component&) = nullptr;
    std::vector<std::string> fieldNames;
    std::vector<MethodInfo> methods;

    const MethodInfo* FindMethod(std::string_view name) const {
        for (const MethodInfo& m : methods)
            if (m.name == name) return &m;
        return nullptr;
    }
};

class ComponentRegistry {
public:
    // Adds a type (its ops must be installed; see RegisterComponent in serialize.h).
    static void Add(const ComponentType& type);
    static const ComponentType* Find(std::string_view name);
    static std::vector<const ComponentType*> All();
};

}  // namespace shimmer
