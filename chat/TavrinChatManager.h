#pragma once
// The chat store. Its database and synchronisation arrive with the chat work; for now the
// application can create and own it.

#include "frame/TavrinManager.h"

// Keeps the player's chats and messages.
class TavrinChatManager : public TavrinManager {
public:
    explicit TavrinChatManager(TavrinApplication& application) : TavrinManager(application) {}
};
