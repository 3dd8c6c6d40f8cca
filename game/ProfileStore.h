#pragma once
// The player's profile document and its file: loading with repair, replacing, atomic saves.

#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/Task.h"

// Owns the profile document. Everything runs on the main thread.
class ProfileStore {
public:
    using Json = nlohmann::ordered_json;

    // Name of the profile file inside the data folder.
    static constexpr std::string_view FileName = "Profile.json";
    // Deeper documents than any profile needs are refused, so writing one back cannot exhaust the stack.
    static constexpr std::size_t MaximumDepth = 128;

    // Loads "Profile.json" from `dataFolder`, creating it from the default profile when missing. A
    // file that cannot be parsed is renamed to "Profile.json.bad" and the default profile is used; so
    // it is for a file of another "version". A readable file lacking members, or holding one as another
    // kind of value, gets them from the default. Without a folder the profile lives in memory only.
    // Throws base::Exception when the built-in "DefaultProfile" resource is missing or invalid.
    explicit ProfileStore(std::optional<std::filesystem::path> dataFolder);
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // The current document.
    const Json& Document() const { return _document; }
    // The current document, for the parts that change it in place.
    Json& Document() { return _document; }
    // The parsed "DefaultProfile" resource.
    const Json& DefaultProfile() const { return _defaultProfile; }
    // The profile file; none when the profile lives in memory only.
    const std::optional<std::filesystem::path>& Filename() const { return _filename; }

    // Replaces the value `path` selects by `value`; false (nothing changed) when they are deeply
    // equal. Throws base::ArgumentException "'<path>' not found in the model" when the path selects
    // nothing, base::FormatException for a malformed path. Does not save.
    bool Update(std::string_view path, Json value);
    // Makes `document` the profile, completed from the default as a loaded file is. Throws
    // base::FormatException, keeping the current document, for anything but an object within
    // MaximumDepth. Does not save.
    void Replace(Json document);

    // Writes the document to the profile file atomically; throws base::Exception when that fails,
    // leaving the previous file in place. Nothing happens when the profile lives in memory only.
    // Saves never overlap: the write runs to its end on the main thread before the task completes.
    base::Task<> Save();

private:
    Json Load() const;

    Json _defaultProfile;
    std::optional<std::filesystem::path> _filename;
    Json _document;
};
