/*
 * Awake builds the save name and finds the texture, Start hands the name over before any load, and
 * SaveTexture saves on request.
 */
#include "toolkit/paint_save_helper.h"

#include "platform/core/scene_node.h"
#include "platform/services/log.h"

namespace shimmer {

void PaintSaveHelper::Awake() {
    _SaveName = _ParentName + node().name();
    _PaintTexture = node().GetComponent<Paintable>();
    if (!_PaintTexture)
        Log::Error("PaintSaveHelper on \"" + node().PathName() + "\": the node has no Paintable to save or load");
}

void PaintSaveHelper::Start() {
    Paintable* paint = _PaintTexture.Get();
    // Awake has already logged the missing Paintable, so this returns without a second error.
    if (!paint) return;
    paint->SetSaveName(_SaveName);
    // Loading comes after SetSaveName, so the name is in place first.
    if (!_SaveFrom) paint->Load();
}

void PaintSaveHelper::SaveTexture() {
    Paintable* paint = _PaintTexture.Get();
    if (!paint) {
        Log::Error("PaintSaveHelper on \"" + node().PathName() + "\": nothing saved, the node has no Paintable");
        return;
    }
    // A save that fails says so itself, in one error line.
    if (paint->Save()) Log::Info("Saved");
}

}  // namespace shimmer
