// A game file that reaches for a device library must not build.
#include <SDL.h>
