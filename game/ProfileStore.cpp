#include "game/ProfileStore.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "engine/Resources.h"
#include "protocol/JsonPath.h"
#include "platform/PreferencesStore.h"

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

std::size_t Depth(const Json& document) {
    std::size_t deepest = 0;
    std::vector<std::pair<const Json*, std::size_t>> pending{{&document, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (depth > ProfileStore::MaximumDepth) break;
        if (node->is_structured())
            for (const Json& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

bool SameKind(const Json& a, const Json& b) { return (a.is_number() && b.is_number()) || a.type() == b.type(); }

// Gives `document` every member of `defaults` that it lacks or holds as another kind of value,
// through nested objects; a null default accepts any value. Answers the paths it filled in.
void Complete(Json& document, const Json& defaults, const std::string& at, std::vector<std::string>& filled) {
    for (auto member = defaults.cbegin(); member != defaults.cend(); ++member) {
        const std::string path = at + "." + member.key();
        auto found = document.find(member.key());
        if (found == document.end()) {
            document[member.key()] = *member;
            filled.push_back(path);
        } else if (member->is_null()) {
            continue;
        } else if (!SameKind(*found, *member)) {
            *found = *member;
            filled.push_back(path);
        } else if (member->is_object()) {
            Complete(*found, *member, path, filled);
        }
    }
}

// Why `document` cannot be a profile; empty when it can.
std::string ShapeProblem(const Json& document) {
    if (!document.is_object()) return "it is not a JSON object";
    if (Depth(document) > ProfileStore::MaximumDepth)
        return "it nests deeper than " + std::to_string(ProfileStore::MaximumDepth) + " levels";
    return {};
}

// The stored form: compact JSON after a UTF-8 byte-order mark. Text that is not valid UTF-8 is
// written with replacement characters rather than failing every later save.
std::string Serialise(const Json& document) {
    return "\xEF\xBB\xBF" + document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json ParseDefaultProfile() {
    auto text = engine::Resources::LoadText("DefaultProfile");
    if (!text) throw base::Exception("The default profile resource \"DefaultProfile\" is missing");
    Json profile;
    try {
        profile = Json::parse(*text);
    } catch (const Json::exception& e) {
        throw base::FormatException(std::string("The default profile resource is not valid JSON: ") + e.what());
    }
    if (!profile.is_object() || !profile.contains("version"))
        throw base::FormatException("The default profile resource must be an object with a \"version\"");
    return profile;
}

}  // namespace

ProfileStore::ProfileStore(std::optional<std::filesystem::path> dataFolder) : _defaultProfile(ParseDefaultProfile()) {
    if (dataFolder) _filename = *dataFolder / FileName;
    _document = Load();
}

Json ProfileStore::Load() const {
    if (!_filename) return _defaultProfile;
    const fs::path& path = *_filename;
    std::error_code error;
    const auto status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        try {
            platform::WriteFileAtomically(path, Serialise(_defaultProfile));
        } catch (const std::exception& e) {
            spdlog::error("Could not create the profile {}: {}", path.string(), e.what());
        }
        return _defaultProfile;
    }
    if (error || status.type() != fs::file_type::regular) {
        spdlog::error("The profile {} cannot be read ({}); starting from the default profile", path.string(),
                      error ? error.message() : "not a regular file");
        return _defaultProfile;
    }
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        if (in.is_open()) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad()) {
            spdlog::error("The profile {} cannot be read; starting from the default profile", path.string());
            return _defaultProfile;
        }
    }

    Json document;
    std::string problem;
    try {
        document = Json::parse(text);
        problem = ShapeProblem(document);
    } catch (const Json::exception& e) {
        problem = e.what();
    }
    if (!problem.empty()) {
        // Kept for inspection rather than silently overwritten by the next save.
        auto aside = path;
        aside += ".bad";
        fs::rename(path, aside, error);
        spdlog::error("The profile {} is unreadable ({}); {} and starting from the default profile", path.string(),
                      problem, error ? "it could not be moved aside: " + error.message() : "kept as " + aside.string());
        return _defaultProfile;
    }

    auto version = document.find("version");
    if (version == document.end() || !protocol::DeepEquals(*version, _defaultProfile["version"])) {
        spdlog::info("The profile {} has format version {} instead of {}; starting from the default profile",
                     path.string(), version == document.end() ? std::string("(none)") : version->dump(),
                     _defaultProfile["version"].dump());
        return _defaultProfile;
    }

    std::vector<std::string> filled;
    Complete(document, _defaultProfile, "$", filled);
    if (!filled.empty())
        spdlog::warn("The profile {} lacked or mistyped {} member(s), taken from the default profile: {}",
                     path.string(), filled.size(), fmt::join(filled, ", "));
    return document;
}

bool ProfileStore::Update(std::string_view path, Json value) { return protocol::ReplaceToken(_document, path, std::move(value)); }

void ProfileStore::Replace(Json document) {
    if (const std::string problem = ShapeProblem(document); !problem.empty())
        throw base::FormatException("A profile cannot replace the current one: " + problem);
    std::vector<std::string> filled;
    Complete(document, _defaultProfile, "$", filled);
    if (!filled.empty())
        spdlog::info("A new profile lacked or mistyped {} member(s), taken from the default profile: {}", filled.size(),
                     fmt::join(filled, ", "));
    _document = std::move(document);
}

base::Task<> ProfileStore::Save() {
    // The write is synchronous on the main thread, so saves never overlap and each one writes the
    // whole document as it stands; the temporary file is renamed only once completely written.
    if (_filename) platform::WriteFileAtomically(*_filename, Serialise(_document));
    co_return;
}
