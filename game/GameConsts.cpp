#include "game/GameConsts.h"

#include "base/Exceptions.h"
#include "engine/Resources.h"
#include "frame/TavrinLocalizer.h"
#include "net/JsonPath.h"

namespace {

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

struct Catalogues {
    nlohmann::ordered_json avatars;
    nlohmann::ordered_json backdrops;
};

const Catalogues& LoadCatalogues() {
    static const Catalogues catalogues = [] {
        auto text = engine::Resources::LoadText("GameConsts");
        if (!text) throw base::Exception("The GameConsts resource is missing");
        auto json = nlohmann::ordered_json::parse(*text, nullptr, false);
        if (json.is_discarded() || !json.is_object()) throw base::FormatException("GameConsts is not a JSON object");
        auto avatars = json.find("avatars");
        auto backdrops = json.find("backdrops");
        if (avatars == json.end() || !avatars->is_array())
            throw base::FormatException("GameConsts has no \"avatars\" array");
        if (backdrops == json.end() || !backdrops->is_array())
            throw base::FormatException("GameConsts has no \"backdrops\" array");
        return Catalogues{*avatars, *backdrops};
    }();
    return catalogues;
}

// Decodes one UTF-8 sequence at `i`; throws on malformed input.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int extra;
    char32_t cp;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07;
    } else {
        throw base::FormatException("Word list is not valid UTF-8 at byte " + std::to_string(i));
    }
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80)
            throw base::FormatException("Word list is not valid UTF-8 at byte " + std::to_string(i));
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t Smallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < Smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        throw base::FormatException("Word list is not valid UTF-8 at byte " + std::to_string(i));
    i += extra + 1;
    return cp;
}

bool IsWhiteSpace(char32_t c) {
    return c == U' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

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

const nlohmann::ordered_json& GameConsts::Avatars() { return LoadCatalogues().avatars; }

const nlohmann::ordered_json& GameConsts::Backdrops() { return LoadCatalogues().backdrops; }

std::string GameConsts::GetAvatarSprite(const nlohmann::ordered_json& avatar) {
    if (!avatar.is_object()) return "Avatar/";
    const auto model = avatar.find("modelName");
    return "Avatar/" + (model != avatar.end() && model->is_string() ? model->get<std::string>() : std::string());
}

std::optional<std::string> GameConsts::GetAvatarSprite(std::string_view modelName) {
    for (const auto& avatar : Avatars()) {
        const auto model = avatar.find("modelName");
        if (model != avatar.end() && model->is_string() && model->get<std::string>() == modelName)
            return GetAvatarSprite(avatar);
    }
    return std::nullopt;
}

std::string GameConsts::GetBackdropSprite(int index) {
    if (index < 0 || index >= BackdropCount())
        throw base::ArgumentException("No backdrop " + std::to_string(index));
    return "Backdrops/" + Backdrops()[static_cast<std::size_t>(index)].get<std::string>();
}

nlohmann::ordered_json GameConsts::GetDictionaries() {
    auto table = nlohmann::ordered_json::array();
    for (const auto& row : DictionaryRows) {
        const auto name = TavrinLocalizer::Localize(row.name);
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
    const auto* row = net::SelectToken(table, "$[?(@.id==" + std::to_string(id) + ")]");
    if (!row) return std::nullopt;
    return *row;
}

std::string GameConsts::GetDictionaryTextAsset(int id) {
    auto row = GetDictionary(id);
    if (!row) throw base::ArgumentException("There is no dictionary with id " + std::to_string(id));
    const auto resource = (*row)["resource"].get<std::string>();
    auto text = engine::Resources::LoadText("Dictionary/" + resource);
    if (!text) throw base::Exception("The word list Dictionary/" + resource + " is missing");
    return *text;
}

WordPool GameConsts::LoadWordList(std::string_view text) {
    WordPool pool;
    std::u32string line;
    bool blank = true;
    auto finishLine = [&] {
        if (!blank) pool[static_cast<int>(line.size())].Add(line);
        line.clear();
        blank = true;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') {
            finishLine();
            ++i;
        } else if (text[i] == '\r') {
            finishLine();
            ++i;
            if (i < text.size() && text[i] == '\n') ++i;
        } else {
            char32_t c = DecodeUtf8(text, i);
            if (!IsWhiteSpace(c)) blank = false;
            line.push_back(c);
        }
    }
    finishLine();
    return pool;
}
