// Easing curves: the standard set (linear, sine, quad, cubic, quart, quint,
// expo, circ, back, elastic, bounce; each in, out and in-out), named for scene
// files and evaluated over progress 0..1.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/core/fields.h"

namespace shimmer {

enum class Ease : uint8_t {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

// The ease of a tween that asks for none: a quick start that settles gently
// into the target, which reads well for interface moves and pops.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

template <>
struct EnumNames<Ease> {
    static constexpr std::pair<Ease, const char*> entries[] = {
        {Ease::Linear, "Linear"},
        {Ease::InSine, "InSine"}, {Ease::OutSine, "OutSine"}, {Ease::InOutSine, "InOutSine"},
        {Ease::InQuad, "InQuad"}, {Ease::OutQuad, "OutQuad"}, {Ease::InOutQuad, "InOutQuad"},
        {Ease::InCubic, "InCubic"}, {Ease::OutCubic, "OutCubic"}, {Ease::InOutCubic, "InOutCubic"},
        {Ease::InQuart, "InQuart"}, {Ease::OutQuart, "OutQuart"}, {Ease::InOutQuart, "InOutQuart"},
        {Ease::InQuint, "InQuint"}, {Ease::OutQuint, "OutQuint"}, {Ease::InOutQuint, "InOutQuint"},
        {Ease::InExpo, "InExpo"}, {Ease::OutExpo, "OutExpo"}, {Ease::InOutExpo, "InOutExpo"},
        {Ease::InCirc, "InCirc"}, {Ease::OutCirc, "OutCirc"}, {Ease::InOutCirc, "InOutCirc"},
        {Ease::InBack, "InBack"}, {Ease::OutBack, "OutBack"}, {Ease::InOutBack, "InOutBack"},
        {Ease::InElastic, "InElastic"}, {Ease::OutElastic, "OutElastic"}, {Ease::InOutElastic, "InOutElastic"},
        {Ease::InBounce, "InBounce"}, {Ease::OutBounce, "OutBounce"}, {Ease::InOutBounce, "InOutBounce"},
    };
};

// The eased progress at `progress` (0..1). Every curve is 0 at 0 and exactly 1
// at 1; back and elastic leave 0..1 in between. Progress outside 0..1 is held
// at the nearer end. A value that names no curve eases linearly.
float EaseValue(Ease ease, float progress);

// The curve of a name ("InOutSine"), or nothing for an unknown name.
std::optional<Ease> EaseFromName(std::string_view name);
// The name of a curve ("OutQuad").
const char* EaseName(Ease ease);

}  // namespace shimmer
