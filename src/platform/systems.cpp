// The platform systems every engine gets, in frame order. One line per kind.
#include "platform/engine.h"

namespace shimmer::detail {

void InstallPlatformSystems(Engine& /*engine*/) {}

}  // namespace shimmer::detail
