#include "engine/Sprite3D.h"
