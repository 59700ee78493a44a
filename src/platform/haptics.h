// Haptic feedback: the kinds the game asks for.
#pragma once

#include <utility>

#include "platform/fields.h"

namespace shimmer {

enum class HapticKind { Selection = 0, Success = 1, Warning = 2, Failure = 3, LightImpact = 4, MediumImpact = 5, HeavyImpact = 6 };

const char* ToString(HapticKind kind);

// ToString searches this table and returns its pointers, which stay valid because they are string
// literals. A kind added to the enum needs an entry here too, or ToString falls through to "?" for
// it.
template <>
struct EnumNames<HapticKind> {
    static constexpr std::pair<HapticKind, const char*> entries[] = {
        {HapticKind::Selection, "Selection"},       {HapticKind::Success, "Success"},
        {HapticKind::Warning, "Warning"},           {HapticKind::Failure, "Failure"},
        {HapticKind::LightImpact, "LightImpact"},   {HapticKind::MediumImpact, "MediumImpact"},
        {HapticKind::HeavyImpact, "HeavyImpact"},
    };
};

}  // namespace shimmer
