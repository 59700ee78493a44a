// The program's runs: headless play and the designers' edit run.
#pragma once

#include "app/options.h"

namespace shimmer {

// Runs the game without a window at 60 simulated frames per second; the exit code.
int RunHeadless(const AppOptions& options);
// Loads a scene in edit mode, sets fields, runs edit frames and writes the scene back.
int RunEdit(const AppOptions& options);

}  // namespace shimmer
