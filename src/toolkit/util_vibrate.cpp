// Util's haptic feedback: the single entry the game vibrates through.
#include "toolkit/util.h"

namespace shimmer {

void Util::Vibrate(HapticKind _type) { Haptics::Play(_type); }

void Util::VibrateiOS(HapticKind /*_type*/) {}

}  // namespace shimmer
