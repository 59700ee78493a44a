// SDL events as the game sees them: pixels from the bottom-left, small finger ids.
#include <SDL.h>
#include <gtest/gtest.h>

#include "backend/sdl/sdl_input.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Feeds hand-built SDL events to a translator and reads the outcome through the static Input
// calls. Events go into the engine's InputSystem first, and the checks follow a Frames call that
// lets the game see them. Finger also expects Translate to return true, the answer that a quit
// event does not get.
class SdlInputTest : public test::EngineTest {
protected:
    SdlInputTest() { sdl.SetWindowSize(270, 480, 540, 960); }  // a window at twice the density
    InputSystem& in() { return *engine().GetSystem<InputSystem>(); }
    void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        EXPECT_TRUE(sdl.Translate(e, in()));
    }
    SdlInputTranslator sdl;
};

TEST_F(SdlInputTest, FingersArriveInPixelsWithYUpAndSmallIds) {
    Finger(SDL_FINGERDOWN, 123456789012345, 0.25f, 0.25f);
    Frames(1);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    // Finger positions are fractions of the window from its top: 0.25 * 540 = 135 across, and (1 -
    // 0.25) * 960 = 720 up.
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(135, 720));
    Finger(SDL_FINGERDOWN, 99, 0.5f, 1.0f);
    Finger(SDL_FINGERUP, 123456789012345, 0.25f, 0.25f);
    Frames(1);
    ASSERT_EQ(Input::touchCount(), 2);
    // A lifted finger is still listed for a frame as Ended, so its id 0 is taken and the second
    // finger gets 1.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(1).position, Vector2(270, 0));
    Finger(SDL_FINGERDOWN, 555, 0.1f, 0.1f);  // takes the freed id 0
    Frames(2);
    ASSERT_EQ(Input::touchCount(), 2);
    // The index is not the id: the older finger, id 1, now comes first and the newcomer with id 0
    // second.
    EXPECT_EQ(Input::GetTouch(1).fingerId, 0);
}

TEST_F(SdlInputTest, MouseButtonsAndKeysMapOntoTheGamesNames) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10;
    e.button.y = 0;  // the top row
    EXPECT_TRUE(sdl.Translate(e, in()));
    SDL_Event copy = e;
    copy.button.which = SDL_TOUCH_MOUSEID;  // SDL's mouse copy of a touch is dropped
    // A different button from the real click, so a copy that got through would show up as button 1
    // held.
    copy.button.button = SDL_BUTTON_RIGHT;
    sdl.Translate(copy, in());
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_DOWN;
    EXPECT_TRUE(sdl.Translate(key, in()));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(sdl.Translate(quit, in()));
    Frames(1);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_FALSE(Input::GetMouseButton(1));
    // Mouse events come in window points: x is 10 * 2 = 20, and row 0 of 960 becomes 960 - 1 - 0 =
    // 959.
    EXPECT_EQ(Input::mousePosition(), Vector3(20, 959, 0));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::DownArrow));
}

}  // namespace
}  // namespace shimmer
