// The bot: plays the game through the real touch path. For the active part it
// finds the part's screen rectangle through the main camera, clipped to what the
// camera shows of the screen, and sweeps finger 0 across it in rows, stroke after
// stroke, until the part is finished; part after part, level after level. A part
// with nothing on screen fails the run: a touch off the screen is not a touch.
// On the win panel it taps every upgrade the money covers, then Continue.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "flow/part_finisher.h"
#include "platform/input/input.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/render/quad_batch.h"
#include "platform/ui/ui_rating_dialog.h"

namespace shimmer {

class Engine;
class UiButton;

struct AutoplayPart {
    std::string name;
    int glueFrames = 0;     // frames spent in the glue stage
    int glitterFrames = 0;  // frames spent in the glitter stage
    int glitter = 0;        // particles laid on it
};

struct AutoplayLevel {
    int level = 0;
    std::string name;  // the level's _Name, else its placed root node's name
    int parts = 0;
    int glitter = 0;  // particles laid over all parts
    int frames = 0;
    std::vector<AutoplayPart> partStages;  // in play order
};

// A rectangle of screen pixels by its edges (the platform's ScreenRect is by origin and size).
struct ScreenBox {
    float x0, y0, x1, y1;
};

// The screen rectangle of a box from its corners' screen points (x, y in pixels, z the
// depth in front of the camera), clipped to `view` (x, y, width, height in pixels);
// empty when no part of the box is in view. A box reaching behind the camera is taken
// to cover the whole view, as its projection is unbounded there.
std::optional<ScreenBox> ClipToView(std::span<const Vector3> corners, const Vector4& view);

class Autoplay {
public:
    // `levels` to play; a part not finished within `framesPerPart` frames fails the run.
    explicit Autoplay(int levels, int framesPerPart = 4000);

    // Before each frame: reads the game's state and injects this frame's touch.
    // Once the levels are played it still works the last one's win panel, so
    // that its Continue saves the next level.
    void BeforeFrame(Engine& engine);

    bool finished() const { return failed_ || static_cast<int>(played_.size()) >= levels_; }
    bool failed() const { return failed_; }
    const std::string& failure() const { return failure_; }
    const std::vector<AutoplayLevel>& played() const { return played_; }
    // Upgrade buttons the bot has pressed.
    int purchases() const { return purchases_; }
    // Continue buttons the bot has pressed.
    int continues() const { return continues_; }
    // The lines printed for a finished level: the level, then each part's stages.
    static std::string Describe(const AutoplayLevel& l);

private:
    struct Stroke {
        float y;
        float x0, x1;
    };
    bool PlanSweep();
    // On the win panel: taps an upgrade the money covers, or else Continue (press
    // one frame, release the next).
    void WorkWinPanel();
    // Whether the win panel is up and has stopped moving (it slides in): true once
    // its screen rectangle is the one it had when last asked.
    bool WinPanelSettled();
    // Presses the centre of `button` (released by the next WorkWinPanel).
    void Press(UiButton& button);
    void Touch(TouchPhase phase, Vector2 at);
    void Lift();
    void Fail(const std::string& why);

    int levels_;
    int framesPerPart_;
    std::vector<AutoplayLevel> played_;
    bool failed_ = false;
    std::string failure_;

    Ref<PartFinisher> finisher_;
    // The scene's rating dialog, looked for once per scene load.
    Ref<UiRatingDialog> dialog_;
    int dialogSearch_ = -1;
    // What the bot is working on.
    int level_ = -1;
    int part_ = -1;
    int stage_ = -1;
    int levelFrames_ = 0;
    int partFrames_ = 0;
    bool completed_ = false;
    int winFrames_ = 0;  // frames since the level ended
    std::vector<AutoplayPart> partStages_;

    // The sweep in progress.
    std::vector<Stroke> strokes_;
    size_t stroke_ = 0;
    float x_ = 0;
    Vector2 last_{0.0f};
    bool down_ = false;
    int pass_ = 0;
    float step_ = 12;  // pixels per frame along a stroke
    int purchases_ = 0;
    int continues_ = 0;
    // The win panel's screen rectangle when last seen up.
    std::optional<ScreenRect> panelRect_;
};

}  // namespace shimmer
