#pragma once
// Where a chat or a message stands with the server.

#include <optional>
#include <string_view>

// Stored as one character, the first letter of the value's name.
enum class TavrinChatStatus : char {
    New = 'N',           // made locally, not yet known to the server
    Failed = 'F',        // the server refused it; final
    Synchronized = 'S',  // known to the server, or received from it
};

// Conversions to and from the stored character.
struct TavrinChatStatusExtensions {
    // The stored character of `status`.
    static char ToDbValue(TavrinChatStatus status) { return static_cast<char>(status); }
    // The status stored as `value`, or none for anything else.
    static std::optional<TavrinChatStatus> FromDbValue(std::string_view value) {
        if (value.size() != 1) return std::nullopt;
        switch (value[0]) {
            case 'N': return TavrinChatStatus::New;
            case 'F': return TavrinChatStatus::Failed;
            case 'S': return TavrinChatStatus::Synchronized;
            default: return std::nullopt;
        }
    }
};
