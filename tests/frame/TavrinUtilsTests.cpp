#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "frame/TavrinUtils.h"

namespace {

// Answers 0, 1, 2, ... wrapped to the requested range.
TavrinUtils::RandomSource Counting() {
    return [next = std::size_t{0}](std::size_t count) mutable { return next++ % count; };
}

TEST(TavrinUtilsRandomString, DrawsFromTheChosenSetsInOrder) {
    struct Case {
        bool Lower, Upper, Number, Symbol;
        std::string Alphabet;
    };
    const std::vector<Case> cases{
        {true, false, false, false, "abcdefghijklmnopqrstuvwxyz"},
        {false, true, false, false, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {false, false, true, false, "0123456789"},
        {false, false, false, true, "!'^#+$%&/{([)]=}*?\\-_.:,;~\""},
        {true, false, true, false, "abcdefghijklmnopqrstuvwxyz0123456789"},
        {true, true, true, false, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Alphabet);
        const int length = static_cast<int>(c.Alphabet.size());
        EXPECT_EQ(TavrinUtils::RandomString(length, c.Lower, c.Upper, c.Number, c.Symbol, Counting()), c.Alphabet);
    }
    EXPECT_EQ(std::string("!'^#+$%&/{([)]=}*?\\-_.:,;~\"").size(), 27u);
}

TEST(TavrinUtilsRandomString, TheDefaultSourceStaysInTheAlphabet) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto text = TavrinUtils::RandomString(8, true, false, true, false);
        ASSERT_EQ(text.size(), 8u);
        for (char c : text) ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << text;
        seen.insert(text);
    }
    EXPECT_GT(seen.size(), 190u);
    EXPECT_EQ(TavrinUtils::RandomString(0, true, true, true, true), "");
}

TEST(TavrinUtilsRandomString, RefusesImpossibleRequests) {
    EXPECT_THROW(TavrinUtils::RandomString(4, false, false, false, false), base::ArgumentException);
    EXPECT_THROW(TavrinUtils::RandomString(-1, true, false, false, false), base::ArgumentException);
    EXPECT_THROW(TavrinUtils::RandomString(4, true, false, false, false, [](std::size_t count) { return count; }),
                 base::ArgumentException);
}

}  // namespace
