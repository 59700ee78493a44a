// A platform file that reaches for a backend header must not build.
#include "backend/devices.h"
