// The interface drawn by the renderer, read back by pixels on a small
// screen: colours, fills of the three kinds, a group's alpha, hierarchy
// order and hidden nodes, and fills on turned and mirrored images.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/ui_fixture.h"
#include "support/offscreen_render.h"

namespace shimmer {
namespace {

using test::Blue;
using test::CanvasJson;
using test::Green;
using test::RectJson;
using test::Red;

// An image node at `pos` (reference units from the bottom left), 200 units square.
std::string ImageAt(const char* name, Vector2 pos, const std::string& image, const std::string& more = "") {
    return std::string(R"({"name": ")") + name + R"(", "components": [)" +
           RectJson({0, 0}, {0, 0}, {0, 0}, {200, 200}, pos) + R"(, {"type": "UiImage", )" + image + "}]" + more + "}";
}

class UiDrawing : public test::UiTest {
protected:
    void SetUp() override {
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        desc.screenWidth = 108;  // a fifth of the reference: 5 units a pixel
        desc.screenHeight = 192;
        Remake(desc);
        std::string error;
        ASSERT_TRUE(out.Open(engine(), 108, 192, error)) << error;
    }
    // The pixel under reference units (x, y).
    uint32_t At(const Image& img, float x, float y) { return img.At(static_cast<int>(x / 5), static_cast<int>(y / 5)); }
    test::OffscreenRender out;
};

void ExpectColour(uint32_t p, int r, int g, int b, const char* what) {
    EXPECT_NEAR(Red(p), r, 12) << what;
    EXPECT_NEAR(Green(p), g, 12) << what;
    EXPECT_NEAR(Blue(p), b, 12) << what;
}

TEST_F(UiDrawing, ImagesFillsGroupsAndOrderByPixels) {
    Load(CanvasJson(
        R"({"name": "Back", "components": [)" + RectJson({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}) +
        R"(, {"type": "UiImage", "color": "#000000"}]}, )" +
        ImageAt("Red", {20, 20}, R"("color": "#FF0000")") + ", " +
        ImageAt("Hidden", {20, 20}, R"("color": "#FFFFFF")").insert(1, R"("active": false, )") + ", " +
        ImageAt("Half", {300, 20}, R"("color": "#00FF00", "fillAmount": 0.5, "fillMethod": "Horizontal")") + ", " +
        ImageAt("Quarter", {20, 300},
                R"("color": "#0000FF", "fillAmount": 0.25, "fillMethod": "Radial360", "fillOrigin": "Top")") +
        ", " +
        R"({"name": "Faded", "components": [{"type": "UiRect"}, {"type": "UiGroup", "alpha": 0.5}], "children": [)" +
        ImageAt("White", {300 - 220, 300 - 430}, R"("color": "#FFFFFF")") + "]}, " +
        ImageAt("Parent", {20, 600}, R"("color": "#FFFF00")",
                R"(, "children": [{"name": "Child", "components": [)" +
                    RectJson({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}) +
                    R"(, {"type": "UiImage", "color": "#FF00FF"}]}])")));
    Frames(1);
    const Image img = out.Capture();
    ASSERT_EQ(img.width, 108);
    ExpectColour(At(img, 120, 120), 255, 0, 0, "a plain image in its colour; the hidden one over it is not drawn");
    ExpectColour(At(img, 10, 10), 0, 0, 0, "outside it, the black back");
    ExpectColour(At(img, 340, 120), 0, 255, 0, "the left half of a horizontal fill");
    ExpectColour(At(img, 460, 120), 0, 0, 0, "not its right half");
    ExpectColour(At(img, 170, 450), 0, 0, 255, "a quarter sweep from the top, clockwise: the top-right quarter");
    ExpectColour(At(img, 70, 450), 0, 0, 0, "not the top-left");
    ExpectColour(At(img, 170, 350), 0, 0, 0, "nor the bottom-right");
    ExpectColour(At(img, 400, 400), 128, 128, 128, "white at half alpha over black");
    ExpectColour(At(img, 120, 700), 255, 0, 255, "a child over its parent");
    ExpectColour(At(img, 40, 620), 255, 255, 0, "the parent around it");
}

// A fill on an image that is turned or mirrored is cut in the image's own frame and turns
// with it: each case names points by fractions of the image's own width and height.
TEST_F(UiDrawing, FillsOfTurnedImagesFollowTheImage) {
    struct Case {
        const char* name;
        const char* transform;  // the node's rotation and scale
        const char* fill;
        Vector2 shown, hidden[2];
    };
    const Case cases[] = {
        {"Quarter", R"("rotation": [0, 0, 90])", R"("fillAmount": 0.5, "fillMethod": "Horizontal")",
         {0.25f, 0.5f}, {{0.75f, 0.5f}, {0.75f, 0.2f}}},
        {"Slant", R"("rotation": [0, 0, 30])", R"("fillAmount": 0.5, "fillMethod": "Vertical", "fillOrigin": "Top")",
         {0.5f, 0.8f}, {{0.5f, 0.2f}, {0.2f, 0.3f}}},
        {"Sweep", R"("rotation": [0, 0, 45])", R"("fillAmount": 0.25, "fillMethod": "Radial360", "fillOrigin": "Top")",
         {0.75f, 0.75f}, {{0.25f, 0.75f}, {0.75f, 0.25f}}},
        {"Mirror", R"("scale": [-1, 1, 1])", R"("fillAmount": 0.5, "fillMethod": "Horizontal")",
         {0.25f, 0.5f}, {{0.75f, 0.5f}, {0.75f, 0.8f}}},
    };
    std::string nodes = R"({"name": "Back", "components": [)" + RectJson({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}) +
                        R"(, {"type": "UiImage", "color": "#000000"}]})";
    int i = 0;
    for (const Case& c : cases) {
        const Vector2 centre(150.0f + 250.0f * static_cast<float>(i % 2), 200.0f + 300.0f * static_cast<float>(i / 2));
        nodes += std::string(R"(, {"name": ")") + c.name + R"(", )" + c.transform + R"(, "components": [)" +
                 RectJson({0, 0}, {0, 0}, {0.5f, 0.5f}, {200, 200}, centre) + R"(, {"type": "UiImage", "color": "#00FF00", )" +
                 c.fill + "}]}";
        ++i;
    }
    Load(CanvasJson(nodes));
    Frames(1);
    const Image img = out.Capture();
    for (const Case& c : cases) {
        UiRect& rect = Rect(std::string("Canvas/") + c.name);
        // The pixel under a point of the image's own rectangle (the canvas's world is the screen's pixels).
        const auto at = [&](Vector2 f) {
            const Vector2 lo = rect.localMin(), hi = rect.localMax();
            const Vector3 p = rect.node().TransformPoint(Vector3(lo + (hi - lo) * f, 0));
            return img.At(static_cast<int>(p.x), static_cast<int>(p.y));
        };
        ExpectColour(at(c.shown), 0, 255, 0, (std::string(c.name) + ": inside the fill").c_str());
        for (Vector2 h : c.hidden) ExpectColour(at(h), 0, 0, 0, (std::string(c.name) + ": outside the fill").c_str());
    }
}

}  // namespace
}  // namespace shimmer
