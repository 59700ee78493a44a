/*
 * Both lookups get an index from IndexFor, passing the length of their own list, and swap -1 for
 * an empty asset or black before any indexing.
 */
#include "toolkit/material_with_string.h"

#include <algorithm>

#include "platform/core/scene_node.h"
#include "platform/services/log.h"
#include "toolkit/util.h"

namespace shimmer {

long MaterialWithString::IndexFor(const std::string& name, size_t count, const char* list) const {
    const std::string key = Util::RemoveWhitespace(name);
    const auto it = std::find(_ColorNames.begin(), _ColorNames.end(), key);
    // For a missing name this equals the size of the list, so the test below must come before any
    // use.
    const auto i = static_cast<size_t>(it - _ColorNames.begin());
    if (it == _ColorNames.end()) {
        Log::Error("MaterialWithString on \"" + node().PathName() + "\": no name \"" + key + "\" in _ColorNames");
        return -1;
    }
    // The lists may differ in length: with 3 names and 2 materials, the third name gives i = 2 and
    // is refused.
    if (i >= count) {
        Log::Error("MaterialWithString on \"" + node().PathName() + "\": \"" + key + "\" is name " + std::to_string(i) +
                   " but " + list + " has " + std::to_string(count) + " entries");
        return -1;
    }
    return static_cast<long>(i);
}

Asset<Material> MaterialWithString::GetMaterialForName(const std::string& _Name) const {
    const long i = IndexFor(_Name, _Mats.size(), "_Mats");
    return i < 0 ? Asset<Material>{} : _Mats[static_cast<size_t>(i)];
}

Color MaterialWithString::GetColorForName(const std::string& _Name) const {
    const long i = IndexFor(_Name, _Colors.size(), "_Colors");
    return i < 0 ? Color::Black() : _Colors[static_cast<size_t>(i)];
}

}  // namespace shimmer
