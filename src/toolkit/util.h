// Small shared operations: text, colour, lists, layers and a 2D rotation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/services/haptics.h"
#include "platform/core/math.h"
#include "platform/core/scene_node.h"

namespace shimmer {

class Util {
public:
    // The generator RandomizeList draws from: the engine's shared stream, so a
    // seeded run shuffles the same way every time.
    static std::mt19937& rng();

    // Nothing to prepare; kept so scenes and scripts may call it.
    static void Setup();

    // `input` without its white space (Unicode space separators, U+2028,
    // U+2029, and tab, line feed, vertical tab, form feed, carriage return and
    // U+0085). The text is UTF-8; every other byte, including bytes that are not
    // valid UTF-8, is kept as it is.
    static std::string RemoveWhitespace(std::string_view input);

    // The elements in a random order, as a new list; `list` is unchanged.
    template <class T>
    static std::vector<T> RandomizeList(const std::vector<T>& list);

    // The list rotated left by `shiftBy`: [a, b, c, d] by 1 gives [b, c, d, a].
    // A shift of the length or more, or a negative one, leaves it as it is.
    // (Lists are values here: "the list itself" is a copy equal to the input.)
    template <class T>
    static std::vector<T> ShiftLeft(const std::vector<T>& list, int shiftBy);

    // The list rotated right by `shiftBy`: [a, b, c, d] by 1 gives [d, a, b, c].
    // A shift of the length or more, or a negative one, leaves it as it is
    // (a copy equal to the input).
    template <class T>
    static std::vector<T> ShiftRight(const std::vector<T>& list, int shiftBy);

    // Writes `str` to the log as an information line; `sendToLogger` changes nothing.
    static void trace(std::string_view str, bool sendToLogger = true);

    // The colour written by `hex` as CSS hexadecimal digits after a "#" (RGB,
    // RGBA, RRGGBB or RRGGBBAA), with its alpha replaced by `alpha`. Text that
    // does not parse gives black with that alpha.
    static Color GetColor(std::string_view hex, double alpha);

    // Gives `go` and all its descendants, inactive ones included, the layer `layerNumber`.
    static void SetLayerRecursively(SceneNode& go, int layerNumber);

    // (v.x, v.z) turned by `angle` radians, returned as (x', z', 0): the turned
    // second coordinate lands in y, and v.y is ignored.
    static Vector3 Rotate(Vector3 v, float angle);

    // Nothing yet; a hook for a camera shake.
    static void ScreenShake();

    // A uniform integer in 0..amt-1 from the shared generator.
    static int Rand(int amt);

    // Whether an interface element that catches the pointer lies under the
    // pointer's current position (finger 0 while one is down, else the mouse).
    static bool IsPointerOverUIObject();

    // Whether the two colours have the same 8-bit red, green and blue (each
    // channel times 255, rounded half to even, clamped to 0..255). Alpha plays no part.
    static bool ColorMatchs(Color colA, Color colB);

    // Asks the haptics service to play `_type`. The player's vibration setting is the caller's to test.
    static void Vibrate(HapticKind _type);

private:
    // The iOS path of Vibrate: nothing.
    static void VibrateiOS(HapticKind _type);
};

// ---- templates ----

template <class T>
std::vector<T> Util::RandomizeList(const std::vector<T>& list) {
    // One 31-bit key per element, in list order, then a stable sort by key:
    // equal keys keep their input order.
    std::vector<std::pair<uint32_t, size_t>> keys;
    keys.reserve(list.size());
    std::mt19937& gen = rng();
    for (size_t i = 0; i < list.size(); ++i) keys.emplace_back(static_cast<uint32_t>(gen() >> 1), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> out;
    out.reserve(list.size());
    for (const auto& k : keys) out.push_back(list[k.second]);
    return out;
}

template <class T>
std::vector<T> Util::ShiftLeft(const std::vector<T>& list, int shiftBy) {
    if (shiftBy < 0 || static_cast<size_t>(shiftBy) >= list.size()) return list;
    const auto by = static_cast<std::ptrdiff_t>(shiftBy);
    std::vector<T> out;
    out.reserve(list.size());
    out.insert(out.end(), list.begin() + by, list.end());
    out.insert(out.end(), list.begin(), list.begin() + by);
    return out;
}

template <class T>
std::vector<T> Util::ShiftRight(const std::vector<T>& list, int shiftBy) {
    if (shiftBy < 0 || static_cast<size_t>(shiftBy) >= list.size()) return list;
    const auto split = static_cast<std::ptrdiff_t>(list.size()) - shiftBy;
    std::vector<T> out;
    out.reserve(list.size());
    out.insert(out.end(), list.begin() + split, list.end());
    out.insert(out.end(), list.begin(), list.begin() + split);
    return out;
}

}  // namespace shimmer
