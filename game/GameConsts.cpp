/*
 * Serves the game's fixed data: win points, the dictionaries with their word lists, and the
 * avatars, backdrops and plate palettes of a JSON resource. That resource is read on first use or
 * by LoadCatalogues, checked as a whole, and cached in one static that the accessors return
 * references into. The dictionary table is compiled in and rebuilt as JSON on each request, so its
 * shown names follow the localizer at that moment.
 */
#include "game/GameConsts.h"

#include "base/Exceptions.h"
#include "engine/RichText.h"
#include "engine/Resources.h"
#include "frame/TavrinLocalizer.h"
#include "protocol/JsonPath.h"
#include "puzzle/WordList.h"

namespace {

// `name` has two uses: it is the key translated for display and, untranslated, the name of the
// word-list resource. Changing it therefore changes which list is loaded, and also the daily
// seeds, which hash it.
struct DictionaryRow {
    int id;
    const char* name;
    const char* languageCode;
    int languageId;
};

// In the order the dictionaries are listed on screen.
constexpr DictionaryRow DictionaryRows[] = {
    {1, "English", "en", 10}, {2, "Dutch", "nl", 9},      {3, "French", "fr", 14},
    {4, "German", "de", 15},  {6, "Italian", "it", 21},   {5, "Names", "*", -1},
    {7, "Norwegian", "no", 26}, {8, "Spanish", "es", 34}, {9, "Turkish", "tr", 37},
};

// The checked content of the resource. Both palettes stay empty when it gives no "platePalettes".
struct Catalogues {
    nlohmann::ordered_json avatars;
    nlohmann::ordered_json backdrops;
    std::vector<PlateColor> standardPlates;
    std::vector<PlateColor> colorBlindPlates;
};

// An empty optional means not loaded yet. Keeping the static inside a function creates it at first
// use, whatever the order in which other statics are set up.
std::optional<Catalogues>& CachedCatalogues() {
    static std::optional<Catalogues> catalogues;
    return catalogues;
}

// Reads and checks the catalogue resource; every entry is checked here, so that no screen meets a
// malformed one later.
Catalogues ReadCatalogues() {
    const std::string asset = engine::Resources::DisplayNameOfText("GameConsts");
    auto text = engine::Resources::LoadText("GameConsts");
    if (!text) throw engine::ResourceException(asset, "not found", "The GameConsts resource is missing");
    auto json = engine::Resources::ParseJson(asset, *text);
    // Builds the exception without throwing it, so each check below names the resource and adds
    // just its own reason.
    const auto bad = [&asset](const std::string& reason) { return engine::ResourceException(asset, reason); };
    if (!json.is_object()) throw bad("must be a JSON object");
    auto avatars = json.find("avatars");
    auto backdrops = json.find("backdrops");
    if (avatars == json.end() || !avatars->is_array()) throw bad("has no \"avatars\" array");
    if (backdrops == json.end() || !backdrops->is_array()) throw bad("has no \"backdrops\" array");
    for (std::size_t i = 0; i < avatars->size(); ++i) {
        const auto& avatar = (*avatars)[i];
        // Messages count entries from 1, so the first avatar is "avatar 1" though its index is 0.
        const std::string entry = "avatar " + std::to_string(i + 1);
        if (!avatar.is_object()) throw bad(entry + " is not an object");
        for (const char* key : {"name", "modelName"})
            if (!avatar.contains(key) || !avatar[key].is_string()) throw bad(entry + " needs a text \"" + key + "\"");
        // A cost written as 10.0 or "10" is refused; only a JSON integer passes.
        if (!avatar.contains("cost") || !avatar["cost"].is_number_integer())
            throw bad(entry + " needs a whole number \"cost\"");
    }
    for (std::size_t i = 0; i < backdrops->size(); ++i)
        if (!(*backdrops)[i].is_string()) throw bad("backdrop " + std::to_string(i + 1) + " is not a picture name");
    // The two arrays are copied, so they outlive the parsed document, which ends with this
    // function.
    Catalogues catalogues{*avatars, *backdrops, {}, {}};
    // The plate palettes are optional; when given, each needs at least two well-formed colours.
    if (auto palettes = json.find("platePalettes"); palettes != json.end()) {
        if (!palettes->is_object()) throw bad("\"platePalettes\" is not an object");
        // Once "platePalettes" is present both lists are required; giving one alone is refused.
        // Each key is paired with the vector that its colours go into.
        for (auto [key, target] : {std::pair{"standard", &catalogues.standardPlates},
                                   std::pair{"colorBlind", &catalogues.colorBlindPlates}}) {
            const auto list = palettes->find(key);
            // The order of these tests matters: the end iterator must be ruled out before it is
            // dereferenced.
            if (list == palettes->end() || !list->is_array() || list->size() < 2)
                throw bad(std::string("plate palette \"") + key + "\" needs a list of at least two colours");
            for (std::size_t i = 0; i < list->size(); ++i) {
                const auto& entry = (*list)[i];
                const std::string where = std::string("plate colour ") + std::to_string(i + 1) + " of \"" + key + "\"";
                if (!entry.is_object() || !entry.contains("sprite") || !entry["sprite"].is_string() ||
                    entry["sprite"].get<std::string>().empty())
                    throw bad(where + " needs a picture name \"sprite\"");
                // The colour is parsed here only to prove that it is readable; the text itself is
                // what gets stored.
                if (!entry.contains("letterColor") || !entry["letterColor"].is_string() ||
                    !engine::ParseHexColor(entry["letterColor"].get<std::string>()))
                    throw bad(where + " needs a \"letterColor\" such as \"#1B1D2B\"");
                target->push_back({entry["sprite"].get<std::string>(), entry["letterColor"].get<std::string>()});
            }
        }
    }
    return catalogues;
}

const Catalogues& LoadedCatalogues() {
    auto& cached = CachedCatalogues();
    // A failed read throws before the assignment, so the cache stays empty and the next call tries
    // again.
    if (!cached) cached = ReadCatalogues();
    return *cached;
}

}  // namespace

// Solo games pay by style and matches by the kind of rival. Mixed pairs, such as Match with Solo
// or Casual with Friends, give nullopt, which Game::GetGoldAmount turns into an exception.
std::optional<int> GameConsts::WinPoint(GameStyle style, GameRival rival) {
    if (rival == GameRival::Solo) {
        switch (style) {
            case GameStyle::Practice: return PracticeGameWinPoint;
            case GameStyle::Casual: return CasualGameWinPoint;
            case GameStyle::Paced: return PacedGameWinPoint;
            case GameStyle::Veteran: return VeteranGameWinPoint;
            case GameStyle::Pro: return ProGameWinPoint;
            default: return std::nullopt;
        }
    }
    if (style != GameStyle::Match) return std::nullopt;
    switch (rival) {
        case GameRival::WordBot: return PracticeMatchWinPoint;
        case GameRival::Friends: return FriendlyMatchWinPoint;
        case GameRival::Anyone: return OpenMatchWinPoint;
        default: return std::nullopt;
    }
}

// Reads even when a catalogue is cached. If the read throws, the earlier catalogue stays in place;
// if it succeeds the content is replaced, so references to single entries taken before must not be
// used afterwards.
void GameConsts::LoadCatalogues() { CachedCatalogues() = ReadCatalogues(); }

const nlohmann::ordered_json& GameConsts::Avatars() { return LoadedCatalogues().avatars; }

const nlohmann::ordered_json& GameConsts::Backdrops() { return LoadedCatalogues().backdrops; }

// An entry that is no object or has no text "modelName" gives the bare folder "Avatar/" rather
// than an exception.
std::string GameConsts::GetAvatarSprite(const nlohmann::ordered_json& avatar) {
    if (!avatar.is_object()) return "Avatar/";
    const auto model = avatar.find("modelName");
    return "Avatar/" + (model != avatar.end() && model->is_string() ? model->get<std::string>() : std::string());
}

// Searches in catalogue order and takes the first match; an unknown model gives nullopt, so the
// caller can tell it from a real picture.
std::optional<std::string> GameConsts::GetAvatarSprite(std::string_view modelName) {
    for (const auto& avatar : Avatars()) {
        const auto model = avatar.find("modelName");
        if (model != avatar.end() && model->is_string() && model->get<std::string>() == modelName)
            return GetAvatarSprite(avatar);
    }
    return std::nullopt;
}

// The result refers into the cache and may be empty, since palettes are optional; check its size
// before picking a colour by index.
const std::vector<PlateColor>& GameConsts::PlatePalette(bool colorBlind) {
    const auto& catalogues = LoadedCatalogues();
    return colorBlind ? catalogues.colorBlindPlates : catalogues.standardPlates;
}

std::string GameConsts::GetBackdropSprite(int index) {
    // This check must stay ahead of the cast below, which would turn -1 into a huge index.
    if (index < 0 || index >= BackdropCount())
        throw base::ArgumentException("No backdrop " + std::to_string(index));
    return "Backdrops/" + Backdrops()[static_cast<std::size_t>(index)].get<std::string>();
}

nlohmann::ordered_json GameConsts::GetDictionaries() {
    auto table = nlohmann::ordered_json::array();
    for (const auto& row : DictionaryRows) {
        const auto name = TavrinLocalizer::Localize(row.name);
        // "language" and "name" are translated while "resource" is not: the word-list lookup and
        // the daily seed need a name that is the same in every language.
        table.push_back({{"id", row.id},
                         {"language", name},
                         {"name", name},
                         {"resource", row.name},
                         {"languageCode", row.languageCode},
                         {"languageId", row.languageId}});
    }
    return table;
}

std::optional<nlohmann::ordered_json> GameConsts::GetDictionary(int id) {
    const auto table = GetDictionaries();
    // The pointer leads into the local `table`, so the row is returned as a copy. Id 3 gives the
    // path $[?(@.id==3)]. The search goes by id because ids do not follow the row order: Names is
    // 5 but stands after Italian, 6.
    const auto* row = protocol::SelectToken(table, "$[?(@.id==" + std::to_string(id) + ")]");
    if (!row) return std::nullopt;
    return *row;
}

// Goes from id to resource name to text: 3 gives "French" and loads Dictionary/French. The two
// failures differ in type: an unknown id is an ArgumentException, a missing list a
// ResourceException.
std::string GameConsts::GetDictionaryTextAsset(int id) {
    auto row = GetDictionary(id);
    if (!row) throw base::ArgumentException("There is no dictionary with id " + std::to_string(id));
    const auto resource = (*row)["resource"].get<std::string>();
    auto text = engine::Resources::LoadText("Dictionary/" + resource);
    if (!text)
        throw engine::ResourceException("Dictionary/" + resource + ".txt", "not found",
                                        "The word list Dictionary/" + resource + " is missing");
    return *text;
}

// The leading :: selects the free function; without it the name would find this method, which
// would call itself without end.
WordPool GameConsts::LoadWordList(std::string_view text) { return ::LoadWordList(text); }
