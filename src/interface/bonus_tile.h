// A coloured tile of the play field that labels itself with its multiplier
// (2X, 1.5X) or with "BONUS", and can blink between its colour and a lighter one.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/routine.h"
#include "platform/core/scene_node.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/ui/ui_graphic.h"

namespace shimmer {

class BonusTile : public Component {
public:
    static constexpr const char* kTypeName = "BonusTile";

    // A bonus tile is labelled "BONUS"; any other shows its multiplier.
    bool _IsBonusTile = false;
    float _Multiplier = 1;
    // The label; unset: the first label on the tile's node or below it.
    Ref<UiLabel> _Text;
    // Run-time: the tile's own material, which no other renderer shares (owned by _Rend).
    Material* _InstanceMat = nullptr;
    Color _SetColor = Color::White();
    // Run-time: the base colour, and the blink colour (1.5 times as bright, not clamped).
    Color _Color = Color::White();
    Color _LighterColor = Color::White();
    Ref<MeshRenderer> _Rend;
    // Run-time: the tile has been brushed this level.
    bool brushed = false;

    // Gives the tile its own material in its colour and writes its label.
    void Awake() override;
    // Brushed (a collider tagged "Player" entered the tile's trigger): the tile
    // starts blinking and multiplies this level's reward by _Multiplier, once.
    void OnTriggerEnter(Collider& other) override;
    // Blinks without end: the base colour for 0.1 s, then lighter and base by turns, 0.1 s each.
    Routine AnimateTile();

    template <class V>
    static void Fields(V& v) {
        v("_IsBonusTile", &BonusTile::_IsBonusTile);
        v("_Multiplier", &BonusTile::_Multiplier);
        v("_Text", &BonusTile::_Text);
        v("_SetColor", &BonusTile::_SetColor);
        v("_Color", &BonusTile::_Color);
        v("_LighterColor", &BonusTile::_LighterColor);
        v("_Rend", &BonusTile::_Rend);
        v("brushed", &BonusTile::brushed);
        v.Method("AnimateTile", &BonusTile::AnimateTile);
    }

private:
    void Paint(const Color& c);
};

}  // namespace shimmer
