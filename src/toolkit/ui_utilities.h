// Components without fields or behaviour that scenes place as markers.
#pragma once

#include "platform/core/component.h"

namespace shimmer {

class UIUtilities : public Component {
public:
    static constexpr const char* kTypeName = "UIUtilities";
    template <class V>
    static void Fields(V&) {}
};

class TestCompression : public Component {
public:
    static constexpr const char* kTypeName = "TestCompression";
    template <class V>
    static void Fields(V&) {}
};

}  // namespace shimmer
