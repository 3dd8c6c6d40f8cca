#pragma once
// Resources loaded by name from the program's resource folder ("Dictionary/English" ->
// <root>/Dictionary/English.txt).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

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
};

}  // namespace engine
