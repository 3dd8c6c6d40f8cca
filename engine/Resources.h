#pragma once
// Resources loaded by name from the program's resource folder ("Dictionary/English" ->
// <root>/Dictionary/English.txt).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Exceptions.h"

namespace engine {

// A resource that cannot be read. Data() carries "Asset" (the file, as Resources::DisplayName gives
// it) and "Reason" (what is wrong with it), so a screen can show them apart from the message.
class ResourceException : public base::FormatException {
public:
    // The message is "<asset>: <reason>".
    ResourceException(const std::string& asset, const std::string& reason);
    // The same failure with a message of its own.
    ResourceException(const std::string& asset, const std::string& reason, const std::string& message);

    // The file that cannot be read.
    const std::string& Asset() const { return Data().at("Asset"); }
    // What is wrong with it.
    const std::string& Reason() const { return Data().at("Reason"); }
};

// Read-only access to the authored data under one root folder.
class Resources {
public:
    // The folder resources are read from: LETTRIX_RESOURCE_DIR from the environment when set,
    // else the folder the build was made from.
    static const std::filesystem::path& Root();
    // Points every later load at `root` (tests, installed builds).
    static void SetRoot(std::filesystem::path root);

    // The text of resource `name` (tried with .txt, then .json, then as written); none when absent.
    // Names are relative paths of plain segments: "..", absolute paths and empty segments are refused.
    static std::optional<std::string> LoadText(std::string_view name);
    // Whether `name` is an acceptable resource name.
    static bool IsValidName(std::string_view name);
    // The file behind text resource `name`, or none when absent or invalid.
    static std::optional<std::filesystem::path> FindText(std::string_view name);
    // The picture file of `name` given without extension (.svg first, then .png), or none.
    static std::optional<std::filesystem::path> FindPicture(std::string_view name);
    // Names (folder + "/" + file name without extension) of the pictures in `folder`, in name
    // order; empty when the folder is absent or invalid.
    static std::vector<std::string> LoadAll(std::string_view folder);

    // How `file` is named to a player or in the log: relative to Root() when it lies inside it
    // ("scenes/ShopScene.json"), else as given.
    static std::string DisplayName(const std::filesystem::path& file);
    // The display name of text resource `name` ("GameConsts" -> "GameConsts.json"), whether or not
    // it exists; a missing one is named with ".json".
    static std::string DisplayNameOfText(std::string_view name);
    // `text` parsed as JSON; throws ResourceException naming `asset`, whose reason starts with
    // "bad JSON" and gives the position the parser stopped at (line and column).
    static nlohmann::ordered_json ParseJson(const std::string& asset, std::string_view text);
};

}  // namespace engine
