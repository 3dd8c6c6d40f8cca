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
    // Code of the language the source texts are written in.
    std::string PrimaryLanguage = "en";
    // Comma-separated language codes.
    std::string SupportedLanguages = "en";

    // The settings asset "TavrinSettings", loaded once; throws "Tavrin settings not found" when absent.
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

    // Builds the table from the settings' localisation file; throws when the settings are inconsistent.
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
