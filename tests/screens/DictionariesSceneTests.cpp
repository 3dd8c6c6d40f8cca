// The dictionary list headless: one row per dictionary in the table's order, names in the current
// language, the chosen one ticked, and a tap that chooses and goes back.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "engine/Image.h"
#include "engine/Text.h"
#include "game/GameConsts.h"
#include "screens/DictionariesScene.h"
#include "support/ScreenFixture.h"

namespace {

class Dictionaries : public ScreenFixture {
protected:
    // Both preferences are written before the scene opens, so it starts with them. The stored text
    // carries a type prefix: S: for a string, as in S:en, and I: for a whole number, as in I:9.
    void OpenList(const std::string& language = "en", int dictionary = 1) {
        preferences.SetString("Language", "S:" + language);
        preferences.SetString("Dictionary", "I:" + std::to_string(dictionary));
        Open("DictionariesScene");
        RunSeconds(0.1);  // the table fills its rows on its first frames
    }
    DictionariesScene& Screen() { return Scene<DictionariesScene>(); }
    // A missing label gives "(none)" and not an empty string, so a comparison with "" passes only
    // when the label exists and is empty.
    static std::string RowText(engine::DisplayObject& row, const char* name) {
        auto* text = row.GetComponentInChildren<engine::Text>(name, true);
        return text ? text->String : "(none)";
    }
};

TEST_F(Dictionaries, ShowsEveryDictionaryInOrderAndTicksTheChosenOne) {
    // Dictionary 9 differs from OpenList's default of 1, so a tick that ignored the preference
    // would show up here.
    OpenList("en", 9);
    const auto table = GameConsts::GetDictionaries();
    const auto rows = Screen().Table->Rows();
    // The loop indexes the table by row number, so the test has to stop here if the counts differ.
    ASSERT_EQ(rows.size(), table.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(table[i]["resource"].get<std::string>());
        EXPECT_EQ(RowText(*rows[i], "Text - Language"), table[i]["language"].get<std::string>());
        EXPECT_EQ(RowText(*rows[i], "Text - Info"), table[i]["name"].get<std::string>());
        std::string code = table[i]["languageCode"].get<std::string>();
        // std::toupper is undefined for negative values, so a char goes through unsigned char
        // first.
        for (auto& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(RowText(*rows[i], "Text - Code"), code);
        const bool chosen = table[i]["id"] == 9;
        // The lookup has to reach inactive objects too: on the rows that are not chosen the tick
        // exists but is switched off.
        EXPECT_EQ(rows[i]->FindInChildren("Check", true)->ActiveSelf(), chosen);
        const auto badge = rows[i]->FindInChildren("Code", true)->GetComponent<engine::Image>()->GetColor();
        // The green channel alone stands for the badge's colour: LettrixGreen on the chosen row,
        // LettrixBlue on the others.
        EXPECT_FLOAT_EQ(badge.G, chosen ? GameConsts::LettrixGreen.G : GameConsts::LettrixBlue.G);
    }
    EXPECT_EQ(TextOf("Text - Info"), "DICTIONARIES") << "the title is the first active \"Text - Info\"";
    EXPECT_EQ(TextOf("Row - Turkish/Text - Language"), "Turkish");
}

TEST_F(Dictionaries, NamesFollowTheInterfaceLanguage) {
    OpenList("tr");
    EXPECT_EQ(TextOf("Text - Info"), "SÖZLÜKLER");
    EXPECT_EQ(TextOf("Row - English/Text - Language"), "İngilizce");
    EXPECT_EQ(TextOf("Row - Names/Text - Language"), "İsimler");
}

TEST_F(Dictionaries, FillingARowWithMissingValuesLeavesEmptyTexts) {
    OpenList();
    auto& row = *Screen().Table->Rows().front();
    // The entry holds nothing but an id. The row already shows the first dictionary, so the empty
    // texts below also prove that a refill clears old values. 77 is not the chosen id 1, so the
    // tick goes off.
    Screen().PopulateTableItem(row, nlohmann::ordered_json{{"id", 77}});
    EXPECT_EQ(RowText(row, "Text - Language"), "");
    EXPECT_EQ(RowText(row, "Text - Info"), "");
    EXPECT_EQ(RowText(row, "Text - Code"), "");
    EXPECT_FALSE(row.FindInChildren("Check", true)->ActiveSelf());
}

TEST_F(Dictionaries, RowsAreFoundFromAnythingInThem) {
    OpenList();
    auto& screen = Screen();
    auto* row = screen.Table->Rows().at(2);
    EXPECT_EQ(screen.RowOf(row), row);
    EXPECT_EQ(screen.RowOf(row->FindInChildren("Text - Language", true)), row);
    EXPECT_EQ(screen.RowOf(screen.Table->Template()), nullptr) << "the hidden template is no row";
    EXPECT_EQ(screen.RowOf(driver.Find("TopBar")), nullptr);
    EXPECT_EQ(screen.RowOf(nullptr), nullptr);
}

TEST_F(Dictionaries, TappingARowChoosesItAndGoesBack) {
    preferences.SetString("Language", "S:en");
    Open("SettingsScene");
    // The list is reached through the settings screen so that there is a screen to go back to.
    Tap("@OnDictonaryClicked");
    ASSERT_TRUE(WaitForScene("DictionariesScene"));
    RunSeconds(0.1);
    Tap("Row - French/Text - Language");  // a tap on the row's label counts as a tap on the row
    ASSERT_TRUE(WaitForScene("SettingsScene"));
    // The row is tapped by its name, but what gets stored is the dictionary's id, 3 for French.
    EXPECT_EQ(application->GetUserOptionValue<int>("Dictionary"), 3);
    EXPECT_EQ(TextOf("SettingsScene.DictionaryText"), "French");
    // The template row answers nothing: choosing needs a shown row.
    Tap("@OnDictonaryClicked");
    ASSERT_TRUE(WaitForScene("DictionariesScene"));
    RunSeconds(0.1);
    // The handler is called directly because the template is hidden. The 0.2 s after it gives a
    // wrongly started scene change time to show.
    Screen().OnTableItemClicked(*Screen().Table->Template());
    RunSeconds(0.2);
    EXPECT_EQ(Manager().ActiveSceneName(), "DictionariesScene");
    EXPECT_TRUE(application->unhandled.empty());
}

class DictionaryWindows : public Dictionaries, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(DictionaryWindows, EveryRowIsWholeInTheListAtRest) {
    // The output size is set before the list opens, so the rows are laid out for that window from
    // the start.
    stage.SetOutputSize(GetParam().first, GetParam().second);
    OpenList();
    const auto rows = Screen().Table->Rows();
    ASSERT_EQ(rows.size(), GameConsts::GetDictionaries().size());
    const engine::Rect list = driver.Require("List").Rect().WorldRect();
    for (engine::DisplayObject* row : rows) {
        const engine::Rect rect = row->Rect().WorldRect();
        // World y grows upwards, so Y is the lower edge and Max().y the upper one. Half a unit of
        // slack absorbs rounding.
        EXPECT_GE(rect.Y, list.Y - 0.5f) << row->Name() << " is below the list's edge";
        EXPECT_LE(rect.Max().y, list.Max().y + 0.5f) << row->Name();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DictionaryWindows,
                         ::testing::Values(std::pair{1920, 1080}, std::pair{1080, 1920}, std::pair{540, 960}),
                         [](const auto& info) { return std::to_string(info.param.first) + "x" + std::to_string(info.param.second); });

}  // namespace
