// The class is defined in its header; compiling it here keeps the header self-contained.
#include "screens/LettrixPopupScene.h"
