#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "frame/TavrinLocalizer.h"

namespace {

class Localizer : public ::testing::Test {
protected:
    void Use(std::string file, std::string supported = "en,tr", std::string primary = "en", bool localize = true) {
        TavrinSettings settings;
        settings.Localize = localize;
        settings.Dictionary = std::move(file);
        settings.SupportedLanguages = std::move(supported);
        settings.PrimaryLanguage = std::move(primary);
        TavrinSettings::SetInstance(settings);
    }
    void TearDown() override {
        TavrinLocalizer::Reset();
        TavrinSettings::SetInstance(std::nullopt);
    }
};

}  // namespace

TEST_F(Localizer, TranslatesIntoTheCurrentLanguageAndMarksWhatIsMissing) {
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
    Use(R"([{"en": "OK", "tr": "TAMAM"}, {"en": "OK", "tr": "OLUR"}, {"tr": "YALNIZ"}, {"en": "Back", "tr": null}])");
    TavrinLocalizer::Initialize();
    TavrinLocalizer::SetCurrentLanguage("tr");
    EXPECT_EQ(TavrinLocalizer::Localize("OK"), "TAMAM");
    EXPECT_EQ(TavrinLocalizer::Localize("YALNIZ"), "!YALNIZ");
    EXPECT_EQ(TavrinLocalizer::Localize("Back"), "!Back");
}

TEST_F(Localizer, SupportedLanguagesAreSplitTrimmedAndLowerCased) {
    TavrinSettings settings;
    settings.SupportedLanguages = "EN, tr ,";
    EXPECT_EQ(settings.GetSupportedLanguages(), (std::vector<std::string>{"en", "tr"}));
}

TEST_F(Localizer, SettingsThatCannotWorkStopTheStartWithTheirMessage) {
    Use(R"([])", "tr", "en");
    try {
        TavrinLocalizer::Initialize();
        FAIL();
    } catch (const base::Exception& e) {
        EXPECT_STREQ(e.what(), "Primary language must be one of supported languages");
    }
    TavrinSettings settings;
    settings.Dictionary.reset();
    TavrinSettings::SetInstance(settings);
    try {
        TavrinLocalizer::Initialize();
        FAIL();
    } catch (const base::Exception& e) {
        EXPECT_STREQ(e.what(), "Tavrin localization file is not found");
    }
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
    TavrinLocalizer::Initialize();
    EXPECT_EQ(TavrinSettings::Instance().GetSupportedLanguages(), (std::vector<std::string>{"en", "tr"}));
    TavrinLocalizer::SetCurrentLanguage("tr");
    EXPECT_EQ(TavrinLocalizer::Localize("Turkish"), "Türkçe");
}
