/*
 * Builds a canvas node with a text node under it, and keeps a reference to the canvas alone to
 * decide at each frame start whether to build again.
 */
#include "app/fps_corner.h"

#include "platform/ui/ui_graphic.h"
#include "platform/ui/ui_rect.h"
#include "toolkit/fps_display.h"

namespace shimmer {

void FpsCorner::BeginFrame() {
    // Empty before the first build and once the scene's node has gone.
    if (corner_) return;
    Engine& engine = Engine::Current();
    SceneNode* canvas = engine.CreateNode("FPS Corner");
    // Built inactive, so that every component is in place when the readout starts.
    canvas->SetActive(false);
    canvas->AddComponent<UiRect>();
    canvas->AddComponent<UiCanvas>()->sortOrder = 1000;  // over the game's own interface
    SceneNode* text = engine.CreateNode("FPS");
    text->SetParent(canvas, false);
    auto* rect = text->AddComponent<UiRect>();
    rect->anchorMin = rect->anchorMax = {0.0f, 1.0f};
    rect->pivot = {0.0f, 1.0f};
    rect->size = {320.0f, 34.0f};
    // Anchor and pivot are both the top-left corner, where y is 1, so a negative y moves the label
    // down into view.
    rect->anchoredPosition = {10.0f, -10.0f};
    auto* label = text->AddComponent<UiLabel>();
    label->fontSize = 24;
    label->alignH = HorizontalAlign::Left;
    label->wrap = false;
    label->color = Color(1.0f, 1.0f, 0.4f);
    text->AddComponent<FPSDisplay>();
    canvas->SetActive(true);
    corner_ = canvas;
}

}  // namespace shimmer
