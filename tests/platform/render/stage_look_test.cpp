// Which of several stage looks the renderer uses: the one enabled last, back to
// the earlier one when it goes.
#include <gtest/gtest.h>

#include "platform/render/render_system.h"
#include "platform/render/stage_look.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

using StageLookTest = test::EngineTest;

TEST_F(StageLookTest, TheLookEnabledLastIsUsed) {
    RenderSystem& render = *RenderSystem::Current();
    auto bottom = [&] {
        render.BuildFrame();
        return render.frame().backgroundBottom.r;
    };
    auto* scene = engine().CreateNode("Stage")->AddComponent<StageLook>();
    scene->_BackgroundBottom = Color(0.1f, 0, 0, 1);
    EXPECT_FLOAT_EQ(bottom(), 0.1f);

    // An environment placed later brings its own sky.
    SceneNode* envNode = engine().CreateNode("Env");
    auto* env = envNode->AddComponent<StageLook>();
    env->_BackgroundBottom = Color(0.2f, 0, 0, 1);
    EXPECT_FLOAT_EQ(bottom(), 0.2f);

    envNode->SetActive(false);
    EXPECT_FLOAT_EQ(bottom(), 0.1f) << "the scene's own look again";
    envNode->SetActive(true);
    EXPECT_FLOAT_EQ(bottom(), 0.2f);
    scene->node().SetActive(false);
    scene->node().SetActive(true);
    EXPECT_FLOAT_EQ(bottom(), 0.1f) << "enabled again, the scene's look is the last";

    engine().DestroyImmediate(scene->node());
    EXPECT_FLOAT_EQ(bottom(), 0.2f);
    engine().DestroyImmediate(*envNode);
    EXPECT_FLOAT_EQ(bottom(), StageLook()._BackgroundBottom.r) << "none left: the defaults";
}

}  // namespace
}  // namespace shimmer
