#pragma once
// The gallery's scene class, shared by the scene and driver tests.

#include "engine/EngineGalleryScene.h"

using engine::EngineGalleryScene;
