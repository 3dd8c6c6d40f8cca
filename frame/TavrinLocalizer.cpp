/*
 * Loads the localisation settings, builds a table from primary-language text to its translations,
 * and looks texts up in it. Settings are cached on first use, while the table and the current
 * language live in a separate state shared by the static methods. Initialize must run before
 * Localize can find a text, and SetCurrentLanguage picks which translation it returns. The two may
 * come in either order, since neither touches what the other stores.
 */
#include "frame/TavrinLocalizer.h"

#include <algorithm>
#include <cctype>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/Exceptions.h"
#include "engine/Resources.h"

namespace {

std::optional<TavrinSettings>& CachedSettings() {
    static std::optional<TavrinSettings> settings;
    return settings;
}

struct LocalizerState {
    std::string currentLanguage;
    // Primary text -> language code -> text.
    std::optional<std::unordered_map<std::string, std::unordered_map<std::string, std::string>>> texts;
};

LocalizerState& State() {
    static LocalizerState state;
    return state;
}

TavrinSettings LoadSettings() {
    const std::string asset = engine::Resources::DisplayNameOfText("TavrinSettings");
    auto text = engine::Resources::LoadText("TavrinSettings");
    if (!text) throw engine::ResourceException(asset, "not found", "Tavrin settings not found");
    const auto json = engine::Resources::ParseJson(asset, *text);
    if (!json.is_object())
        throw engine::ResourceException(asset, "must be a JSON object", "Tavrin settings are not a JSON object");
    TavrinSettings settings;
    const auto read = [&](const char* key, auto& target, const char* kind) {
        auto it = json.find(key);
        // A missing key keeps the default from TavrinSettings, while a present key of another
        // type, null included, throws.
        if (it == json.end()) return;
        using T = std::decay_t<decltype(target)>;
        const bool fits = std::is_same_v<T, bool> ? it->is_boolean() : it->is_string();
        if (!fits) throw engine::ResourceException(asset, std::string("\"") + key + "\" must be " + kind);
        target = it->template get<T>();
    };
    read("Localize", settings.Localize, "true or false");
    read("PrimaryLanguage", settings.PrimaryLanguage, "a text");
    read("SupportedLanguages", settings.SupportedLanguages, "a text");
    std::string file;
    read("Dictionary", file, "a text");
    if (!file.empty()) {
        settings.DictionaryName = engine::Resources::DisplayNameOfText(file);
        // A file that can't be found is not an error here: Dictionary stays without a value, and
        // Initialize throws only if Localize is on.
        settings.Dictionary = engine::Resources::LoadText(file);
    }
    return settings;
}

// The comparison is exact against lower-cased codes, so "de" can match but "DE" can't.
bool IsSupported(const std::string& language) {
    auto languages = TavrinSettings::Instance().GetSupportedLanguages();
    return std::find(languages.begin(), languages.end(), language) != languages.end();
}

}  // namespace

const TavrinSettings& TavrinSettings::Instance() {
    auto& cached = CachedSettings();
    // If loading throws, the cache stays empty and the next call tries again.
    if (!cached) cached = LoadSettings();
    return *cached;
}

// References from Instance() point into this cache, so none may be held across a call that clears
// it. A table already built stays as it was until Initialize runs again.
void TavrinSettings::SetInstance(std::optional<TavrinSettings> settings) { CachedSettings() = std::move(settings); }

// "EN, fr,,de" gives "en", "fr", "de". Emptiness is tested before trimming, so a part made only of
// spaces comes out as an empty code.
std::vector<std::string> TavrinSettings::GetSupportedLanguages() const {
    std::vector<std::string> languages;
    std::size_t start = 0;
    while (start <= SupportedLanguages.size()) {
        auto end = SupportedLanguages.find(',', start);
        if (end == std::string::npos) end = SupportedLanguages.size();
        std::string part = SupportedLanguages.substr(start, end - start);
        // Steps past the comma, or past the end of the text after the last part, which ends the
        // loop.
        start = end + 1;
        if (part.empty()) continue;
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF.
        for (auto& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto first = part.find_first_not_of(" \t\r\n");
        auto last = part.find_last_not_of(" \t\r\n");
        languages.push_back(first == std::string::npos ? std::string() : part.substr(first, last - first + 1));
    }
    return languages;
}

void TavrinLocalizer::Initialize() {
    const auto& settings = TavrinSettings::Instance();
    if (!settings.Localize) return;
    const std::string asset = settings.DictionaryName.empty() ? "localization file" : settings.DictionaryName;
    if (!settings.Dictionary) throw engine::ResourceException(asset, "not found", "Tavrin localization file is not found");
    const auto languages = settings.GetSupportedLanguages();
    const auto& primary = settings.PrimaryLanguage;
    // The primary code is compared as written with the lower-cased list, so "EN" in the settings
    // fails even when "en" is supported.
    if (std::find(languages.begin(), languages.end(), primary) == languages.end())
        throw base::Exception("Primary language must be one of supported languages");

    const auto file = engine::Resources::ParseJson(asset, *settings.Dictionary);
    const auto bad = [&asset](const std::string& reason) {
        return engine::ResourceException(asset, reason, "Tavrin localization file " + asset + ": " + reason);
    };
    if (!file.is_array()) throw bad("must be a JSON array of entries");
    // Filled locally and moved into the state only at the end, so a bad entry throws without
    // disturbing the earlier table. With primary "en", an entry {"en": "Yes", "de": "Ja"} becomes
    // "Yes" -> {"en": "Yes", "de": "Ja"}.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> texts;
    for (std::size_t i = 0; i < file.size(); ++i) {
        const auto& element = file[i];
        // Entries are counted from 1 in error messages.
        const std::string entry = "entry " + std::to_string(i + 1);
        if (!element.is_object()) throw bad(entry + " is not an object");
        auto key = element.find(primary);
        // Without a primary text there is no key to look the entry up by, so it is skipped.
        if (key == element.end()) continue;
        if (!key->is_string()) throw bad(entry + " has a non-text \"" + primary + "\"");
        const auto keyText = key->get<std::string>();
        if (texts.count(keyText)) continue;  // the first entry of a text wins
        auto& translations = texts[keyText];
        for (const auto& language : languages) {
            auto value = element.find(language);
            // A missing or null translation is left out, and Localize then marks that text with
            // "!" in this language.
            if (value == element.end() || value->is_null()) continue;
            if (!value->is_string()) throw bad(entry + " has a non-text \"" + language + "\"");
            translations[language] = value->get<std::string>();
        }
        translations[primary] = keyText;
    }
    State().texts = std::move(texts);
}

void TavrinLocalizer::SetCurrentLanguage(const std::string& language) {
    if (!TavrinSettings::Instance().Localize) return;
    if (!IsSupported(language)) throw base::NotSupportedException("Unsupported language");
    State().currentLanguage = language;
}

const std::string& TavrinLocalizer::CurrentLanguage() { return State().currentLanguage; }

// With "de" selected, "Yes" gives "Ja", and an unknown "No" gives "!No". Before a language is
// selected the lookup uses an empty code, so even primary texts normally come back marked.
std::string TavrinLocalizer::Localize(std::string_view text) {
    const auto& state = State();
    if (state.texts) {
        auto entry = state.texts->find(std::string(text));
        if (entry != state.texts->end()) {
            auto translated = entry->second.find(state.currentLanguage);
            if (translated != entry->second.end()) return translated->second;
        }
    }
    return "!" + std::string(text);
}

// The cached settings are kept; SetInstance clears those.
void TavrinLocalizer::Reset() { State() = LocalizerState(); }
