// The pointer over the interface: the top-most catching element gets the
// press, through nested groups, non-interactable buttons and labels; a click
// needs the press and the release on the same interactable button.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/ui_button.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_graphic.h"
#include "toolkit/util.h"
#include "platform/ui/ui_fixture.h"

namespace shimmer {
namespace {

using test::CanvasJson;
using test::RectJson;

// A whole button component whose click puts the given word in heard().
std::string Click(const char* who) {
    return std::string(R"({"type": "UiButton", "onClick": [{"target": "@/Tally:TestTally", "method": "Hit", "args": [")") +
           who + "\"]}]}";
}

// A full-screen back button; over it a panel of two nested groups holding an
// OK button (100 x 60 at the centre) with a caption label over it.
const std::string kScene = CanvasJson(
    R"({"name": "Back", "components": [)" + RectJson({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}) +
    R"(, {"type": "UiImage"}, )" + Click("back") + R"(]},
    {"name": "Panel", "components": [)" + RectJson({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 300}) +
    R"(, {"type": "UiGroup"}], "children": [
      {"name": "Inner", "components": [)" + RectJson({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 200}) +
    R"(, {"type": "UiGroup"}], "children": [
        {"name": "Ok", "components": [)" + RectJson({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 60}) +
    R"(, {"type": "UiImage"}, )" + Click("ok") + R"(], "children": [
          {"name": "Caption", "components": [)" + RectJson({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}) +
    R"(, {"type": "UiLabel", "text": "OK"}]}]}]}]})");

// The middle of the 540 x 960 screen and of the OK button, which spans 220..320 by 450..510.
constexpr Vector2 kOk{270, 480};
// Well outside the panel, which spans 120..420 by 330..630, so just the back button lies here.
constexpr Vector2 kBack{50, 50};

class UiSystemTest : public test::UiTest {};

TEST_F(UiSystemTest, ClicksGoToTheTopMostCatchingElement) {
    struct Case {
        const char* what;
        // Applied to the freshly loaded scene before the press; null leaves the scene as it is.
        std::function<void(UiSystemTest&)> change;
        Vector2 press, release;
        std::vector<std::string> heard;
    };
    // Two rules meet here: what catches the pointer, and whether that may be clicked. A locked
    // button still catches, so nothing is heard, while a button that lets hits through hands them
    // to the back. The panel's empty corner (130, 340) is inside the outer group but outside the
    // inner one, which spans 170..370 by 380..580.
    const Case cases[] = {
        {"a tap on OK clicks OK only", nullptr, kOk, kOk, {"ok"}},
        {"a tap beside the panel clicks the back", nullptr, kBack, kBack, {"back"}},
        {"a tap on the panel's empty corner: groups catch nothing themselves", nullptr, {130, 340}, {130, 340},
         {"back"}},
        {"OK not interactable still catches the pointer: no click at all",
         [](UiSystemTest& t) { t.Get<UiButton>("Canvas/Panel/Inner/Ok").interactable = false; }, kOk, kOk, {}},
        {"the outer group not interactable locks OK, which still catches",
         [](UiSystemTest& t) { t.Get<UiGroup>("Canvas/Panel").interactable = false; }, kOk, kOk, {}},
        {"the inner group lets hits through: the back is clicked",
         [](UiSystemTest& t) { t.Get<UiGroup>("Canvas/Panel/Inner").blocksHits = false; }, kOk, kOk, {"back"}},
        {"OK's image takes no hits: the back is clicked",
         [](UiSystemTest& t) { t.Get<UiImage>("Canvas/Panel/Inner/Ok").catchesPointer = false; }, kOk, kOk,
         {"back"}},
        {"a caption that catches still clicks the button it belongs to",
         [](UiSystemTest& t) { t.Get<UiLabel>("Canvas/Panel/Inner/Ok/Caption").catchesPointer = true; }, kOk, kOk,
         {"ok"}},
        {"OK hidden: the back is clicked", [](UiSystemTest& t) { t.Node("Canvas/Panel/Inner/Ok").SetActive(false); },
         kOk, kOk, {"back"}},
        {"a transparent group still blocks", [](UiSystemTest& t) { t.Get<UiGroup>("Canvas/Panel").alpha = 0; }, kOk,
         kOk, {"ok"}},
        {"pressed on OK, released on the back: nothing", nullptr, kOk, kBack, {}},
        {"pressed on the back, released on OK: nothing", nullptr, kBack, kOk, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading again undoes the previous case's change, and the comparison below expects this
        // case's clicks alone.
        Load(kScene);
        if (c.change) c.change(*this);
        Down(c.press);
        // A tap in place sends no move at all; the crossing cases carry the pointer to the other
        // button before it is released.
        if (c.release != c.press) Move(c.release);
        Up(c.release);
        Frames(1);
        // The whole list is compared, so a click that also reached the button underneath would
        // fail.
        EXPECT_EQ(heard(), c.heard);
    }
}

// Drives the mouse through the input system directly. The frame delivers the press, and Refresh
// then writes the tint to the image, so both are needed before the tint is read.
TEST_F(UiSystemTest, TheMouseClicksAndAPressedButtonShowsItsTint) {
    Load(kScene);
    InputSystem& input = *InputSystem::Current();
    UiButton& ok = Get<UiButton>("Canvas/Panel/Inner/Ok");
    UiImage& image = Get<UiImage>("Canvas/Panel/Inner/Ok");
    input.InjectMousePosition(kOk);
    input.InjectMouseButton(0, true);
    Frames(1);
    UiSystem::Current()->Refresh();
    EXPECT_TRUE(ok.pressed());
    EXPECT_EQ(image.tint, ok.pressedTint);
    input.InjectMouseButton(0, false);
    Frames(2);
    EXPECT_EQ(heard(), (std::vector<std::string>{"ok"}));
    UiSystem::Current()->Refresh();
    EXPECT_EQ(image.tint, ok.normalTint);
    // No frame is needed for this one: the button's state is read again at each Refresh.
    ok.interactable = false;
    UiSystem::Current()->Refresh();
    EXPECT_EQ(image.tint, ok.disabledTint);
    EXPECT_EQ(image.color, Color::White()) << "the tint is drawn over the colour, never written into it";
}

TEST_F(UiSystemTest, PointerOverTheInterfaceFollowsWhatCatchesIt) {
    Load(kScene);
    UiSystem& ui = *UiSystem::Current();
    EXPECT_TRUE(ui.IsOverInterface(kOk));
    EXPECT_TRUE(ui.IsOverInterface(kBack));
    // With its image no longer catching, nothing at this point does, though the back button itself
    // is still there. The answer changes at once, without a frame.
    Get<UiImage>("Canvas/Back").catchesPointer = false;
    EXPECT_FALSE(ui.IsOverInterface(kBack));
    EXPECT_TRUE(ui.IsOverInterface(kOk));

    // The toolkit's question reads the pointer: the finger while one is down, else the mouse.
    InputSystem& input = *InputSystem::Current();
    // The mouse rests on the point that now catches nothing, so the later answer of true can come
    // from the finger alone.
    input.InjectMousePosition(kBack);
    Frames(1);
    EXPECT_FALSE(Util::IsPointerOverUIObject());
    input.InjectTouch(0, TouchPhase::Began, kOk);
    Frames(1);
    EXPECT_TRUE(Util::IsPointerOverUIObject());
    // The finger is still down on OK, so it is the hidden canvas that changes the answer, again
    // without a frame.
    Node("Canvas").SetActive(false);
    EXPECT_FALSE(Util::IsPointerOverUIObject()) << "a hidden canvas catches nothing";
}

TEST_F(UiSystemTest, AButtonDestroyedWhilePressedIsNeverClicked) {
    Load(kScene);
    Down(kOk);
    // Takes OK away between its press and release; the frame lets the interface run with the
    // pressed button gone.
    engine().Destroy(Node("Canvas/Panel"));
    Frames(1);
    // With the panel gone the release lands on the back button. The press began on OK, so the back
    // must not be clicked either.
    Up(kOk);
    Frames(1);
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(UiSystemTest, ButtonsAndLabelsAreFoundOnANodeAndItsActiveDescendants) {
    Load(kScene);
    SceneNode& panel = Node("Canvas/Panel");
    // The panel has no button of its own; the one found is two levels down, so the search goes
    // deeper than the direct children.
    EXPECT_EQ(panel.GetComponentsInChildren<UiButton>(), (std::vector<UiButton*>{&Get<UiButton>("Canvas/Panel/Inner/Ok")}));
    EXPECT_EQ(panel.GetComponentInChildren<UiLabel>(), &Get<UiLabel>("Canvas/Panel/Inner/Ok/Caption"));
    // The back button and OK, from two separate branches below the canvas.
    EXPECT_EQ(Node("Canvas").GetComponentsInChildren<UiButton>().size(), 2u) << "the node's own and those below";
    // OK's own flag stays on. It is the inactive node between it and the panel that ends the
    // search, and the search for a single component then gives null.
    Node("Canvas/Panel/Inner").SetActive(false);
    EXPECT_TRUE(panel.GetComponentsInChildren<UiButton>().empty()) << "below an inactive node nothing is found";
    EXPECT_EQ(panel.GetComponentInChildren<UiLabel>(), nullptr);
}

}  // namespace
}  // namespace shimmer
