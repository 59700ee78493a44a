// The platform systems every engine gets, in frame order. One line per kind.
#include "platform/engine.h"
#include "platform/input.h"

namespace shimmer::detail {

void InstallPlatformSystems(Engine& engine) {
    engine.AddSystem<InputSystem>();  // first: the frame starts from its input
}

}  // namespace shimmer::detail
