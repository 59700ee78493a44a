// Materials: how a surface is shaded. A material is an asset of its own, a
// JSON file under assets/materials/ that renderers name by path:
//
//   { "format": "shimmer/1", "kind": "Lit", "color": "#FFFFFF", "texture": "textures/paper.png" }
//
// kind: Lit (lit by the stage's light, opaque unless its colour is see-through),
// Unlit (its colour as it is) or Additive (adds light: sparkles, glows; never
// hides what is behind it). Every key but "format" may be left out.
//
// Renderers that name the same file share one Material; a renderer asked for
// its own material gets a copy that it alone uses (MeshRenderer::material()).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/render/texture.h"

namespace shimmer {

enum class MaterialKind { Lit, Unlit, Additive };

template <>
struct EnumNames<MaterialKind> {
    static constexpr std::pair<MaterialKind, const char*> entries[] = {
        {MaterialKind::Lit, "Lit"}, {MaterialKind::Unlit, "Unlit"}, {MaterialKind::Additive, "Additive"}};
};

class Material {
public:
    MaterialKind kind = MaterialKind::Lit;
    Color color = Color::White();
    Asset<Texture> texture;

    // Blended over what is behind it (additive, or a colour that is not opaque).
    bool transparent() const { return kind == MaterialKind::Additive || color.a < 0.999f; }

    // Reads a material file; null with `error` (file, JSON pointer, what was expected) when it does not load.
    static std::shared_ptr<Material> LoadAsset(const std::filesystem::path& file, std::string& error);

    template <class V>
    static void Fields(V& v) {
        v("kind", &Material::kind);
        v("color", &Material::color);
        v("texture", &Material::texture);
    }
};

}  // namespace shimmer
