/*
 * Feeds short texts to LoadWordList and Board::LoadWords and reads the resulting pool back by
 * length. The first tests settle how text becomes words: line ends, blank lines, exact spelling
 * and invalid UTF-8. The others follow a list from its source into a board's pool, where new words
 * join the old ones or, on failure, nothing changes.
 */
#include "puzzle/WordList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "puzzle/Board.h"

namespace {

// Looks up with find, so a length the pool lacks gives an empty list and adds no entry.
std::vector<std::u32string> WordsOf(const WordPool& pool, int length) {
    auto it = pool.find(length);
    return it == pool.end() ? std::vector<std::u32string>{} : it->second.Words();
}

}  // namespace

TEST(WordList, LinesAreGroupedByLengthInFirstSeenOrder) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text holds the same words. A carriage return left on a line would move ABCD to length
    // 5, and the line of two spaces and a tab, if kept, would stand as a three-character word
    // beside XYZ.
    const Case same[] = {
        {"line feeds", "ABCD\nXYZ\nEFGH\nABCD\n"},
        {"carriage returns", "ABCD\rXYZ\rEFGH\rABCD"},
        {"both, blank lines between", "\r\nABCD\r\n\r\n  \t\nXYZ\r\n\nEFGH\r\nABCD"},
        {"no final line end", "ABCD\nXYZ\nEFGH"},
    };
    for (const auto& c : same) {
        SCOPED_TRACE(c.name);
        auto pool = LoadWordList(c.text);
        EXPECT_EQ(WordsOf(pool, 4), (std::vector<std::u32string>{U"ABCD", U"EFGH"}));
        EXPECT_EQ(WordsOf(pool, 3), (std::vector<std::u32string>{U"XYZ"}));
        EXPECT_EQ(pool.size(), 2u);
    }
}

TEST(WordList, WordsAreTakenExactlyAsWritten) {
    // No trimming and no case folding: the leading space makes " ABC" four characters long. KEDİ
    // takes five bytes in UTF-8 but counts as four.
    auto pool = LoadWordList("Kedi\nKEDİ\nkedi\n ABC\nÇİĞDEM\n");
    EXPECT_EQ(WordsOf(pool, 4), (std::vector<std::u32string>{U"Kedi", U"KEDİ", U"kedi", U" ABC"}));
    EXPECT_EQ(WordsOf(pool, 6), (std::vector<std::u32string>{U"ÇİĞDEM"})) << "length counts characters, not bytes";
}

TEST(WordList, InvalidTextIsAClearErrorNotACrash) {
    // In order: a two-byte sequence cut short, bytes that UTF-8 never uses, a three-byte sequence
    // cut short, an overlong zero and an encoded surrogate, U+D800.
    for (std::string bad : {std::string("AB\xC3"), std::string("\xFF\xFE"), std::string("A\xE2\x82"),
                            std::string("\xC0\x80"), std::string("\xED\xA0\x80")}) {
        EXPECT_THROW(LoadWordList(bad), base::FormatException);
    }
}

TEST(WordList, TheBoardAddsTheSourcesListToItsPool) {
    Board board;
    board.WordPool[4].Add(U"EFGH");
    // Keeps each id the source is given, so the check below also proves that it is called just
    // once.
    std::vector<int> asked;
    const WordListSource source = [&](int id) {
        asked.push_back(id);
        return std::string("ABCD\nEFGH\nXYZ\n");
    };
    board.LoadWords(source, 7);
    EXPECT_EQ(asked, std::vector<int>{7});
    EXPECT_EQ(WordsOf(board.WordPool, 4), (std::vector<std::u32string>{U"EFGH", U"ABCD"})) << "kept once, in first-seen order";
    EXPECT_EQ(WordsOf(board.WordPool, 3), (std::vector<std::u32string>{U"XYZ"}));
}

TEST(WordList, AFailingSourceOrBadListLeavesTheBoardsPoolAlone) {
    struct Case {
        const char* name;
        WordListSource source;
    };
    // The second list opens with a good word: WXYZ would reach the pool if lines were added before
    // the whole text had been decoded.
    const Case cases[] = {
        {"source refuses the id", [](int) -> std::string { throw base::ArgumentException("no list 3"); }},
        {"list is not UTF-8", [](int) { return std::string("WXYZ\nAB\xC3"); }},
        {"no source", WordListSource{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.WordPool[4].Add(U"ABCD");
        EXPECT_THROW(board.LoadWords(c.source, 3), base::Exception);
        EXPECT_EQ(WordsOf(board.WordPool, 4), std::vector<std::u32string>{U"ABCD"});
        EXPECT_EQ(board.WordPool.size(), 1u);
    }
}
