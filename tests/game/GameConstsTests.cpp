#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "frame/TavrinLocalizer.h"
#include "engine/Resources.h"
#include "game/GameConsts.h"
#include "puzzle/PlayerLevel.h"

namespace {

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
    void TearDown() override { TavrinLocalizer::Reset(); }
};

}  // namespace

TEST_F(Dictionaries, TheTableHasNineRowsInScreenOrderWithSixProperties) {
    auto table = GameConsts::GetDictionaries();
    ASSERT_EQ(table.size(), 9u);
    std::vector<int> ids;
    for (const auto& row : table) ids.push_back(row["id"]);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 6, 5, 7, 8, 9}));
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
            for (const auto& word : words) ASSERT_EQ(word.size(), static_cast<std::size_t>(length));
        }
        for (const auto& [length, words] : pool) EXPECT_TRUE(length >= 4 && length <= 8) << length;
    }
}

TEST_F(Dictionaries, TurkishListIsUpperCasedByTurkishRules) {
    const auto pool = GameConsts::LoadWordList(GameConsts::GetDictionaryTextAsset(9));
    bool dottedCapital = false;
    for (const auto& [length, words] : pool)
        for (const auto& word : words.Words())
            for (char32_t c : word) {
                ASSERT_TRUE(c != U'i' && c != U'ı' && c != U'Q' && c != U'W' && c != U'X');
                dottedCapital |= c == U'İ';
            }
    EXPECT_TRUE(dottedCapital);
}

TEST(WordList, LinesAreGroupedByLengthInFirstSeenOrder) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case same[] = {
        {"line feeds", "ABCD\nXYZ\nEFGH\nABCD\n"},
        {"carriage returns", "ABCD\rXYZ\rEFGH\rABCD"},
        {"both, blank lines between", "\r\nABCD\r\n\r\n  \t\nXYZ\r\n\nEFGH\r\nABCD"},
        {"no final line end", "ABCD\nXYZ\nEFGH"},
    };
    for (const auto& c : same) {
        SCOPED_TRACE(c.name);
        auto pool = GameConsts::LoadWordList(c.text);
        EXPECT_EQ(WordsOf(pool, 4), (std::vector<std::u32string>{U"ABCD", U"EFGH"}));
        EXPECT_EQ(WordsOf(pool, 3), (std::vector<std::u32string>{U"XYZ"}));
        EXPECT_EQ(pool.size(), 2u);
    }
}

TEST(WordList, WordsAreTakenExactlyAsWritten) {
    auto pool = GameConsts::LoadWordList("Kedi\nKEDİ\nkedi\n ABC\nÇİĞDEM\n");
    EXPECT_EQ(WordsOf(pool, 4), (std::vector<std::u32string>{U"Kedi", U"KEDİ", U"kedi", U" ABC"}));
    EXPECT_EQ(WordsOf(pool, 6), (std::vector<std::u32string>{U"ÇİĞDEM"})) << "length counts characters, not bytes";
}

TEST(WordList, InvalidTextIsAClearErrorNotACrash) {
    for (std::string bad : {std::string("AB\xC3"), std::string("\xFF\xFE"), std::string("A\xE2\x82"),
                            std::string("\xC0\x80"), std::string("\xED\xA0\x80")}) {
        EXPECT_THROW(GameConsts::LoadWordList(bad), base::FormatException);
    }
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
    EXPECT_EQ(GameConsts::GetAvatarSprite(std::string_view("Unicorn")), std::nullopt);
    EXPECT_EQ(GameConsts::GetAvatarSprite(std::string_view("")), std::nullopt);
    EXPECT_EQ(GameConsts::GetAvatarSprite(nlohmann::ordered_json{{"name", "X"}}), "Avatar/") << "no model name";
}

TEST(Constants, WinPointsBelongToGamesOnly) {
    EXPECT_EQ(GameConsts::WinPoint(GameStyle::Paced, GameRival::Solo), 50);
    EXPECT_EQ(GameConsts::WinPoint(GameStyle::Pro, GameRival::Solo), 80);
    EXPECT_EQ(GameConsts::WinPoint(GameStyle::Match, GameRival::WordBot), 10);
    EXPECT_EQ(GameConsts::WinPoint(GameStyle::Match, GameRival::Anyone), 20);
    EXPECT_FALSE(GameConsts::WinPoint(GameStyle::Match, GameRival::Solo));
    EXPECT_FALSE(GameConsts::WinPoint(GameStyle::Casual, GameRival::Friends));
}

TEST(Enumerations, NamesAndValuesConvertBothWays) {
    EXPECT_EQ(base::EnumToString(GameStyle::Veteran), "Veteran");
    EXPECT_EQ(base::EnumFromString<GameStyle>("Match"), GameStyle::Match);
    EXPECT_EQ(base::EnumFromString<GameStyle>("match"), std::nullopt);
    EXPECT_EQ(base::EnumFromInt<GameRival>(3), GameRival::Anyone);
    EXPECT_EQ(base::EnumFromInt<SoundLevel>(4), std::nullopt);
    EXPECT_EQ(base::EnumToString(static_cast<SoundLevel>(9)), "");
}

TEST(PlayerLevel, StepsFollowTheLadder) {
    struct Case {
        int level, words, hide, speed;
    };
    for (const auto& c : {Case{0, 4, 0, 0}, Case{5, 4, 0, 5}, Case{6, 4, 1, 0}, Case{65, 4, 10, 5},
                          Case{66, 5, 0, 0}, Case{3101, 50, 10, 5}, Case{3102, 51, 0, 0}}) {
        SCOPED_TRACE(c.level);
        PlayerLevel level(c.level);
        EXPECT_EQ(level.WordCount(), c.words);
        EXPECT_EQ(level.HideLevel(), c.hide);
        EXPECT_EQ(level.SpeedLevel(), c.speed);
    }
    EXPECT_EQ(PlayerLevel::MaximumLevel, 3102);
}

TEST(PlayerLevel, IncreaseAndDecreaseStayWithinTheirBounds) {
    struct Case {
        int from;
        bool up;
        int to;
        bool changed;
    };
    for (const auto& c : {Case{3102, true, 3102, false}, Case{3101, true, 3102, true}, Case{5, true, 6, true},
                          Case{12, false, 12, false}, Case{13, false, 12, true}, Case{0, false, 0, false},
                          Case{17, false, 16, true}}) {
        SCOPED_TRACE(c.from);
        PlayerLevel level(c.from);
        EXPECT_EQ(c.up ? level.Increase() : level.Decrease(), c.changed);
        EXPECT_EQ(level.Value(), c.to);
    }
}

TEST(PlayerLevel, LevelsOutsideTheLadderAreRefused) {
    EXPECT_THROW(PlayerLevel(3103), base::ArgumentException);
    EXPECT_THROW(PlayerLevel(-1), base::ArgumentException);
    EXPECT_NO_THROW(PlayerLevel(0));
}
