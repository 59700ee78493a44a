// Makes every component type of the engine and the game known by name.
#pragma once

namespace shimmer {
// Registers every component type; safe to call more than once.
void RegisterAllComponents();
}  // namespace shimmer
