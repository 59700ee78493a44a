/*
 * Schedules the node's destruction on enabling, with _Time as the delay.
 */
#include "toolkit/destroy_by_time.h"

#include "platform/core/engine.h"

namespace shimmer {

void DestroyByTime::OnEnable() { Destroy(node(), _Time); }

}  // namespace shimmer
