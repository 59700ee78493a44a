// A game file may use the platform: this one must build.
#include "platform/audio/audio.h"
#include "platform/services/haptics.h"

int GameUsesThePlatform() { return shimmer::AudioSystem::kCaptureRate; }
