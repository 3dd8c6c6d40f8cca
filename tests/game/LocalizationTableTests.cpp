/*
 * Checks the localization table as data: the resource is parsed as a JSON array, each entry is
 * tested for its two texts, and the format pieces found in them are compared, before a fixed list
 * of keys is looked up among the English texts.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/Resources.h"

namespace {

// Returns whole matches with their repeats but without their order, so "{0} of {1}" equals a
// translation that puts {1} first, while using {0} twice against once differs.
std::multiset<std::string> Pieces(const std::string& text, const std::regex& pattern) {
    std::multiset<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.insert(it->str());
    return found;
}

}  // namespace

// Every text of the table must be usable in both languages: a Turkish form that drops a
// placeholder, a rich-text tag or a line break shows wrong on screen.
TEST(LocalizationTable, EveryEntryHasBothLanguagesWithTheSameFormatPieces) {
    auto text = engine::Resources::LoadText("Localization");
    ASSERT_TRUE(text);
    auto table = nlohmann::json::parse(*text);
    ASSERT_TRUE(table.is_array());
    const std::regex placeholder(R"(\{[0-9]+(:[^}]*)?\})");
    const std::regex tag(R"(</?(color|b|u|size)(=[^>]*)?>)");
    std::set<std::string> keys;
    for (const auto& entry : table) {
        ASSERT_TRUE(entry.is_object());
        // ASSERT ends the test here because the const operator[] used below must not be given a
        // missing key.
        ASSERT_TRUE(entry.contains("en") && entry["en"].is_string()) << entry.dump();
        ASSERT_TRUE(entry.contains("tr") && entry["tr"].is_string()) << entry.dump();
        const auto en = entry["en"].get<std::string>();
        const auto tr = entry["tr"].get<std::string>();
        SCOPED_TRACE(en);
        EXPECT_FALSE(tr.empty());
        // The English text serves as the key, so insert reports false when an earlier entry had
        // the same one.
        EXPECT_TRUE(keys.insert(en).second) << "duplicate key";
        EXPECT_EQ(Pieces(en, placeholder), Pieces(tr, placeholder));
        EXPECT_EQ(Pieces(en, tag), Pieces(tr, tag));
        EXPECT_EQ(std::count(en.begin(), en.end(), '\n'), std::count(tr.begin(), tr.end(), '\n'));
    }
    for (const char* required : {"English", "Dutch", "French", "German", "Italian", "Names", "Norwegian", "Spanish",
                                 "Turkish", "Practice", "Casual", "Paced", "Veteran", "Pro",
                                 "Check your internet connection"})
        EXPECT_TRUE(keys.count(required)) << required;
}
