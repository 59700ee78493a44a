// The readable state of a running scene, for a script's "dump" action and for
// tests: every node in tree order, flat, with its path, name, tag, layer, its
// own and its hierarchy's active flags, its world position, and its
// components with their enabled flag and every declared field (references as
// "@/Path:Type" paths). A component type can add entries of its own that are
// not fields (an interface rectangle's screenRect) with AddStateExtra.
//
//   {"scene": "Game", "frame": 120, "nodes": [
//     {"path": "Canvas/StartScreen", "name": "StartScreen", "tag": "Untagged", "layer": 0,
//      "activeSelf": true, "activeInHierarchy": true, "position": [0, 0, 0],
//      "components": [{"type": "Image", "enabled": true, "fillAmount": 1, ...}]}]}
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/fields.h"

namespace shimmer {

class Scene;
class AssetStore;
class Component;
struct ComponentType;

// Adds readable entries for components of `type`: `extra` writes them into the component's object.
using StateExtra = void (*)(const Component& component, Json& out);
void AddStateExtra(const ComponentType& type, StateExtra extra);

Json SceneState(Scene& scene, const AssetStore* assets);
// Writes the state as indented JSON, whole or not at all; false with `error` set on failure.
bool WriteSceneState(Scene& scene, const AssetStore* assets, const std::filesystem::path& file, std::string& error);

}  // namespace shimmer
