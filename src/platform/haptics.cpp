/*
 * Looks up a haptic kind's name; an unlisted value gives "?".
 */
#include "platform/haptics.h"

namespace shimmer {

const char* ToString(HapticKind kind) {
    for (const auto& [k, name] : EnumNames<HapticKind>::entries)
        if (k == kind) return name;
    return "?";
}

}  // namespace shimmer
