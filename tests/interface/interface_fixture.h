// A small game scene for the interface's economy: a flow controller with a
// camera, the sound manager, and a canvas with the UIManager's counter, its
// coin pool "UIPool", the score text and a two-image flash overlay. Frames of
// a millisecond, so that chains of short waits keep their timing.
#pragma once

#include <string>

#include "audio/sound_manager.h"
#include "flow/data_strings.h"
#include "flow/game_controller.h"
#include "interface/ui_manager.h"
#include "platform/core/pool.h"
#include "platform/services/prefs.h"
#include "platform/ui/ui_fixture.h"

namespace shimmer::test {

class InterfaceTest : public UiTest {
protected:
    static constexpr double kFrame = 0.001;

    InterfaceTest() {
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        desc.fixedFrameTime = kFrame;
        desc.seed = 777u;
        Remake(desc);
        assets_.Write("templates/ui_coin.json", R"({"format": "shimmer/1", "nodes": [{"name": "UiCoin",
            "components": [{"type": "UiRect", "size": [20, 20]}, {"type": "UiImage"}]}]})");
        assets_.Write("templates/box_coin.json", R"({"format": "shimmer/1", "nodes": [{"name": "BoxCoin",
            "components": [{"type": "UiRect", "size": [30, 30]}, {"type": "UiImage"}]}]})");
    }

    // The scene; `extraUi` is more of the UIManager's fields, `extraNodes` more top-level nodes.
    void LoadGame(const std::string& extraUi = "", const std::string& extraNodes = "") {
        Load(R"({"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
            {"name": "Game", "components": [{"type": "GameController", "_Cam": "@/Main Camera:Camera",
              "_UIManager": "@/Canvas:UIManager"}]},
            {"name": "Sound", "components": [{"type": "SoundManager"}]},
            )" + extraNodes + CanvasJson(R"(
              {"name": "CoinsImg", "components": [)" + RectJson({1, 1}, {1, 1}, {0.5f, 0.5f}, {40, 40}, {-50, -50}) + R"(]},
              {"name": "CoinsTxt", "components": [{"type": "UiRect"}, {"type": "UiLabel", "text": "authored"}]},
              {"name": "Total", "components": [{"type": "UiRect"}, {"type": "UiLabel", "text": "-"}]},
              {"name": "BoxCoin", "components": [{"type": "UiRect"}]},
              {"name": "Flash", "active": false, "children": [
                {"name": "A", "components": [{"type": "UiRect"}, {"type": "UiImage", "color": [1, 0, 0, 0.6]}]},
                {"name": "B", "components": [{"type": "UiRect"}, {"type": "UiImage", "color": [1, 0, 0, 0.3]}]}]},
              {"name": "UIPool", "components": [{"type": "ObjectPool", "_PoolName": "UIPool"}]})",
                                         R"(}, {"type": "UIManager", "_CoinsImg": "@/Canvas/CoinsImg:UiRect",
              "_CoinsTxt": "@/Canvas/CoinsTxt:UiLabel", "_TotalLevelScoreText": "@/Canvas/Total:UiLabel",
              "_WrongColorEffect": "@/Canvas/Flash", "_3DCoinOG": "@/Canvas/BoxCoin",
              "_CoinAnimObj": "templates/ui_coin.json", "_3DCoinPrefab": "templates/box_coin.json",
              "_CoinAnimateTime": 0.5)" + extraUi));
        Frames(1);
    }

    UIManager& ui() { return Get<UIManager>("Canvas"); }
    UiLabel& counter() { return Get<UiLabel>("Canvas/CoinsTxt"); }
    UiLabel& total() { return Get<UiLabel>("Canvas/Total"); }
    ObjectPool& pool() { return Get<ObjectPool>("Canvas/UIPool"); }
    SoundManager& sound() { return *SoundManager::Instance; }
    int money() { return Prefs::GetInt(DataStrings::_Money, 0); }
    // Instances of a coin template out of the pool now, and made in all.
    int Flying(const SceneNode& original) {
        return pool().InstanceCount(original) - pool().AvailableCount(original);
    }
    // Light vibrations played since the last MarkHaptics().
    int LightImpacts() { return static_cast<int>(HapticCount(HapticKind::LightImpact) - hapticMark_); }
    void MarkHaptics() { hapticMark_ = HapticCount(HapticKind::LightImpact); }
    uint64_t hapticMark_ = 0;
};

}  // namespace shimmer::test
