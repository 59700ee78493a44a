// A camera shake: while a shake runs, the camera node sits at a random point
// within `shakeAmount` of its resting local position, drawn anew each frame;
// the shake's time runs down by `decreaseFactor` per second of game time, and
// when it is out the node goes back exactly to where it rests. Shakes start by
// kind, with settings from data assets.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/scene_node.h"
#include "toolkit/camera_shake_so.h"

namespace shimmer {

enum class CameraShakeType : int32_t { PlayerEnemyCollision = 0, OnPlayerHit = 1, OnObstacleHit = 2 };

template <>
struct EnumNames<CameraShakeType> {
    static constexpr std::pair<CameraShakeType, const char*> entries[] = {
        {CameraShakeType::PlayerEnemyCollision, "PlayerEnemyCollision"},
        {CameraShakeType::OnPlayerHit, "OnPlayerHit"},
        {CameraShakeType::OnObstacleHit, "OnObstacleHit"},
    };
};

class CameraShake : public Component {
public:
    static constexpr const char* kTypeName = "CameraShake";

    // The settings a kind of shake starts with.
    struct CamShakeClass {
        CameraShakeType _Type = CameraShakeType::PlayerEnemyCollision;
        Asset<CameraShakeSO> _CamShakeSO;

        template <class V>
        static void Fields(V& v) {
            v("_Type", &CamShakeClass::_Type);
            v("_CamShakeSO", &CamShakeClass::_CamShakeSO);
        }
    };

    std::vector<CamShakeClass> CamShakeList;
    Ref<SceneNode> camTransform;  // the node that shakes; this component's node when not set
    float shakeDuration = 0;      // what is left of the running shake; it runs while positive
    float shakeAmount = 0.7f;     // radius of the shake, in the node's local units
    float decreaseFactor = 1;     // how fast the shake's time runs down

    void Awake() override;
    // Takes the camera node's local position as its resting one.
    void OnEnable() override;
    void Update() override;

    // Starts a shake with the settings of the first entry of `type`, replacing a running one.
    void ShakeCamera(CameraShakeType type);

    const Vector3& restingPosition() const { return originalPos; }

    template <class V>
    static void Fields(V& v) {
        v("CamShakeList", &CameraShake::CamShakeList, Limit{0, 256});
        v("camTransform", &CameraShake::camTransform);
        v("shakeDuration", &CameraShake::shakeDuration);
        v("shakeAmount", &CameraShake::shakeAmount);
        v("decreaseFactor", &CameraShake::decreaseFactor);
        v.Method("ShakeCamera", &CameraShake::ShakeCamera);
    }

private:
    Vector3 originalPos{0.0f};
};

}  // namespace shimmer
