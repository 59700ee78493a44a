// A platform file that reaches for a device library must not build.
#include <AL/al.h>
