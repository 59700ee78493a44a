// A game file that reaches for a backend header must not build.
#include "backend/openal/openal_audio.h"
