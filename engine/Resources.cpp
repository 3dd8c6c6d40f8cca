/*
 * Maps resource names to files below one root folder, and reads, lists or labels them. FindText,
 * FindPicture and LoadAll pass the name through IsValidName before joining it to the root, and
 * LoadText builds on FindText. Absent or invalid names come back as none or an empty list, while
 * bad JSON throws ResourceException.
 */
#include "engine/Resources.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ReadFile.h"

namespace engine {

namespace {
std::filesystem::path& RootSlot() {
    // Worked out on first use and then kept, so later changes to the environment variable have no
    // effect. A variable that is set but empty counts as unset.
    static std::filesystem::path root = [] {
        const char* fromEnvironment = std::getenv("LETTRIX_RESOURCE_DIR");
        return std::filesystem::path(fromEnvironment && *fromEnvironment ? fromEnvironment : LETTRIX_RESOURCE_DIR);
    }();
    return root;
}
}  // namespace

const std::filesystem::path& Resources::Root() { return RootSlot(); }

void Resources::SetRoot(std::filesystem::path root) { RootSlot() = std::move(root); }

bool Resources::IsValidName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        auto end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        auto segment = name.substr(start, end - start);
        // Backslashes are refused because Windows treats them as separators, which could hide a
        // ".." inside a segment. An empty segment comes from a double slash, as in "a//b".
        if (segment.empty() || segment == "." || segment == ".." || segment.find('\\') != std::string_view::npos ||
            segment.find('\0') != std::string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::filesystem::path> Resources::FindText(std::string_view name) {
    if (!IsValidName(name)) return std::nullopt;
    const std::filesystem::path base = Root() / std::filesystem::path(std::string(name));
    // The order decides which file wins when several exist. The empty extension comes last and
    // finds names that already carry their own.
    for (const char* extension : {".txt", ".json", ""}) {
        auto candidate = base;
        // Appending keeps dots in the name: "v1.2" becomes "v1.2.txt", where replacing the
        // extension would give "v1.txt".
        candidate += extension;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> Resources::FindPicture(std::string_view name) {
    if (!IsValidName(name)) return std::nullopt;
    const std::filesystem::path base = Root() / std::filesystem::path(std::string(name));
    // There is no bare attempt here, so the name "Panel.png" would look for "Panel.png.svg" and
    // "Panel.png.png".
    for (const char* extension : {".svg", ".png"}) {
        auto candidate = base;
        candidate += extension;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> Resources::LoadAll(std::string_view folder) {
    std::vector<std::string> names;
    if (!IsValidName(folder)) return names;
    std::error_code error;
    auto directory = Root() / std::filesystem::path(std::string(folder));
    // An absent folder sets the error at once and the loop does not run; a failing increment ends
    // it, and the names gathered so far are returned.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        auto extension = it->path().extension().string();
        if (extension != ".svg" && extension != ".png") continue;
        names.push_back(std::string(folder) + "/" + it->path().stem().string());
    }
    std::sort(names.begin(), names.end());
    // A picture present as both .svg and .png gives its name twice. Unique drops equal neighbours,
    // hence the sort first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

ResourceException::ResourceException(const std::string& asset, const std::string& reason)
    : ResourceException(asset, reason, asset + ": " + reason) {}

// Both constructors end up here, so the two keys that Asset() and Reason() look up are stored
// either way.
ResourceException::ResourceException(const std::string& asset, const std::string& reason, const std::string& message)
    : base::FormatException(message, {{"Asset", asset}, {"Reason", reason}}) {}

std::string Resources::DisplayName(const std::filesystem::path& file) {
    // By the names alone: a resource folder made of links names its files as the real one does.
    const auto relative = file.lexically_normal().lexically_relative(Root().lexically_normal());
    // A file beside the root comes out starting with "..", the root itself as ".", and a path that
    // cannot be related to it as empty; these are shown as given.
    if (!relative.empty() && *relative.begin() != ".." && *relative.begin() != ".") return relative.generic_string();
    return file.string();
}

std::string Resources::DisplayNameOfText(std::string_view name) {
    if (auto path = FindText(name)) return DisplayName(*path);
    std::string shown(name);
    // Other endings count as part of the name, so a missing "notes.md" is shown as
    // "notes.md.json".
    if (!shown.ends_with(".json") && !shown.ends_with(".txt")) shown += ".json";
    return shown;
}

nlohmann::ordered_json Resources::ParseJson(const std::string& asset, std::string_view text) {
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::ordered_json::exception& e) {
        // The library's message names the position ("parse error at line 3, column 7: ...");
        // its "[json.exception.parse_error.101] " tag means nothing to a player.
        std::string message = e.what();
        if (message.starts_with("[json.exception.")) {
            const auto end = message.find("] ");
            if (end != std::string::npos) message.erase(0, end + 2);
        }
        throw ResourceException(asset, "bad JSON: " + message);
    }
}

std::optional<std::string> Resources::LoadText(std::string_view name) {
    auto path = FindText(name);
    if (!path) return std::nullopt;
    return platform::ReadFile(*path);
}

}  // namespace engine
