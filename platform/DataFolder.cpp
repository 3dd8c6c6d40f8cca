/*
 * Settles the folder for the program's files, from the override or SDL's per-user path, and makes
 * sure it exists before returning it. An empty override counts as none, and a relative one is made
 * absolute.
 */
#include "platform/DataFolder.h"

#include <SDL.h>

#include "base/Exceptions.h"

namespace platform {

std::filesystem::path ResolveDataFolder(const std::optional<std::filesystem::path>& override) {
    std::filesystem::path folder;
    if (override && !override->empty()) {
        folder = std::filesystem::absolute(*override);
    } else {
        char* pref = SDL_GetPrefPath("Lettrix", "Lettrix");
        if (!pref) throw base::Exception(std::string("No data folder is available: ") + SDL_GetError());
        folder = pref;
        // SDL allocated this string, so it is freed once copied.
        SDL_free(pref);
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder))
        throw base::Exception("Cannot use the data folder " + folder.string() + ": " + error.message());
    return folder;
}

}  // namespace platform
