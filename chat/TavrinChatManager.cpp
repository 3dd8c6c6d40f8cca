#include "chat/TavrinChatManager.h"
