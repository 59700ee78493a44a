/*
 * Builds the text that ValueText gives for objects, floats, vectors and colours. VectorText and
 * ColorText pass each component through GeneralFloatText, so a number reads the same alone and
 * inside a tuple.
 */
#include "platform/core/value_text.h"

#include <charconv>

#include "platform/core/component.h"
#include "platform/core/scene_node.h"

namespace shimmer {

std::string ObjectText(const Object& object) {
    if (const auto* node = dynamic_cast<const SceneNode*>(&object))
        return node->name() + std::string(kObjectTypeOpening) + "SceneNode)";
    if (const auto* c = dynamic_cast<const Component*>(&object))
        return c->node().name() + std::string(kObjectTypeOpening) + c->type().name + ")";
    // The opening's leading space separates it from a name; there is none here, so substr(1) drops
    // it.
    return std::string(kObjectTypeOpening.substr(1)) + "Object)";
}

std::string GeneralFloatText(float value) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return "0";
    // to_chars writes no terminator, so `end` marks the length.
    return std::string(buf, end);
}

namespace detail {
std::string VectorText(const float* values, int count) {
    std::string s = "(";
    for (int i = 0; i < count; ++i) s += (i ? ", " : "") + GeneralFloatText(values[i]);
    return s + ")";
}

std::string ColorText(const Color& c) {
    const float ch[4] = {c.r, c.g, c.b, c.a};
    return "RGBA" + VectorText(ch, 4);
}
}  // namespace detail

}  // namespace shimmer
