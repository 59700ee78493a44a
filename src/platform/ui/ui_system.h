// The interface system: it places every live canvas's rectangles, draws
// them in the 2D pass, and turns the pointer into clicks and drags.
//
// The pointer is finger 0 while a finger is down (or lifting), else the
// mouse with its primary button. A press picks the top-most element that
// catches the pointer there: the last one drawn whose image (or label) takes
// hits, inside every clipping viewport above it and under no group that lets
// hits through. The button on it or above it is pressed; a release over the
// same button clicks it when it is interactable. Moving a press more than a
// few pixels inside a scroll view drags the view instead, and the press then
// clicks nothing.
//
// Pointer input is read at the start of a frame, right after the input
// system, so clicks run before Update.
#pragma once

#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/render/render_system.h"

namespace shimmer {

class SceneNode;
class UiCanvas;
class UiButton;
class UiScroller;

class UiSystem final : public EngineSystem, public OverlayPainter {
public:
    // Pixels a press moves before it becomes a drag of a scroll view.
    static constexpr float kDragThreshold = 10.0f;

    UiSystem();
    ~UiSystem() override;

    // The current engine's interface system, or null.
    static UiSystem* Current();

    void BeginFrame() override;
    void SceneUnloading() override;
    void PaintOverlay(QuadBatch& batch) override;

    // Canvases come and go with their components' enabling.
    void AddCanvas(UiCanvas& canvas);
    void RemoveCanvas(UiCanvas& canvas);
    int canvasCount() const { return static_cast<int>(canvases_.size()); }

    // Places every rectangle of every live canvas, and puts buttons' tints on their images.
    void Refresh();
    // The node of the top-most element that catches the pointer at `screen`, or
    // null; the placement is brought up to date first.
    SceneNode* TopHit(Vector2 screen) {
        Refresh();
        return HitNow(screen);
    }
    // Whether an interface element catches the pointer at `screen`.
    bool IsOverInterface(Vector2 screen) { return TopHit(screen) != nullptr; }
    // The pointer's position this frame (finger 0, else the mouse), screen pixels.
    Vector2 pointerPosition() const { return pointer_; }
    // Whether an interface element lies under the pointer now.
    bool IsPointerOverInterface() { return IsOverInterface(pointer_); }

private:
    // TopHit on the placement as it stands.
    SceneNode* HitNow(Vector2 screen);
    void Press(Vector2 at);
    void Release(Vector2 at);
    void ClearPress();

    std::vector<Ref<UiCanvas>> canvases_;  // in drawing order
    Vector2 pointer_{0.0f};
    Vector2 pressAt_{0.0f}, lastAt_{0.0f};
    bool pressing_ = false;
    bool dragging_ = false;
    Ref<UiButton> pressed_;
    Ref<UiScroller> scroller_;
};

}  // namespace shimmer
