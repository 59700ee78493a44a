// Small scene helpers: materials and colours by name, the paint saver, the
// frame-rate readout and the singletons that only hold references.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/mesh.h"
#include "platform/render/paint.h"
#include "platform/ui/ui_graphic.h"
#include "support/engine_fixture.h"
#include "support/square_mesh.h"
#include "toolkit/anim_param_manager.h"
#include "toolkit/fps_display.h"
#include "toolkit/material_with_string.h"
#include "toolkit/paint_save_helper.h"
#include "toolkit/scene_references.h"

namespace shimmer {
namespace {

// Runs four toolkit pieces inside a test engine: colours and materials found by name, paint saved
// to disk and loaded again, the frame-rate label, and two components that keep a shared instance.
// The tests build nodes in code, set public fields, advance the engine with Frames where a
// component has to run, then read back fields, files or log lines. Clearing the log between steps
// ties a message to the call that wrote it.
class SceneHelpers : public test::EngineTest {};

TEST_F(SceneHelpers, NamesAreLookedUpWithoutTheirWhiteSpace) {
    auto* m = engine().CreateNode("Colours")->AddComponent<MaterialWithString>();
    // Four names stand against three colours and three materials. "Gold" has index 3, equal to the
    // size of both other lists, so finding the name is not enough: the look-up must check their
    // length too.
    m->_ColorNames = {"Red", "Light Blue", "Green", "Gold"};
    m->_Colors = {Color(1, 0, 0), Color(0.5f, 0.5f, 1), Color(0, 1, 0)};
    const auto red = std::make_shared<Material>(), blue = std::make_shared<Material>(), green = std::make_shared<Material>();
    m->_Mats = {{red, "materials/red.json"}, {blue, "materials/blue.json"}, {green, "materials/green.json"}};
    struct Case {
        std::string name;
        int index;  // -1: not found
    };
    const std::vector<Case> cases = {
        {"Red", 0},          {"  Red ", 0},         {"R e\td", 0}, {"\nGreen\r\n", 2},
        {"Light Blue", -1},  // stripped to "LightBlue": an entry with a blank is never found
        {"red", -1},         // case matters
        {"Gold", -1},        // listed, but past the end of the colours and materials
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        const Color colour = m->GetColorForName(c.name);
        const Asset<Material> mat = m->GetMaterialForName(c.name);
        if (c.index >= 0) {
            EXPECT_EQ(colour, m->_Colors[static_cast<size_t>(c.index)]);
            EXPECT_EQ(mat.Get(), m->_Mats[static_cast<size_t>(c.index)].Get());
            EXPECT_EQ(log.Count(LogLevel::Error), 0);
        } else {
            EXPECT_EQ(colour, Color::Black());
            EXPECT_EQ(mat.Get(), nullptr);
            EXPECT_EQ(log.Count(LogLevel::Error), 2) << "one line per look-up, naming it";
        }
    }
}

class PaintSaveHelperTest : public test::EngineTest {
protected:
    // A painted part "Petal" under `parent`, with a helper; activated (created and started).
    PaintSaveHelper* MakePetal(const std::string& parentName, bool saveFrom) {
        // The parent node is named "Flower" even when `parentName` is empty. The expected save
        // name is then plain "Petal", which shows that the prefix comes from _ParentName and not
        // from the node above.
        SceneNode* holder = engine().CreateNode("Flower");
        SceneNode* n = engine().CreateNode("Petal");
        n->SetParent(holder);
        // While the node is inactive its components wait, so _Resolution, _ParentName and
        // _SaveFrom are in place when SetActive(true) starts them. On an active node they would be
        // created with default field values.
        n->SetActive(false);
        n->AddComponent<MeshFilter>()->SetMesh(test::SquareMesh());
        n->AddComponent<Paintable>()->_Resolution = 16;
        auto* helper = n->AddComponent<PaintSaveHelper>();
        helper->_ParentName = parentName;
        helper->_SaveFrom = saveFrom;
        n->SetActive(true);
        Frames(1);
        return helper;
    }
};

TEST_F(PaintSaveHelperTest, SavesAndLoadsUnderTheParentNameAndTheNodeName) {
    for (const std::string parent : {"Flower", ""}) {
        SCOPED_TRACE(parent);
        PaintSaveHelper* first = MakePetal(parent, true);
        EXPECT_EQ(first->_SaveName, parent + "Petal");
        ASSERT_TRUE(first->_PaintTexture);
        EXPECT_EQ(first->_PaintTexture->saveName(), parent + "Petal");
        first->_PaintTexture->PaintDisc({0.5f, 0.5f}, {0.2f, 0.2f}, Color(1, 1, 1));
        // Counted before saving, to hold the loading helper to the same number. Requiring more
        // than 0 keeps a stroke that missed from passing as 0 equals 0.
        const int painted = first->_PaintTexture->paintedCoveredCount();
        ASSERT_GT(painted, 0);
        log.Clear();
        first->SaveTexture();
        EXPECT_TRUE(log.Contains(LogLevel::Info, "Saved"));
        EXPECT_TRUE(std::filesystem::exists(saveDir() / "paint" / (parent + "Petal.png")));

        // A helper that loads finds the saved paint; one that only saves does not load it.
        EXPECT_EQ(MakePetal(parent, false)->_PaintTexture->paintedCoveredCount(), painted);
        // The file exists by now, so the 0 comes from _SaveFrom being true and not from a missing
        // file.
        EXPECT_EQ(MakePetal(parent, true)->_PaintTexture->paintedCoveredCount(), 0);
    }
}

TEST_F(PaintSaveHelperTest, WithoutAPaintableItSaysSoAndSavesNothing) {
    auto* helper = engine().CreateNode("Bare")->AddComponent<PaintSaveHelper>();
    Frames(1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "PaintSaveHelper on \"Bare\""));
    log.Clear();
    helper->SaveTexture();
    EXPECT_FALSE(log.Contains(LogLevel::Info, "Saved"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "nothing saved"));
}

class FPSDisplayTest : public test::EngineTest {
protected:
    // A fixed step of 1/60 s makes the readout predictable: 60 frames a second, 1000 / 60 = 16.7
    // ms each.
    FPSDisplayTest() : test::EngineTest(1.0 / 60.0) {}
    FPSDisplay* Make(bool median) {
        SceneNode* n = engine().CreateNode("FPS");
        label = n->AddComponent<UiLabel>();
        FPSDisplay* fps = n->AddComponent<FPSDisplay>();
        fps->showMedian = median;
        return fps;
    }
    UiLabel* label = nullptr;
};

TEST_F(FPSDisplayTest, ShowsTheRealFrameRateEveryHalfSecondOfGameTime) {
    struct Case {
        float timeScale;
        int frames;  // real frames until the first readout
    };
    // Half a second of game time is 30 frames at full speed, 60 at half speed; the readout
    // is the real rate either way. Paused, there is no game time and nothing to show.
    for (const Case& c : {Case{1, 30}, Case{0.5f, 60}, Case{0, -1}}) {
        SCOPED_TRACE(c.timeScale);
        engine().SetTimeScale(c.timeScale);
        FPSDisplay* fps = Make(false);
        if (c.frames < 0) {
            // 120 frames are two real seconds, four intervals at full speed, yet at time scale 0
            // neither the label nor the frame count moves.
            Frames(120);
            EXPECT_EQ(label->text, "");
            EXPECT_EQ(fps->frames, 0);
        } else {
            // One frame short of the interval: 29 / 60 = 0.483 s at full speed, 59 / 120 = 0.492 s
            // at half speed.
            Frames(c.frames - 1);
            EXPECT_EQ(label->text, "") << "not yet";
            // Within a frame of the interval: the float countdown may leave a crumb above 0.
            for (int i = 0; i < 2 && label->text.empty(); ++i) Frames(1);
            EXPECT_EQ(label->text, "60.00 FPS (16.7 ms)");
            EXPECT_NEAR(fps->CurrentFPS(), 60, 1e-3);
            EXPECT_NEAR(fps->FPSAverage(), 6, 1e-3) << "a tenth of the way from 0";
            EXPECT_NEAR(fps->FPSMedian(), 0.3f, 1e-4) << "average x learn rate, the smaller step";
            EXPECT_EQ(fps->frames, 0);
            EXPECT_NEAR(fps->timeleft, 0.5f, 1e-6);
        }
        engine().DestroyImmediate(fps->node());
    }
}

TEST_F(FPSDisplayTest, TheMedianFollowsTheRateAndResets) {
    FPSDisplay* fps = Make(true);
    // 1200 frames at 1/60 s are 20 s, about 40 readouts. The median climbs from 0 in small steps,
    // so it needs many of them to pass 10.
    Frames(30 * 40);
    EXPECT_EQ(label->text, FpsText(fps->FPSMedian()));
    EXPECT_GT(fps->FPSMedian(), 10);
    EXPECT_LE(fps->FPSMedian(), 60.0f + 1e-3f);
    fps->ResetMedianAndAverage();
    EXPECT_EQ(fps->FPSMedian(), 0);
    EXPECT_EQ(fps->FPSAverage(), 0);
}

// T needs a static Instance whose Get() gives null once its object is destroyed. Instance must be
// empty on entry, or `first` could not claim it.
template <class T>
void ExpectFirstCreatedIsInstance(Engine& engine) {
    T* first = engine.CreateNode("First")->AddComponent<T>();
    T* second = engine.CreateNode("Second")->AddComponent<T>();
    EXPECT_EQ(T::Instance.Get(), first);
    engine.DestroyImmediate(first->node());
    // `second` is still alive here but is not promoted: the place is claimed at creation, so it
    // stays empty until `third` arrives.
    EXPECT_EQ(T::Instance.Get(), nullptr) << "a destroyed one reads as none";
    T* third = engine.CreateNode("Third")->AddComponent<T>();
    EXPECT_EQ(T::Instance.Get(), third) << "the next one created takes the empty place";
    (void)second;
}

TEST_F(SceneHelpers, TheFirstOneCreatedIsTheInstance) {
    ExpectFirstCreatedIsInstance<AnimParamManager>(engine());
    ExpectFirstCreatedIsInstance<SceneReferences>(engine());
}

}  // namespace
}  // namespace shimmer
