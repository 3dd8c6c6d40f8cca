#pragma once
// Translation of user-visible texts, keyed by the English text itself.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The frame's settings asset: whether texts are localised, the table, the languages.
struct TavrinSettings {
    // Localisation switched on.
    bool Localize = true;
    // The text of the localisation file; none when the asset names no file or it is missing.
    std::optional<std::string> Dictionary;
    // How the localisation file is named in errors ("Localization.json"); empty for a table given in code.
    std::string DictionaryName;
    // Code of the language the source texts are written in.
    std::string PrimaryLanguage = "en";
    // Comma-separated language codes.
    std::string SupportedLanguages = "en";

    // The settings asset "TavrinSettings", loaded once; throws engine::ResourceException naming the
    // file ("Tavrin settings not found" when absent; the parser's position for bad JSON).
    static const TavrinSettings& Instance();
    // Replaces the cached asset (tests); none makes the next Instance() load it again.
    static void SetInstance(std::optional<TavrinSettings> settings);
    // The supported codes: split at commas, empty parts dropped, trimmed and lower-cased, in order.
    std::vector<std::string> GetSupportedLanguages() const;
};

// Static translator of primary-language texts into the current language.
class TavrinLocalizer {
public:
    TavrinLocalizer() = delete;

    // Builds the table from the settings' localisation file; throws when the settings are inconsistent,
    // and engine::ResourceException naming the file when it is missing or unreadable (with the
    // parser's position for bad JSON). A failed build leaves the earlier table, or none.
    static void Initialize();
    // Selects the language texts are translated into; throws NotSupportedException "Unsupported language".
    static void SetCurrentLanguage(const std::string& language);
    // The current language; empty until one is set.
    static const std::string& CurrentLanguage();
    // The text in the current language, or "!" followed by `text` when there is no translation.
    static std::string Localize(std::string_view text);
    // Drops the table and the current language, as before the first Initialize.
    static void Reset();
};
