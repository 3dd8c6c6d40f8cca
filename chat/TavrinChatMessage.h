#pragma once
// One chat message as the store keeps it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "chat/TavrinChatStatus.h"

// A UTC time of the chat store, to the whole second (the stored precision).
using TavrinChatTime = std::chrono::sys_seconds;

// One message; a text message's payload is {"text": ...}.
struct TavrinChatMessage {
    std::optional<std::int32_t> Id;           // local id; none until stored
    std::optional<std::int64_t> ServerId;     // none until the server accepted or delivered it
    std::int32_t FromUserId = 0;              // the sender
    std::int32_t ChatId = 0;                  // local chat id
    TavrinChatTime DateUtc{};                 // when it was written
    std::optional<TavrinChatTime> SentDateUtc;  // when the server took it (its own value for received ones)
    std::optional<TavrinChatTime> ReadDateUtc;  // none while unread
    nlohmann::ordered_json Payload = nlohmann::ordered_json::object();
    TavrinChatStatus Status = TavrinChatStatus::New;

    // The payload's "text" when it is a text message, else none.
    std::optional<std::string> Text() const {
        if (!Payload.is_object()) return std::nullopt;
        const auto text = Payload.find("text");
        if (text == Payload.end() || !text->is_string()) return std::nullopt;
        return text->get<std::string>();
    }
};
