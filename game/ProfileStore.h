#pragma once
// The player's profile document and its file: loading with repair, replacing, atomic saves.

#include <filesystem>
#include <optional>
#include <string>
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

    // Loads "Profile.json" from `dataFolder`, creating it from the default profile when missing. Before
    // anything of a file is dropped or rewritten its original is kept aside (platform::KeepAside:
    // "Profile.json.bad.<N>", never over an earlier copy, the newest few kept), and the log names both.
    // A file that cannot be parsed is moved aside and the default profile used; a file of another
    // "version" is copied aside and the default used (a version written as text of the same number is
    // the same version). Otherwise the file is read and repaired, its original copied aside: members it
    // lacks or holds as another kind of value come from the default, except that text which is wholly
    // a number stands for that number where the default holds a number; of a member repeated in one
    // object the last is read. When no copy can be kept, saves refuse to replace the file until one is.
    // Without a folder the profile lives in memory only. Throws base::Exception when the built-in
    // "DefaultProfile" resource is missing or invalid.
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
    // leaving the previous file in place (so too while its original could not be kept aside). Nothing happens when the profile lives in memory only.
    // Saves never overlap: the write runs to its end on the main thread before the task completes.
    base::Task<> Save();

private:
    Json Load();
    // Keeps the file aside before it is replaced, logging `why` with the copy's name.
    void KeepOriginal(bool move, const std::string& why);

    Json _defaultProfile;
    std::optional<std::filesystem::path> _filename;
    Json _document;
    // The file on disk holds what the document dropped, and no copy of it could be kept yet.
    bool _originalAtRisk = false;
};
