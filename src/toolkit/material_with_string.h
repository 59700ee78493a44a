// Materials and colours looked up by name: three parallel lists, entry i of
// `_Mats` and of `_Colors` belonging to name i of `_ColorNames`.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/render/material.h"

namespace shimmer {

class MaterialWithString : public Component {
public:
    static constexpr const char* kTypeName = "MaterialWithString";

    std::vector<std::string> _ColorNames;
    std::vector<Asset<Material>> _Mats;
    std::vector<Color> _Colors;

    // The material of the first name that equals `_Name` with its white space removed
    // (an exact, case-sensitive match; the list's own names are not stripped). A name
    // not listed, or listed past the end of `_Mats`, is a scene set up wrongly: one error
    // line names it, and no material is returned.
    Asset<Material> GetMaterialForName(const std::string& _Name) const;
    // The same for the colour, from `_Colors`; black for a name not found.
    Color GetColorForName(const std::string& _Name) const;

    template <class V>
    static void Fields(V& v) {
        v("_ColorNames", &MaterialWithString::_ColorNames, Limit{0, 4096});
        v("_Mats", &MaterialWithString::_Mats, Limit{0, 4096});
        v("_Colors", &MaterialWithString::_Colors, Limit{0, 4096});
    }

private:
    // The index of the stripped name in `_ColorNames`, or -1 (an error logged) when it is
    // missing or `count` (the looked-up list's length) has no entry for it.
    long IndexFor(const std::string& name, size_t count, const char* list) const;
};

}  // namespace shimmer
