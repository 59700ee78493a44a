/*
 * Keeps a process-wide list of component types, in the order they were added, and finds them by
 * name with a linear scan.
 */
#include "platform/core/registry.h"

#include <algorithm>

namespace shimmer {

namespace {
// Built on first use, so types can be added during static initialisation.
std::vector<const ComponentType*>& Types() {
    static std::vector<const ComponentType*> types;
    return types;
}
}  // namespace

void ComponentRegistry::Add(const ComponentType& type) {
    auto& types = Types();
    if (std::find(types.begin(), types.end(), &type) == types.end()) types.push_back(&type);
}

const ComponentType* ComponentRegistry::Find(std::string_view name) {
    for (const ComponentType* t : Types())
        if (name == t->name) return t;
    return nullptr;
}

std::vector<const ComponentType*> ComponentRegistry::All() { return Types(); }

}  // namespace shimmer
