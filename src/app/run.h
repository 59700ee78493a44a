// The program's runs: play in a window, headless play and the designers' edit run.
#pragma once

#include "app/options.h"

namespace shimmer {

class Engine;

// Runs the game without a window at 60 simulated frames per second; the exit code.
// With --render (or a screenshot to take) every frame is drawn offscreen.
int RunHeadless(const AppOptions& options);
// Runs the game in a window with the mouse as the finger, until it is closed
// (or for --frames); exit 1 with one line when there is no display or no GL ES.
int RunWindowed(const AppOptions& options);
// Loads a scene in edit mode, sets fields, runs edit frames and writes the scene back.
int RunEdit(const AppOptions& options);
// Applies one --set "Path/To/Node:Type.FIELD=JSON" to the active scene through the
// type's field loader; false with one message on a bad value or a missing target.
bool ApplySet(Engine& engine, const std::string& set, std::string& error);

}  // namespace shimmer
