/*
 * Checks the fixed data the game plays with: the table of dictionaries and their word lists, the
 * avatars and backdrops, win points and enum names. The interface language, the resource root and
 * the loaded catalogue are shared by the whole process, so tests that change them use a fixture
 * that resets or restores them afterwards. A dictionary id leads to a text asset, which becomes a
 * pool of words grouped by length. The catalogue tests write a small JSON file to a folder, point
 * the root at it and load again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/Exceptions.h"
#include "frame/TavrinLocalizer.h"
#include "engine/Resources.h"
#include "game/GameConsts.h"
#include "support/TempFolder.h"

namespace {

// A length the pool lacks gives an empty list, so the caller's count check fails with the length
// named instead of the lookup ending the test.
std::vector<std::u32string> WordsOf(const WordPool& pool, int length) {
    auto it = pool.find(length);
    return it == pool.end() ? std::vector<std::u32string>{} : it->second.Words();
}

class Dictionaries : public ::testing::Test {
protected:
    void SetUp() override {
        TavrinLocalizer::Initialize();
        TavrinLocalizer::SetCurrentLanguage("en");
    }
    // Drops the language a test chose, such as tr, before the next test.
    void TearDown() override { TavrinLocalizer::Reset(); }
};

}  // namespace

TEST_F(Dictionaries, TheTableHasNineRowsInScreenOrderWithSixProperties) {
    auto table = GameConsts::GetDictionaries();
    ASSERT_EQ(table.size(), 9u);
    std::vector<int> ids;
    for (const auto& row : table) ids.push_back(row["id"]);
    // Screen order is not id order: 6 stands before 5, so an id cannot serve as a row index.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 6, 5, 7, 8, 9}));
    // Comparing the dumped text pins property order and number types as well as the values.
    EXPECT_EQ(table[0].dump(),
              R"({"id":1,"language":"English","name":"English","resource":"English","languageCode":"en","languageId":10})");
    EXPECT_EQ(table[5]["languageCode"], "*");
    EXPECT_EQ(table[5]["languageId"], -1);
}

TEST_F(Dictionaries, NamesFollowTheInterfaceLanguageButResourcesDoNot) {
    TavrinLocalizer::SetCurrentLanguage("tr");
    auto row = GameConsts::GetDictionary(9);
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["name"], "Türkçe");
    EXPECT_EQ((*row)["language"], "Türkçe");
    EXPECT_EQ((*row)["resource"], "Turkish");
}

TEST_F(Dictionaries, LookupByIdFindsRowsOutOfOrderAndNothingElse) {
    auto names = GameConsts::GetDictionary(5);
    ASSERT_TRUE(names);
    EXPECT_EQ((*names)["resource"], "Names");
    // An id with no row gives an empty result from GetDictionary but an exception from
    // GetDictionaryTextAsset.
    EXPECT_FALSE(GameConsts::GetDictionary(10));
    EXPECT_FALSE(GameConsts::GetDictionary(0));
    EXPECT_THROW(GameConsts::GetDictionaryTextAsset(10), base::ArgumentException);
}

TEST_F(Dictionaries, EveryListLoadsWithWordsOfEveryPlayableLength) {
    for (const auto& row : GameConsts::GetDictionaries()) {
        SCOPED_TRACE(row["resource"].get<std::string>());
        const auto pool = GameConsts::LoadWordList(GameConsts::GetDictionaryTextAsset(row["id"]));
        for (int length = 4; length <= 8; ++length) {
            auto words = WordsOf(pool, length);
            ASSERT_GE(words.size(), 500u) << "length " << length;
            // Words are UTF-32, so a letter such as Ç counts as one toward the length.
            for (const auto& word : words) ASSERT_EQ(word.size(), static_cast<std::size_t>(length));
        }
        // The other direction: the pool may hold no length outside 4 to 8.
        for (const auto& [length, words] : pool) EXPECT_TRUE(length >= 4 && length <= 8) << length;
    }
}

TEST_F(Dictionaries, TurkishListIsUpperCasedByTurkishRules) {
    const auto pool = GameConsts::LoadWordList(GameConsts::GetDictionaryTextAsset(9));
    bool dottedCapital = false;
    for (const auto& [length, words] : pool)
        for (const auto& word : words.Words())
            for (char32_t c : word) {
                // Turkish upper-casing turns i into İ and ı into I, so neither small letter may
                // remain; Q, W and X are not in the Turkish alphabet.
                ASSERT_TRUE(c != U'i' && c != U'ı' && c != U'Q' && c != U'W' && c != U'X');
                dottedCapital |= c == U'İ';
            }
    EXPECT_TRUE(dottedCapital);
}

TEST(Catalogues, AvatarsAndBackdropsAreComplete) {
    const auto& avatars = GameConsts::Avatars();
    ASSERT_GE(avatars.size(), 12u);
    bool free = false;
    for (const auto& avatar : avatars) {
        EXPECT_EQ(avatar["name"], avatar["modelName"]);
        EXPECT_TRUE(avatar["cost"].is_number_integer());
        free |= avatar["cost"] == 0;
    }
    EXPECT_TRUE(free);
    EXPECT_GE(GameConsts::Backdrops().size(), 6u);
}

TEST(Catalogues, EveryAvatarHasItsPicture) {
    for (const auto& avatar : GameConsts::Avatars()) {
        const std::string model = avatar["modelName"];
        EXPECT_EQ(GameConsts::GetAvatarSprite(avatar), "Avatar/" + model);
        EXPECT_EQ(GameConsts::GetAvatarSprite(std::string_view(model)), "Avatar/" + model);
        EXPECT_TRUE(engine::Resources::FindPicture("Avatar/" + model)) << model << " has no picture";
    }
    // A name is looked up and may give nothing, while a record is taken at its word: one without a
    // model name still gives the bare folder.
    EXPECT_EQ(GameConsts::GetAvatarSprite(std::string_view("Unicorn")), std::nullopt);
    EXPECT_EQ(GameConsts::GetAvatarSprite(std::string_view("")), std::nullopt);
    EXPECT_EQ(GameConsts::GetAvatarSprite(nlohmann::ordered_json{{"name", "X"}}), "Avatar/") << "no model name";
}

namespace {

// The catalogue read from a resource folder of the test's own.
class CatalogueFiles : public TempFolderTest {
protected:
    CatalogueFiles() : TempFolderTest("catalogue"), _realRoot(engine::Resources::Root()) {}
    // The game's own catalogue again, for the tests that follow.
    ~CatalogueFiles() override {
        // The root goes back first, since LoadCatalogues reads from whatever root is set.
        engine::Resources::SetRoot(_realRoot);
        GameConsts::LoadCatalogues();
    }
    void Use(const char* text) {
        // Removing first lets a null text stand for a missing file, even after a case that wrote
        // one.
        std::filesystem::remove(folder / "GameConsts.json");
        // The stream is a temporary, closed and flushed at the end of this statement, before a
        // load reads the file. Binary mode keeps line ends as written.
        if (text) std::ofstream(folder / "GameConsts.json", std::ios::binary) << text;
        engine::Resources::SetRoot(folder);
    }

private:
    std::filesystem::path _realRoot;
};

}  // namespace

TEST_F(CatalogueFiles, AnUnreadableCatalogueIsNamedWithWhyAndTheParsersPositionAndTheEarlierOneStays) {
    GameConsts::LoadCatalogues();
    const auto avatars = GameConsts::Avatars().size();
    struct Case {
        const char* text;  // null: missing
        const char* reason;
    };
    // The cut-off text ends in the fourth line after eight characters, hence column 9. Avatars and
    // backdrops are numbered from 1 in the messages, so the 7 that follows Owl is avatar 2.
    for (const Case& c : {
             Case{nullptr, "not found"},
             Case{"{\n  \"avatars\": [\n    {\"name\": \"Owl\", \"modelName\": \"Owl\", \"cost\": 0},\n    {\"na",
                  "bad JSON: parse error at line 4, column 9"},
             Case{"[]", "must be a JSON object"},
             Case{R"({"avatars": [], "backdrops": {}})", "has no \"backdrops\" array"},
             Case{R"({"avatars": [{"name": "Owl", "cost": 0}], "backdrops": []})", "avatar 1 needs a text \"modelName\""},
             Case{R"({"avatars": [{"name": "Owl", "modelName": "Owl", "cost": 0}, 7], "backdrops": []})", "avatar 2 is not an object"},
             Case{R"({"avatars": [], "backdrops": ["Dawn", 3]})", "backdrop 2 is not a picture name"},
         }) {
        SCOPED_TRACE(c.reason);
        Use(c.text);
        try {
            GameConsts::LoadCatalogues();
            ADD_FAILURE() << "no error";
        } catch (const engine::ResourceException& e) {
            EXPECT_EQ(e.Asset(), "GameConsts.json");
            EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << e.Reason();
        }
        EXPECT_EQ(GameConsts::Avatars().size(), avatars) << "the catalogue read before stays";
    }
    // After the failures a good file must still replace the kept catalogue.
    Use(R"({"avatars": [{"name": "Owl", "modelName": "Owl", "cost": 0}], "backdrops": ["Dawn"]})");
    GameConsts::LoadCatalogues();
    EXPECT_EQ(GameConsts::Avatars().size(), 1u);
    EXPECT_EQ(GameConsts::GetBackdropSprite(0), "Backdrops/Dawn");
}

TEST_F(CatalogueFiles, AMissingWordListIsNamed) {
    // The folder holds no word lists, so the lookup of id 9 finds its row but not the text.
    Use(nullptr);
    try {
        (void)GameConsts::GetDictionaryTextAsset(9);
        ADD_FAILURE() << "no error";
    } catch (const engine::ResourceException& e) {
        EXPECT_EQ(e.Asset(), "Dictionary/Turkish.txt");
        EXPECT_EQ(e.Reason(), "not found");
        EXPECT_STREQ(e.what(), "The word list Dictionary/Turkish is missing");
    }
}

TEST(Constants, WinPointsBelongToGamesOnly) {
    EXPECT_EQ(GameConsts::WinPoint(GameStyle::Paced, GameRival::Solo), 50);
    EXPECT_EQ(GameConsts::WinPoint(GameStyle::Pro, GameRival::Solo), 80);
    EXPECT_EQ(GameConsts::WinPoint(GameStyle::Match, GameRival::WordBot), 10);
    EXPECT_EQ(GameConsts::WinPoint(GameStyle::Match, GameRival::Anyone), 20);
    // Pairs that are no game have no points: the result is empty, not 0.
    EXPECT_FALSE(GameConsts::WinPoint(GameStyle::Match, GameRival::Solo));
    EXPECT_FALSE(GameConsts::WinPoint(GameStyle::Casual, GameRival::Friends));
}

TEST(Enumerations, NamesAndValuesConvertBothWays) {
    EXPECT_EQ(base::EnumToString(GameStyle::Veteran), "Veteran");
    EXPECT_EQ(base::EnumFromString<GameStyle>("Match"), GameStyle::Match);
    EXPECT_EQ(base::EnumFromString<GameStyle>("match"), std::nullopt);
    EXPECT_EQ(base::EnumFromInt<GameRival>(3), GameRival::Anyone);
    EXPECT_EQ(base::EnumFromInt<SoundLevel>(4), std::nullopt);
    // A number with no enumerator gives an empty name instead of an exception.
    EXPECT_EQ(base::EnumToString(static_cast<SoundLevel>(9)), "");
}
