// Shows a requirement of 2 to a given power in a short form: the power below
// ten as a plain number, larger ones as 2^(power mod 10) with a suffix per ten
// powers (8K, 1M, 32T), so that very large requirements stay short.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/scene_node.h"
#include "platform/ui/ui_graphic.h"

namespace shimmer {

class LevelSectionInfo : public Component {
public:
    static constexpr const char* kTypeName = "LevelSectionInfo";

    // The number part of the last suffixed text (1 to 512).
    int _RequireCount = 0;
    // The power last shown.
    int _RequiredPower = 0;
    Ref<UiLabel> _RequiredText;
    // Designer data that no operation reads: where the counter stands, a lock
    // shown beside it, and the reach and focus a scene may lay it out with.
    Ref<SceneNode> _Origin;
    Ref<SceneNode> _Lock;
    float _Length = 5;
    float _FocalLength = 0;

    // Shows 2 to the power `newPow`. The text keeps what was authored until the first call.
    void UpdateCount(int newPow);

    // The text for 2 to the power `newPow`, and the number part it has when it has a suffix.
    static std::string CountText(int newPow, int* suffixedCount = nullptr);

    template <class V>
    static void Fields(V& v) {
        v("_RequireCount", &LevelSectionInfo::_RequireCount);
        v("_RequiredPower", &LevelSectionInfo::_RequiredPower);
        v("_RequiredText", &LevelSectionInfo::_RequiredText);
        v("_Origin", &LevelSectionInfo::_Origin);
        v("_Lock", &LevelSectionInfo::_Lock);
        v("_Length", &LevelSectionInfo::_Length);
        v("_FocalLength", &LevelSectionInfo::_FocalLength);
        v.Method("UpdateCount", &LevelSectionInfo::UpdateCount);
    }
};

}  // namespace shimmer
