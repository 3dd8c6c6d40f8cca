#include "net/TavrinLoginManager.h"
