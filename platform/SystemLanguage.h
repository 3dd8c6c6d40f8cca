#pragma once
// The device's system language as the platform numbers languages.

#include <string_view>

namespace platform {

// Platform number of a two-letter language code ("tr" -> 37); 10 (English) for a code it does not know.
int LanguageIdFromCode(std::string_view code);
// Platform number of the device's preferred language.
int SystemLanguageId();

}  // namespace platform
