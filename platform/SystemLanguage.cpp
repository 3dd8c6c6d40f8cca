/*
 * Maps the user's preferred language to a platform number, with English as the answer whenever
 * nothing matches. SDL's locale list is asked first, and the environment is read only when SDL
 * returns no list.
 */
#include "platform/SystemLanguage.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include <SDL.h>

namespace platform {

namespace {
constexpr int EnglishId = 10;
}

int LanguageIdFromCode(std::string_view code) {
    std::string lower;
    // Only the first two characters count, so "tr_TR.UTF-8" becomes "tr" and gives 37. A shorter
    // or empty code matches no row and gives English.
    for (char c : code.substr(0, 2)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Entry {
        const char* code;
        int id;
    };
    static constexpr Entry Table[] = {{"nl", 9},  {"en", 10}, {"fr", 14}, {"de", 15}, {"it", 21},
                                      {"nb", 26}, {"nn", 26}, {"no", 26}, {"es", 34}, {"tr", 37}};
    for (const auto& entry : Table)
        if (lower == entry.code) return entry.id;
    return EnglishId;
}

int SystemLanguageId() {
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        // The language string belongs to the locale list, so the number is worked out before the
        // list is freed.
        int id = locales[0].language ? LanguageIdFromCode(locales[0].language) : EnglishId;
        SDL_free(locales);
        return id;
    }
    // This is the POSIX order of precedence for messages. "C" and "POSIX" name no language, so the
    // search moves on to the next variable.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value && std::string_view(value) != "C" && std::string_view(value) != "POSIX")
            return LanguageIdFromCode(value);
    }
    return EnglishId;
}

}  // namespace platform
