// The text form the platform gives a value, for the readable summaries that
// designers' tools show (the display names of event lists): integers in
// decimal, floats in the general form (the shortest text that reads back the
// same, so a whole number shows without a decimal point), vectors as
// "(x, y, z)", colours as "RGBA(r, g, b, a)", enumerations by name, and an
// engine object as its name followed by its type in parentheses,
// "Panel (shimmer.UiImage)".
//
// ValueText gives false when there is no value to show: an empty or destroyed
// reference, an asset that is not set.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace shimmer {

// What comes between an object's name and its type name in its text form: the
// platform's namespace, after which the type's name follows.
inline constexpr std::string_view kObjectTypeOpening = " (shimmer.";

// "Name (shimmer.Type)": a node's name and "SceneNode", or a component's node's name
// and the component's registered type.
std::string ObjectText(const Object& object);
// A float in the general text form: 2 is "2", 0.5 is "0.5".
std::string GeneralFloatText(float value);

namespace detail {
std::string VectorText(const float* values, int count);
std::string ColorText(const Color& c);

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::entries; };
}  // namespace detail

template <class F>
bool ValueText(const F& value, std::string& out) {
    if constexpr (std::is_same_v<F, bool>) {
        out = value ? "true" : "false";
    } else if constexpr (std::is_integral_v<F>) {
        out = std::to_string(value);
    } else if constexpr (std::floating_point<F>) {
        out = GeneralFloatText(static_cast<float>(value));
    } else if constexpr (std::is_same_v<F, std::string>) {
        out = value;
    } else if constexpr (std::is_same_v<F, Vector2> || std::is_same_v<F, Vector3> || std::is_same_v<F, Vector4>) {
        out = detail::VectorText(&value[0], F::length());
    } else if constexpr (std::is_same_v<F, Color>) {
        out = detail::ColorText(value);
    } else if constexpr (detail::NamedEnum<F>) {
        out = std::to_string(static_cast<long long>(value));
        for (const auto& [v, n] : EnumNames<F>::entries)
            if (v == value) out = n;
    } else if constexpr (std::is_enum_v<F>) {
        out = std::to_string(static_cast<long long>(value));
    } else if constexpr (requires { value.Get(); typename F::element_type; }) {
        // A reference: the object's text form, while it lives.
        const auto* object = value.Get();
        if (!object) return false;
        out = ObjectText(*object);
    } else if constexpr (requires { value.path; value.ptr; }) {
        // A shared asset: its path under the assets folder.
        if (!value.ptr) return false;
        out = value.path;
    } else if constexpr (requires { value.size(); value.begin(); }) {
        out = "(" + std::to_string(value.size()) + " elements)";
    } else {
        out = "(a record)";
    }
    return true;
}

}  // namespace shimmer
