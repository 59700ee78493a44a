/*
 * Each enable schedules DespawnToPool by name, `_Time` later, returning the node.
 */
#include "toolkit/return_to_pool.h"

#include "platform/core/pool.h"

namespace shimmer {

void ReturnToPool::OnEnable() { Invoke("DespawnToPool", _Time); }

void ReturnToPool::DespawnToPool() { Pools::Despawn(_Pool, node()); }

}  // namespace shimmer
