// The word index against the literal matcher it replaces: same candidates in the same order,
// hence the same drawn words and the same boards.
#include "puzzle/WordIndex.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "puzzle/Board.h"
#include "puzzle/WordList.h"

namespace {

// A letter's chance is its share of this string, so E turns up often, while Q or Z, listed once,
// is rare.
const std::u32string Letters =
    U"EEEEEEEEEEEETTTTTTTTTAAAAAAAAOOOOOOOIIIIIIINNNNNNNSSSSSSHHHHHHRRRRRRDDDDLLLLCCCUUUMMWWFFGGYYPPBVKJXQZ";

char32_t RandomLetter(Random& random) {
    return Letters[static_cast<std::size_t>(random.Next(0, static_cast<int>(Letters.size())))];
}

// A deterministic pool of `perLength` words for each length 4..8, with English-like letter frequencies.
WordPool SyntheticPool(int perLength, std::uint64_t seed = 99) {
    Random random(seed);
    WordPool pool;
    for (int length = 4; length <= 8; ++length) {
        // Looping on the set's size, not on the number of tries, makes up for duplicate draws,
        // which the set keeps once.
        while (static_cast<int>(pool[length].Size()) < perLength) {
            std::u32string word;
            for (int j = 0; j < length; ++j) word.push_back(RandomLetter(random));
            pool[length].Add(word);
        }
    }
    return pool;
}

// Patterns of length 1..9 whose characters are '*' with the given chance, else a letter;
// half of them are copied from a pool word first, so that many have matches.
std::vector<std::u32string> Patterns(const WordPool& pool, int count, std::uint64_t seed) {
    Random random(seed);
    std::vector<std::u32string> patterns;
    for (int i = 0; i < count; ++i) {
        const int length = random.Next(1, 10);
        // One star rate per pattern, so the patterns spread from nearly all letters to nearly all
        // stars.
        const double stars = random.NextDouble();
        std::u32string pattern;
        const auto set = pool.find(length);
        // The pool is checked before the coin is tossed, so a length without a set costs no draw
        // here and gets random letters. With a synthetic pool those are lengths 1 to 3 and 9.
        if (set != pool.end() && random.Next(0, 2) == 0) {
            const auto& words = set->second.Words();
            pattern = words[static_cast<std::size_t>(random.Next(0, static_cast<int>(words.size())))];
        } else {
            for (int j = 0; j < length; ++j) pattern.push_back(RandomLetter(random));
        }
        for (char32_t& c : pattern)
            if (random.NextDouble() < stars) c = WordIndex::AnyCharacter;
        patterns.push_back(pattern);
    }
    return patterns;
}

// The reference answer: tries each word in turn with WordIndex::Fits and returns positions in the
// set's word list, ascending. A length the pool lacks gives an empty list.
std::vector<std::size_t> LiteralMatches(const WordPool& pool, const std::u32string& pattern) {
    std::vector<std::size_t> numbers;
    const auto set = pool.find(static_cast<int>(pattern.size()));
    if (set == pool.end()) return numbers;
    for (std::size_t n = 0; n < set->second.Size(); ++n)
        if (WordIndex::Fits(pattern, set->second.Words()[n])) numbers.push_back(n);
    return numbers;
}

// Plate by plate, `a` and `b` hold the same letters, visibility, word starts, words and colours.
void ExpectSamePlates(const Board& a, const Board& b) {
    // The loop runs over the plates of `a`, so `b` must have at least as many; the callers build
    // both boards with the same settings. A failed ASSERT leaves only this helper, which is why
    // callers test HasFatalFailure afterwards.
    for (std::size_t i = 0; i < a.Plates.size(); ++i) {
        const Plate& left = a.Plates[i];
        const Plate& right = b.Plates[i];
        ASSERT_EQ(left.Letter, right.Letter) << "plate " << i;
        ASSERT_EQ(left.Visible, right.Visible) << "plate " << i;
        ASSERT_EQ(left.First, right.First) << "plate " << i;
        ASSERT_EQ(left.DesignWord, right.DesignWord) << "plate " << i;
        ASSERT_EQ(left.Background, right.Background) << "plate " << i;
    }
}

// Takes the literal result as the truth and holds Matches, CountMatches, NthMatch and SelectMatch
// to it for each pattern, so the four ways of asking cannot drift apart.
TEST(WordIndexTests, FindsTheLiteralCandidatesInPoolOrder) {
    const WordPool pool = SyntheticPool(700);
    const WordIndex index(pool);
    int withMatches = 0;
    for (const std::u32string& pattern : Patterns(pool, 3000, 5)) {
        const std::vector<std::size_t> expected = LiteralMatches(pool, pattern);
        ASSERT_EQ(index.Matches(pattern), expected);
        ASSERT_EQ(index.CountMatches(pattern), expected.size());
        // Samples at most seven positions, the first included: 700 matches give a step of 101 and
        // k = 0, 101, ... 606, while six or fewer are all checked.
        for (std::size_t k = 0; k < expected.size(); k += 1 + expected.size() / 7) {
            ASSERT_EQ(index.NthMatch(pattern, k), expected[k]);
            // SelectMatch passes the number of matches to the callback and returns the match at
            // the position it picks, so one call does the work of CountMatches followed by
            // NthMatch.
            std::size_t offered = 0;
            ASSERT_EQ(index.SelectMatch(pattern, [&](std::size_t count) { offered = count; return k; }),
                      std::optional<std::size_t>(expected[k]));
            ASSERT_EQ(offered, expected.size());
        }
        if (expected.empty()) {
            // A callback that draws a random number must not run when there is nothing to pick, or
            // it would advance the generator and shift later draws.
            bool asked = false;
            ASSERT_EQ(index.SelectMatch(pattern, [&](std::size_t) { asked = true; return 0; }), std::nullopt);
            ASSERT_FALSE(asked) << "no pick is drawn when nothing fits";
        }
        if (!expected.empty()) ++withMatches;
    }
    // Guards against a hollow pass: if hardly any pattern matched, the empty lists would agree
    // trivially.
    EXPECT_GT(withMatches, 1000) << "the patterns exercise real matches";
}

TEST(WordIndexTests, EdgesOfTheIndex) {
    WordPool pool;
    pool[4].Add(U"ABCD");
    pool[4].Add(U"ABCDE");  // under the wrong length: never matches, as with the literal matcher
    pool[4].Add(U"AXCY");
    const WordIndex index(pool);
    // The misfiled word counts too, and it keeps its number: ABCD is 0, ABCDE 1 and AXCY 2. That
    // is why the matches below read 0, 2 with a gap instead of being renumbered.
    EXPECT_EQ(index.WordCount(4), std::size_t{3});
    EXPECT_EQ(index.WordCount(5), std::size_t{0});
    EXPECT_EQ(index.Matches(U"****"), (std::vector<std::size_t>{0, 2}));
    // No set exists for length 5, and ABCDE, filed under 4, is not found from this side either.
    EXPECT_EQ(index.Matches(U"*****"), std::vector<std::size_t>{});
    EXPECT_EQ(index.Matches(U"A*C*"), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(index.Matches(U"ABCQ"), std::vector<std::size_t>{});
    EXPECT_EQ(index.CountMatches(U""), std::size_t{0});
    // The argument counts among the matches, while the result is a position in the set: match 1 of
    // {0, 2} is word 2. With two matches 1 is the last valid argument, so 2 throws, and so does 0
    // when nothing fits.
    EXPECT_EQ(index.NthMatch(U"A*C*", 1), std::size_t{2});
    EXPECT_THROW(index.NthMatch(U"A*C*", 2), base::ArgumentException);
    EXPECT_THROW(index.NthMatch(U"ZZZZ", 0), base::ArgumentException);
    // A letterless pattern over a set holding a word of the wrong length must still skip that word.
    EXPECT_EQ(index.SelectMatch(U"****", [](std::size_t count) { return count - 1; }), std::optional<std::size_t>(2));
    // The pick has to be below the count; the count itself is one past the last match.
    EXPECT_THROW(index.SelectMatch(U"****", [](std::size_t count) { return count; }), base::ArgumentException);
}

TEST(WordIndexTests, MatchDrawsTheSameWordWithEitherMatcher) {
    const WordPool pool = SyntheticPool(700);
    Board indexed;
    indexed.WordPool = pool;
    indexed.Random = Random(77);
    // The copy is taken after seeding and before the index is built, so both boards start with the
    // same pool and generator state and only `indexed` gets an index.
    Board literal = indexed;
    literal.Matcher = WordMatcher::Literal;
    indexed.BuildWordIndex();
    int answered = 0;
    for (const std::u32string& pattern : Patterns(pool, 3000, 6)) {
        for (const int cross : {0, 2}) {
            const std::u32string word = indexed.Match(pattern, cross);
            ASSERT_EQ(word, literal.Match(pattern, cross));
            // Equal words are not enough: if one matcher used a different number of draws, the
            // generators would part and later picks with them.
            ASSERT_EQ(indexed.Random, literal.Random);
            if (!word.empty()) ++answered;
        }
    }
    EXPECT_GT(answered, 1000);
}

// Creates each puzzle twice from the same pool, settings and seed, once per matcher, and expects
// the same words, plates and final generator state.
TEST(WordIndexTests, WholeBoardsAreIdenticalWithEitherMatcher) {
    const WordPool pool = SyntheticPool(1500);
    // One index serves all nine runs. It has to come from the pool the boards hold, since Match
    // throws on an index of another pool.
    auto shared = std::make_shared<const WordIndex>(pool);
    struct Case {
        int target;
        int maximumLength;
        bool displayFirstLetter;
    };
    for (const Case c : {Case{4, 8, true}, Case{20, 7, false}, Case{50, 6, false}}) {
        for (const std::uint64_t seed : {1ULL, 2ULL, 0xFFFFFFFF80000000ULL}) {
            Board boards[2];
            for (Board& board : boards) {
                board.WordPool = pool;
                board.WordCountTarget = c.target;
                // Derived from the target, so a changed target needs a new ring count before the
                // plates are built.
                board.Stacks = Board::RingCount(c.target);
                board.MaximumLength = c.maximumLength;
                board.DisplayFirstLetter = c.displayFirstLetter;
                board.BackgroundCount = 8;
                board.Random = Random(seed);
                board.BuildPlates();
            }
            // Up to here both boards were set up alike. The matcher is the only difference, so a
            // mismatch below points to it.
            boards[0].SetWordIndex(shared);
            boards[1].Matcher = WordMatcher::Literal;
            for (Board& board : boards) board.CreatePuzzle();
            SCOPED_TRACE("target " + std::to_string(c.target) + " seed " + std::to_string(seed));
            ASSERT_EQ(boards[0].WordCountActual, boards[1].WordCountActual);
            EXPECT_EQ(boards[0].Words, boards[1].Words);
            EXPECT_EQ(boards[0].Random, boards[1].Random);
            ExpectSamePlates(boards[0], boards[1]);
            // An ASSERT inside ExpectSamePlates ends only that helper; without this check the
            // loops would go on to the remaining seeds after a differing board.
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// `count` distinct words of `length` letters drawn from `alphabet`.
WordPool PoolOf(const std::u32string& alphabet, int length, int count, std::uint64_t seed) {
    Random random(seed);
    WordPool pool;
    // Ends only if `alphabet` can form `count` different words of this length. Two letters over
    // length 4 give 16 at most, so asking for 17 would loop for ever.
    while (static_cast<int>(pool[length].Size()) < count) {
        std::u32string word;
        for (int j = 0; j < length; ++j)
            word.push_back(alphabet[static_cast<std::size_t>(random.Next(0, static_cast<int>(alphabet.size())))]);
        pool[length].Add(word);
    }
    return pool;
}

// Patterns of the pool's word length copied from its words, with stars at rates from none to all.
std::vector<std::u32string> WordPatterns(const WordPool& pool, int length, int count, std::uint64_t seed) {
    Random random(seed);
    const auto& words = pool.at(length).Words();
    std::vector<std::u32string> patterns;
    for (int i = 0; i < count; ++i) {
        std::u32string pattern = words[static_cast<std::size_t>(random.Next(0, static_cast<int>(words.size())))];
        // The rate cycles through 0.0, 0.1, ... 1.0. NextDouble lies in 0 to 1 with 1 excluded, so
        // rate 0 keeps the word whole and rate 1 stars every letter.
        const double stars = static_cast<double>(i % 11) / 10.0;
        for (char32_t& c : pattern)
            if (random.NextDouble() < stars) c = WordIndex::AnyCharacter;
        // Comes after the starring, so even an all-star pattern gets a letter here. Where the
        // alphabet has no Q, no word can fit; in the A to Z pool some still may.
        if (i % 5 == 4) pattern[static_cast<std::size_t>(random.Next(0, length))] = U'Q';  // often rules every word out
        patterns.push_back(pattern);
    }
    return patterns;
}

// Pools whose shape takes the index off its common path: rows too long for the stack, patterns with more
// letters than the fixed set list, letters beyond ASCII and beyond the basic plane.
TEST(WordIndexTests, AgreesWithTheLiteralMatcherOnUnusualPools) {
    struct Case {
        const char* name;
        std::u32string alphabet;
        int length;
        int count;
    };
    // Each row stretches one property: the number of words, their length, the range of characters,
    // or a pool of a single word. The strings are UTF-32, so even U+10FFFF, the highest code
    // point, takes one position like an ASCII letter.
    const Case cases[] = {
        {"more than 16,384 words of one length", U"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 5, 20000},
        {"words of twenty letters", U"ABCDE", 20, 400},
        {"Turkish and astral letters", U"ÇĞİÖŞÜçğıöşüAEI\U0001F600\U0010FFFF", 6, 3000},
        {"one word", U"AB", 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WordPool pool = PoolOf(c.alphabet, c.length, c.count, 3);
        const WordIndex index(pool);
        for (const std::u32string& pattern : WordPatterns(pool, c.length, 400, 4)) {
            const std::vector<std::size_t> expected = LiteralMatches(pool, pattern);
            ASSERT_EQ(index.Matches(pattern), expected);
            ASSERT_EQ(index.CountMatches(pattern), expected.size());
            // At most five positions per pattern: 20000 matches give a step of 4001 and k = 0,
            // 4001, ... 16004.
            for (std::size_t k = 0; k < expected.size(); k += 1 + expected.size() / 5) {
                std::size_t offered = 0;
                ASSERT_EQ(index.SelectMatch(pattern, [&](std::size_t n) { offered = n; return k; }),
                          std::optional<std::size_t>(expected[k]));
                ASSERT_EQ(offered, expected.size());
            }
            if (expected.empty()) {
                ASSERT_EQ(index.SelectMatch(pattern, [](std::size_t) { return std::size_t{0}; }), std::nullopt);
            }
        }
    }
}

// A word list of the game, grouped by length; empty when the resources are not at hand.
WordPool GameList(const std::string& name) {
    // Binary mode hands the file's bytes on without line-end translation. A file that cannot be
    // opened yields no text instead of an exception here.
    std::ifstream file(std::string(LETTRIX_RESOURCE_DIR) + "/Dictionary/" + name + ".txt", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return LoadWordList(text.str());
}

// The largest board on the game's own lists, where the index answers thousands of words per pattern.
TEST(WordIndexTests, GameListsGiveIdenticalBoardsWithEitherMatcher) {
    for (const char* name : {"English", "Turkish"}) {
        const WordPool pool = GameList(name);
        // A list that is not there fails the test by name, rather than letting two boards without
        // words agree.
        ASSERT_FALSE(pool.empty()) << name;
        auto shared = std::make_shared<const WordIndex>(pool);
        // The first and last seeds are the two ends of the 64-bit range.
        for (const std::uint64_t seed : {0ULL, 1ULL, 5ULL, 15ULL, 0xFFFFFFFFFFFFFFFFULL}) {
            Board boards[2];
            for (Board& board : boards) {
                board.WordPool = pool;
                board.WordCountTarget = PuzzleConsts::MaximumWordCountTarget;
                board.Stacks = Board::RingCount(board.WordCountTarget);
                board.BackgroundCount = 8;
                board.Type = "CasualGame";
                board.Random = Random(seed);
                board.BuildPlates();
            }
            boards[0].SetWordIndex(shared);
            boards[1].Matcher = WordMatcher::Literal;
            for (Board& board : boards) board.CreatePuzzle();
            SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
            // Two boards that both stopped short could still be equal, so the full word count is
            // checked as well.
            EXPECT_EQ(boards[0].WordCountActual, PuzzleConsts::MaximumWordCountTarget);
            EXPECT_EQ(boards[0].Words, boards[1].Words);
            EXPECT_EQ(boards[0].Random, boards[1].Random);
            ExpectSamePlates(boards[0], boards[1]);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(WordIndexTests, BoardRefusesAnIndexOfAnotherPool) {
    Board board;
    board.WordPool = SyntheticPool(100);
    // Both pools use the same default seed, so the smaller one's four-letter words are the first
    // 50 of the larger, and a wrong index could give plausible words. Setting the index does not
    // throw; the refusal comes at Match.
    board.SetWordIndex(std::make_shared<const WordIndex>(SyntheticPool(50)));
    EXPECT_THROW(board.Match(U"****", 0), base::InvalidOperationException);
    // The index built from the board's own pool replaces the refused one, and `****` then fits
    // each of its four-letter words.
    board.BuildWordIndex();
    EXPECT_NE(board.Match(U"****", 0), U"");
}

}  // namespace
