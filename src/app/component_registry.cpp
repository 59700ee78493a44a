#include "app/component_registry.h"

namespace shimmer {
void RegisterAllComponents() {}
}  // namespace shimmer
