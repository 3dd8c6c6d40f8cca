/*
 * Keeps the local profile as one JSON document in memory, backed by a file in the data folder or
 * by no file at all. Construction parses the built-in default first, then loads the file: its text
 * is parsed, checked for shape and version, and completed from the default, which also stands in
 * when the file cannot be used. Update and Replace change only the memory, and Save writes the
 * whole document. When the file's content was rejected or repaired, the original is kept aside; if
 * that fails, `_originalAtRisk` makes Save keep a copy before it writes.
 */
#include "game/ProfileStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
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
#include "platform/KeptCopies.h"
#include "platform/PreferencesStore.h"

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Counts nesting levels with the root as 1, so {"a":[1]} has depth 3. An explicit stack replaces
// recursion, so a deeply nested document cannot exhaust the call stack while it is being measured.
std::size_t Depth(const Json& document) {
    std::size_t deepest = 0;
    std::vector<std::pair<const Json*, std::size_t>> pending{{&document, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        // One level past the limit settles the question, so the walk stops; for such a document
        // the result is MaximumDepth + 1, not its full depth.
        if (depth > ProfileStore::MaximumDepth) break;
        if (node->is_structured())
            for (const Json& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

// The parser stores 5, -5 and 2.5 as three different number types, so numbers are matched as a
// group; every other kind must match exactly.
bool SameKind(const Json& a, const Json& b) { return (a.is_number() && b.is_number()) || a.type() == b.type(); }

// The number `text` wholly spells (an integer, else a finite decimal), or none.
std::optional<Json> NumberIn(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (text.empty()) return std::nullopt;
    std::int64_t integer = 0;
    // Each attempt must consume the whole text: "12" ends here, while "1.5" stops at the point and
    // falls through to the decimal attempt. Leading spaces or a plus sign fail all three.
    if (auto [end, problem] = std::from_chars(first, last, integer); problem == std::errc() && end == last) return Json(integer);
    std::uint64_t large = 0;
    // Reached by integers too large for the signed type, such as 18446744073709551615, which would
    // lose digits as a double.
    if (auto [end, problem] = std::from_chars(first, last, large); problem == std::errc() && end == last) return Json(large);
    double decimal = 0;
    // from_chars also accepts "inf" and "nan", which JSON cannot represent, hence the finite
    // check.
    if (auto [end, problem] = std::from_chars(first, last, decimal); problem == std::errc() && end == last &&
                                                                      std::isfinite(decimal))
        return Json(decimal);
    return std::nullopt;
}

// What Complete changed, as paths.
struct Repairs {
    std::vector<std::string> Added;      // members the document lacked
    std::vector<std::string> Replaced;   // members of another kind, now the default's value
    std::vector<std::string> Converted;  // numbers written as text, now numbers

    bool Any() const { return !Added.empty() || !Replaced.empty() || !Converted.empty(); }
    std::vector<std::string> All() const {
        std::vector<std::string> all = Added;
        all.insert(all.end(), Replaced.begin(), Replaced.end());
        all.insert(all.end(), Converted.begin(), Converted.end());
        return all;
    }
};

// Gives `document` every member of `defaults` that it lacks or holds as another kind of value,
// through nested objects; a null default accepts any value, and text wholly a number stands for
// that number where the default is one.
void Complete(Json& document, const Json& defaults, const std::string& at, Repairs& repairs) {
    // Walks the defaults, not the document, so members the default does not know stay untouched.
    // `document` must be an object, which ShapeProblem establishes for the callers. Arrays are
    // compared by kind only; their elements are not examined.
    for (auto member = defaults.cbegin(); member != defaults.cend(); ++member) {
        const std::string path = at + "." + member.key();
        auto found = document.find(member.key());
        if (found == document.end()) {
            // Inserting may invalidate `found`, which is not used again in this pass.
            document[member.key()] = *member;
            repairs.Added.push_back(path);
        } else if (member->is_null()) {
            // A null default says nothing about the expected kind, so whatever is stored stays; a
            // missing member was already added as null above.
            continue;
        } else if (!SameKind(*found, *member)) {
            std::optional<Json> number;
            if (member->is_number() && found->is_string()) number = NumberIn(found->get<std::string>());
            if (number) {
                *found = std::move(*number);
                repairs.Converted.push_back(path);
            } else {
                *found = *member;
                repairs.Replaced.push_back(path);
            }
        } else if (member->is_object()) {
            // Both sides are objects here, and the recursion goes no deeper than the defaults do.
            Complete(*found, *member, path, repairs);
        }
    }
}

// Parses `text` as the parser does (of a member repeated in one object the last stays) and adds
// the paths of repeated members to `repeated`.
Json ParseNotingRepeats(const std::string& text, std::vector<std::string>& repeated) {
    // One entry per object or array still open while parsing; `Keys` holds the names already seen
    // in that object and stays empty for an array.
    struct Level {
        bool Object;
        std::set<std::string> Keys;
        std::string Key;  // the member being read
    };
    std::vector<Level> levels;
    // Builds the path from the member being read in each enclosing level. In
    // {"friends":[{"id":1,"id":2}]} the second "id" gives "$.friends[*].id"; array positions are
    // not tracked.
    auto pathTo = [&levels](const std::string& key) {
        std::string path = "$";
        for (std::size_t i = 0; i + 1 < levels.size(); ++i) path += levels[i].Object ? "." + levels[i].Key : "[*]";
        return path + "." + key;
    };
    const Json::parser_callback_t note = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start: levels.push_back({true, {}, {}}); break;
            case Json::parse_event_t::array_start: levels.push_back({false, {}, {}}); break;
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                if (!levels.empty()) levels.pop_back();
                break;
            case Json::parse_event_t::key:
                if (!levels.empty() && parsed.is_string()) {
                    Level& level = levels.back();
                    level.Key = parsed.get<std::string>();
                    // insert reports false for a name already in the set, so a member written
                    // three times is listed twice.
                    if (!level.Keys.insert(level.Key).second) repeated.push_back(pathTo(level.Key));
                }
                break;
            case Json::parse_event_t::value: break;
        }
        // Returning true keeps every value; the callback only observes and never filters the
        // result.
        return true;
    };
    return Json::parse(text, note);
}

// Why `document` cannot be a profile; empty when it can.
std::string ShapeProblem(const Json& document) {
    // Checked first because Complete and the version lookup work on an object's members.
    if (!document.is_object()) return "it is not a JSON object";
    if (Depth(document) > ProfileStore::MaximumDepth)
        return "it nests deeper than " + std::to_string(ProfileStore::MaximumDepth) + " levels";
    return {};
}

// The stored form: compact JSON after a UTF-8 byte-order mark. Text that is not valid UTF-8 is
// written with replacement characters rather than failing every later save.
std::string Serialise(const Json& document) {
    // The parser skips the byte-order mark when the file is read back. The dump recurses through
    // nested values, so the depth limit also bounds the stack a save needs.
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
    // Load reads "version" from the default without checking for it, so its presence is ensured
    // here; a failure leaves the store unconstructed.
    if (!profile.is_object() || !profile.contains("version"))
        throw base::FormatException("The default profile resource must be an object with a \"version\"");
    return profile;
}

}  // namespace

ProfileStore::ProfileStore(std::optional<std::filesystem::path> dataFolder) : _defaultProfile(ParseDefaultProfile()) {
    if (dataFolder) _filename = *dataFolder / FileName;
    // Load depends on both the default profile and the file name, so it runs after they are set.
    _document = Load();
}

Json ProfileStore::Load() {
    if (!_filename) return _defaultProfile;
    const fs::path& path = *_filename;
    std::error_code error;
    const auto status = fs::status(path, error);
    // Tested before `error`, because status may also set the error code for a file that merely
    // does not exist.
    if (status.type() == fs::file_type::not_found) {
        try {
            platform::WriteFileAtomically(path, Serialise(_defaultProfile));
        } catch (const std::exception& e) {
            // Failing to create the file is not fatal: the default is used from memory and a later
            // Save tries to write again.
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
        // The enclosing block closes the stream before KeepOriginal may move or copy the file; an
        // open file can block a move on some platforms.
        std::ifstream in(path, std::ios::binary);
        if (in.is_open()) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad()) {
            // What it holds is unknown: it is kept until a copy of it can be made.
            _originalAtRisk = true;
            spdlog::error("The profile {} cannot be read; starting from the default profile", path.string());
            return _defaultProfile;
        }
    }

    Json document;
    std::vector<std::string> repeated;
    std::string problem;
    try {
        document = ParseNotingRepeats(text, repeated);
        problem = ShapeProblem(document);
    } catch (const Json::exception& e) {
        problem = e.what();
    }
    if (!problem.empty()) {
        // Kept for inspection rather than silently overwritten by the next save.
        KeepOriginal(true, "is unreadable (" + problem + "); starting from the default profile");
        return _defaultProfile;
    }

    std::vector<std::string> changes;
    const Json& defaultVersion = _defaultProfile["version"];
    auto version = document.find("version");
    if (version != document.end() && version->is_string() && defaultVersion.is_number()) {
        const auto number = NumberIn(version->get<std::string>());
        if (number && protocol::DeepEquals(*number, defaultVersion)) {
            // Recorded before the assignment below, so that the message shows the version as the
            // file had it.
            changes.push_back("its version " + version->dump() + " was written as text");
            *version = defaultVersion;
        }
    }
    // Decided before Complete runs, which would otherwise fill in a missing version from the
    // default and make the document look current. Another version is not converted: the whole
    // default is used and a copy of the file is kept.
    if (version == document.end() || !protocol::DeepEquals(*version, defaultVersion)) {
        KeepOriginal(false, "has format version " +
                                (version == document.end() ? std::string("(none)") : version->dump()) + " instead of " +
                                defaultVersion.dump() + "; starting from the default profile");
        return _defaultProfile;
    }

    if (!repeated.empty())
        changes.push_back(fmt::format("it repeats {} (the last of each is read)", fmt::join(repeated, ", ")));
    Repairs repairs;
    Complete(document, _defaultProfile, "$", repairs);
    if (!repairs.Added.empty()) changes.push_back(fmt::format("it lacked {}", fmt::join(repairs.Added, ", ")));
    if (!repairs.Replaced.empty())
        changes.push_back(fmt::format("it held {} as another kind of value, now the default's",
                                      fmt::join(repairs.Replaced, ", ")));
    if (!repairs.Converted.empty())
        changes.push_back(fmt::format("it held {} as text, read as the number", fmt::join(repairs.Converted, ", ")));
    // All repairs share one copy of the original. The repaired document is not written here; it
    // reaches the file with the next Save.
    if (!changes.empty()) KeepOriginal(false, fmt::format("was repaired: {}", fmt::join(changes, "; ")));
    return document;
}

// Needs `_filename` to be set. A move leaves no profile file until the next write, while a copy
// leaves it in place. A failure is not passed on to Load but recorded for Save.
void ProfileStore::KeepOriginal(bool move, const std::string& why) {
    const std::string file = _filename->string();
    try {
        const fs::path aside = platform::KeepAside(*_filename, move ? platform::AsideMode::Move : platform::AsideMode::Copy);
        // Nothing of an unreadable file could be used: that is an error; a repair is a warning.
        spdlog::log(move ? spdlog::level::err : spdlog::level::warn, "The profile {} {}; the original is kept as {}", file,
                    why, aside.string());
    } catch (const std::exception& e) {
        _originalAtRisk = true;
        spdlog::error("The profile {} {}; the original could not be kept aside ({}), so it is not replaced until "
                      "a copy of it is kept",
                      file, why, e.what());
    }
}

bool ProfileStore::Update(std::string_view path, Json value) { return protocol::ReplaceToken(_document, path, std::move(value)); }

// Checks and completes its own copy before assigning it, so a rejected document leaves the current
// one unchanged. The file is not touched until Save.
void ProfileStore::Replace(Json document) {
    if (const std::string problem = ShapeProblem(document); !problem.empty())
        throw base::FormatException("A profile cannot replace the current one: " + problem);
    Repairs repairs;
    Complete(document, _defaultProfile, "$", repairs);
    if (repairs.Any())
        spdlog::info("A new profile lacked or mistyped {} member(s), taken from the default profile: {}",
                     repairs.All().size(), fmt::join(repairs.All(), ", "));
    _document = std::move(document);
}

base::Task<> ProfileStore::Save() {
    // The write is synchronous on the main thread, so saves never overlap and each one writes the
    // whole document as it stands; the temporary file is renamed only once completely written.
    if (!_filename) co_return;
    if (_originalAtRisk) {
        std::error_code error;
        if (fs::exists(*_filename, error)) {
            try {
                // Copied, not moved, so that the profile file is still there if the write below
                // fails.
                const fs::path aside = platform::KeepAside(*_filename, platform::AsideMode::Copy);
                spdlog::warn("The profile {} is kept as {} before it is replaced", _filename->string(), aside.string());
            } catch (const std::exception& e) {
                // Thrown before the flag is cleared, so each later save tries the copy again and
                // the file is not replaced until one succeeds.
                throw base::Exception("The profile is not saved, so as not to replace " + _filename->string() +
                                      " before a copy of it is kept: " + e.what());
            }
        }
        // Cleared before the write: should that fail, the copy already exists and the next save
        // does not make another.
        _originalAtRisk = false;
    }
    platform::WriteFileAtomically(*_filename, Serialise(_document));
}
