/*
 * Checks how texts are looked up in a translation table, how a language is chosen, and how bad
 * settings or tables are reported. One fixture puts settings in memory with the table written
 * inline; the other reads both from files in a temporary folder. Settings must be in place before
 * Initialize, which reads the table, and a language is set after that. Settings, table and
 * language are static, so both fixtures clear them when a test ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "engine/Resources.h"
#include "frame/TavrinLocalizer.h"
#include "support/TempFolder.h"

namespace {

class Localizer : public ::testing::Test {
protected:
    // Despite its name, the first parameter is the table's JSON text, not a path. This only
    // installs the settings; the table is read when the test calls Initialize.
    void Use(std::string file, std::string supported = "en,tr", std::string primary = "en", bool localize = true) {
        TavrinSettings settings;
        settings.Localize = localize;
        settings.Dictionary = std::move(file);
        settings.SupportedLanguages = std::move(supported);
        settings.PrimaryLanguage = std::move(primary);
        TavrinSettings::SetInstance(settings);
    }
    // Clearing the instance makes the next use read the settings from the resources again.
    void TearDown() override {
        TavrinLocalizer::Reset();
        TavrinSettings::SetInstance(std::nullopt);
    }
};

}  // namespace

TEST_F(Localizer, TranslatesIntoTheCurrentLanguageAndMarksWhatIsMissing) {
    // Rows are found by their text in the primary language. A row without "tr" is marked with "!",
    // but an empty translation counts as one and gives an empty text.
    Use(R"([{"en": "PLAY", "tr": "OYNA"}, {"en": "Level {0}"}, {"en": "Empty", "tr": ""}])");
    TavrinLocalizer::Initialize();
    TavrinLocalizer::SetCurrentLanguage("tr");
    EXPECT_EQ(TavrinLocalizer::Localize("PLAY"), "OYNA");
    EXPECT_EQ(TavrinLocalizer::Localize("Level {0}"), "!Level {0}");
    EXPECT_EQ(TavrinLocalizer::Localize("Empty"), "");
    EXPECT_EQ(TavrinLocalizer::Localize("Unknown"), "!Unknown");
    TavrinLocalizer::SetCurrentLanguage("en");
    EXPECT_EQ(TavrinLocalizer::Localize("Level {0}"), "Level {0}");
}

TEST_F(Localizer, FirstEntryOfATextWinsAndEntriesWithoutTheKeyAreSkipped) {
    // The third row has no "en" to be found by, and a null translation is treated like a missing
    // one.
    Use(R"([{"en": "OK", "tr": "TAMAM"}, {"en": "OK", "tr": "OLUR"}, {"tr": "YALNIZ"}, {"en": "Back", "tr": null}])");
    TavrinLocalizer::Initialize();
    TavrinLocalizer::SetCurrentLanguage("tr");
    EXPECT_EQ(TavrinLocalizer::Localize("OK"), "TAMAM");
    EXPECT_EQ(TavrinLocalizer::Localize("YALNIZ"), "!YALNIZ");
    EXPECT_EQ(TavrinLocalizer::Localize("Back"), "!Back");
}

TEST_F(Localizer, SupportedLanguagesAreSplitTrimmedAndLowerCased) {
    TavrinSettings settings;
    // The piece after the last comma is empty and is dropped.
    settings.SupportedLanguages = "EN, tr ,";
    EXPECT_EQ(settings.GetSupportedLanguages(), (std::vector<std::string>{"en", "tr"}));
}

TEST_F(Localizer, SettingsThatCannotWorkStopTheStartWithTheirMessage) {
    // The only supported language is "tr", so the primary "en" is not in the list.
    Use(R"([])", "tr", "en");
    try {
        TavrinLocalizer::Initialize();
        FAIL();
    } catch (const base::Exception& e) {
        EXPECT_STREQ(e.what(), "Primary language must be one of supported languages");
    }
    TavrinSettings settings;
    // No dictionary at all, which is reported differently from one that cannot be parsed.
    settings.Dictionary.reset();
    TavrinSettings::SetInstance(settings);
    try {
        TavrinLocalizer::Initialize();
        FAIL();
    } catch (const base::Exception& e) {
        EXPECT_STREQ(e.what(), "Tavrin localization file is not found");
    }
    // In turn: not an array, an entry that is no object, no JSON, a key that is no string, and a
    // translation that is no string.
    for (const char* bad : {"{}", "[1]", "not json", R"([{"en": 5}])", R"([{"en": "A", "tr": 5}])"}) {
        SCOPED_TRACE(bad);
        Use(bad);
        EXPECT_THROW(TavrinLocalizer::Initialize(), base::FormatException);
    }
}

TEST_F(Localizer, UnsupportedLanguageIsRefusedAndCodesAreCaseSensitive) {
    Use(R"([{"en": "OK", "tr": "TAMAM"}])");
    TavrinLocalizer::Initialize();
    TavrinLocalizer::SetCurrentLanguage("tr");
    // Codes given here are not lower-cased, unlike those in the settings. Both refusals leave "tr"
    // current.
    EXPECT_THROW(TavrinLocalizer::SetCurrentLanguage("TR"), base::NotSupportedException);
    EXPECT_THROW(TavrinLocalizer::SetCurrentLanguage("de"), base::NotSupportedException);
    EXPECT_EQ(TavrinLocalizer::CurrentLanguage(), "tr");
}

TEST_F(Localizer, SwitchedOffEveryTextIsMarked) {
    Use(R"([{"en": "OK", "tr": "TAMAM"}])", "en,tr", "en", false);
    TavrinLocalizer::Initialize();
    TavrinLocalizer::SetCurrentLanguage("xx");  // ignored while switched off
    EXPECT_EQ(TavrinLocalizer::Localize("OK"), "!OK");
}

TEST_F(Localizer, TheGamesOwnSettingsAndTableLoad) {
    // No Use call before this, so the settings and the table come from the game's own resources.
    TavrinLocalizer::Initialize();
    EXPECT_EQ(TavrinSettings::Instance().GetSupportedLanguages(), (std::vector<std::string>{"en", "tr"}));
    TavrinLocalizer::SetCurrentLanguage("tr");
    EXPECT_EQ(TavrinLocalizer::Localize("Turkish"), "Türkçe");
}

namespace {

// The settings and the table read from a resource folder of the test's own.
class LocalizerFiles : public TempFolderTest {
protected:
    // The real root is saved in the initializer list, before the body points the resources at the
    // temporary folder.
    LocalizerFiles() : TempFolderTest("localizer"), _realRoot(engine::Resources::Root()) {
        engine::Resources::SetRoot(folder);
        TavrinSettings::SetInstance(std::nullopt);
    }
    ~LocalizerFiles() override {
        // The root is put back so that settings read by later tests come from the real resources
        // again.
        engine::Resources::SetRoot(_realRoot);
        TavrinSettings::SetInstance(std::nullopt);
        TavrinLocalizer::Reset();
    }
    void Write(const std::string& name, const std::string& text) {
        // The stream is a temporary and closes at the end of this statement, so the text is in the
        // file before anything reads it. Binary mode keeps line ends as written, whatever the
        // platform.
        std::ofstream(folder / name, std::ios::binary) << text;
        // Forgets settings already read, so that the next use takes them from the files.
        TavrinSettings::SetInstance(std::nullopt);
    }

private:
    std::filesystem::path _realRoot;
};

// The dictionary is named without its extension; the file read for it is Localization.json.
constexpr const char* GoodSettings = R"({"Localize": true, "Dictionary": "Localization", "PrimaryLanguage": "en", "SupportedLanguages": "en,tr"})";

}  // namespace

TEST_F(LocalizerFiles, UnreadableFilesAreNamedWithWhyAndTheParsersPosition) {
    // The parser's columns count from 1 and point just past a cut-off text: the truncated settings
    // have 15 characters, so the error is at column 16. Entries count from 1 as well, so "Back" is
    // entry 2.
    struct Case {
        const char* why;
        const char* settings;  // null: missing
        const char* table;     // null: missing
        const char* asset;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"no settings", nullptr, "[]", "TavrinSettings.json", "not found"},
        {"truncated settings", "{\"Localize\": tr", "[]", "TavrinSettings.json", "bad JSON: parse error at line 1, column 16"},
        {"settings of the wrong shape", "[true]", "[]", "TavrinSettings.json", "must be a JSON object"},
        {"a setting of the wrong kind", R"({"Localize": "yes"})", "[]", "TavrinSettings.json", "\"Localize\" must be true or false"},
        {"no table", GoodSettings, nullptr, "Localization.json", "not found"},
        {"truncated table", GoodSettings, "[\n  {\"en\": \"OK\", \"tr\": \"TAMAM\"},\n  {\"en\": \"Back\", \"tr\"",
         "Localization.json", "bad JSON: parse error at line 3, column 22"},
        {"table of the wrong shape", GoodSettings, R"({"en": "OK"})", "Localization.json", "must be a JSON array"},
        {"an entry of the wrong shape", GoodSettings, R"([{"en": "OK", "tr": "TAMAM"}, "Back"])", "Localization.json",
         "entry 2 is not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Clears what the case before left behind; removing a file that is not there is no error.
        // Each case then writes at least one file, and that also drops the settings read before.
        std::filesystem::remove(folder / "TavrinSettings.json");
        std::filesystem::remove(folder / "Localization.json");
        if (c.settings) Write("TavrinSettings.json", c.settings);
        if (c.table) Write("Localization.json", c.table);
        try {
            TavrinLocalizer::Initialize();
            ADD_FAILURE() << "no error";
        } catch (const engine::ResourceException& e) {
            EXPECT_EQ(e.Asset(), c.asset);
            // Searched for rather than compared whole, since the parser may add more to its
            // message.
            EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << e.Reason();
            EXPECT_EQ(e.Data().at("Asset"), c.asset);
        }
    }
}

TEST_F(LocalizerFiles, AFailedReadKeepsTheTableReadBefore) {
    Write("TavrinSettings.json", GoodSettings);
    Write("Localization.json", R"([{"en": "OK", "tr": "TAMAM"}])");
    TavrinLocalizer::Initialize();
    TavrinLocalizer::SetCurrentLanguage("tr");
    // Cut off in the middle of a string, so parsing fails. The earlier table and the chosen
    // language both have to survive for the last check to give "TAMAM".
    Write("Localization.json", R"([{"en": "OK", "tr": "TAM)");
    EXPECT_THROW(TavrinLocalizer::Initialize(), engine::ResourceException);
    EXPECT_EQ(TavrinLocalizer::Localize("OK"), "TAMAM");
}
