// The Game scene's scenery as the bot plays: each level gets the environment,
// fog and path of its group, three levels to a group, and the cycle starts over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/component_registry.h"
#include "backend/devices.h"
#include "flow/level_manager.h"
#include "platform/core/engine.h"
#include "platform/core/scene_node.h"
#include "platform/render/render_system.h"
#include "platform/render/scene_fog.h"
#include "platform/render/stage_look.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// What a level shows: its environment's and path's names (the placed copies at
// the top of the scene), the fog node switched on, and whether the renderer uses
// that fog and the environment's sky.
struct Seen {
    int level = 0;
    std::string env, path, fog;
    bool drawnAsSet = false;

    std::string Text() const {
        return std::to_string(level) + ": " + env + " / " + path + " / " + fog + (drawnAsSet ? "" : " (not drawn so)");
    }
};

Seen Look(Engine& engine) {
    Seen s;
    s.level = LevelManager::Instance ? LevelManager::Instance->_ExternalLevel : -1;
    SceneNode& root = engine.activeScene().root();
    const StageLook* sky = nullptr;
    for (size_t i = 0; i < root.ChildCount(); ++i) {
        SceneNode& n = *root.GetChild(i);
        if (n.name() == "Meadow" || n.name() == "Beach" || n.name() == "Night sky") {
            s.env += n.name();
            sky = n.GetComponent<StageLook>();
        }
        if (n.name().ends_with(" path")) s.path += n.name();
    }
    const SceneFog* fog = nullptr;
    if (SceneNode* fogs = engine.activeScene().Find("Scenery"))
        for (size_t i = 0; i < fogs->ChildCount(); ++i)
            if (fogs->GetChild(i)->activeSelf()) {
                s.fog += fogs->GetChild(i)->name();
                fog = fogs->GetChild(i)->GetComponent<SceneFog>();
            }
    RenderSystem& render = *engine.GetSystem<RenderSystem>();
    render.BuildFrame();
    const RenderFrame& f = render.frame();
    s.drawnAsSet = sky && fog && f.fog && f.fogColor.r == fog->_Color.r && f.fogStart == fog->_Start &&
                   f.backgroundTop.b == sky->_BackgroundTop.b && f.backgroundBottom.g == sky->_BackgroundBottom.g;
    return s;
}

TEST(Scenery, TheBotSeesEachGroupOfLevelsInItsOwnEnvironment) {
    RegisterAllComponents();
    test::TempDir save;
    EngineDesc desc;
    desc.saveDir = save.path();
    desc.fixedFrameTime = 1.0 / 60;
    desc.seed = 11u;
    desc.devices = HeadlessDevices();
    Engine engine(desc);
    test::LogRecorder log;
    ASSERT_TRUE(engine.LoadSceneNow("Game"));

    const int levels = 10;
    Autoplay bot(levels);
    std::vector<Seen> seen;
    int load = engine.sceneLoadCount(), framesInScene = 0;
    for (int f = 0; f < levels * 4000 && !bot.finished(); ++f) {
        bot.BeforeFrame(engine);
        engine.Step();
        if (engine.sceneLoadCount() != load) {
            // Swapped in at the end of this frame: its own first frame is the next.
            load = engine.sceneLoadCount();
            framesInScene = 0;
            continue;
        }
        // Looked at once the level's first frame has run.
        if (++framesInScene == 1) seen.push_back(Look(engine));
    }
    ASSERT_FALSE(bot.failed()) << bot.failure();
    ASSERT_EQ(bot.played().size(), static_cast<size_t>(levels));

    const char* meadow = "Meadow / Meadow path / Fog meadow";
    const char* beach = "Beach / Beach path / Fog beach";
    const char* night = "Night sky / Night path / Fog night";
    const std::vector<const char*> expected = {meadow, meadow, meadow, beach, beach, beach,
                                               night,  night,  night,  meadow};
    std::vector<std::string> got, want;
    for (const Seen& s : seen) {
        if (s.level < 1 || s.level > levels) continue;
        got.push_back(s.Text());
        want.push_back(std::to_string(s.level) + ": " + expected[static_cast<size_t>(s.level - 1)]);
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(levels)) << "one look per level";
    EXPECT_EQ(got, want);
    EXPECT_FALSE(log.Contains(LogLevel::Error, "Manager on \"Scenery\""));
}

}  // namespace
}  // namespace shimmer
