#pragma once
// The game's fatal-error scene: the frame's behaviour, nothing of its own.

#include "frame/TavrinScene.h"

class FatalErrorScene : public TavrinFatalErrorScene {};
