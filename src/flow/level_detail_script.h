// The description of a placed level and of each of its parts.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/scene_node.h"

namespace shimmer {

// One part of the art piece, finished by the player in turn.
struct ArtPiece {
    // Root of the part's geometry; its layer marks the part active or done.
    Ref<SceneNode> _PieceParent;
    // Glitter laid on this part so far (filled during play).
    std::vector<Ref<SceneNode>> _GlitterParticles;

    template <class V>
    static void Fields(V& v) {
        v("_PieceParent", &ArtPiece::_PieceParent);
        v("_GlitterParticles", &ArtPiece::_GlitterParticles);
    }
};

// On the root node of every level template.
class LevelDetailScript : public Component {
public:
    static constexpr const char* kTypeName = "LevelDetailScript";

    std::string _Name;
    std::vector<ArtPiece> _Parts;
    // Parent of the level's own finish effects; replaces the controller's when set.
    Ref<SceneNode> _FinishParticles;

    template <class V>
    static void Fields(V& v) {
        v("_Name", &LevelDetailScript::_Name);
        v("_Parts", &LevelDetailScript::_Parts, Limit{0, 1000});
        v("_FinishParticles", &LevelDetailScript::_FinishParticles);
    }
};

}  // namespace shimmer
