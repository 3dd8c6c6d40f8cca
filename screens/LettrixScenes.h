#pragma once
// Everything the game's scene assets may name: its scene classes and its component types.

namespace engine {
class SceneRegistry;
}

// Registers every scene class and component type of the game with `registry`.
void RegisterLettrixScenes(engine::SceneRegistry& registry);
