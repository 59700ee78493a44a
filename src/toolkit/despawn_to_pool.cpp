/*
 * Schedules BackToPool by name, which hands the node to the pool _PoolName.
 */
#include "toolkit/despawn_to_pool.h"

#include "platform/core/pool.h"

namespace shimmer {

void DespawnToPool::Initialize() { Invoke("BackToPool", _Time); }

void DespawnToPool::BackToPool() { Pools::Despawn(_PoolName, node()); }

}  // namespace shimmer
