// The board's questions and small operations: ring count, plates, neighbours, patterns, matching,
// placing one word, and reading the catch word back.
#include "puzzle/Board.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Exceptions.h"

namespace {

// Plates are numbered ring by ring from the bottom, so plate r * P + k is position k of ring r.
// The tests write their plate numbers in this form.
constexpr int P = PuzzleConsts::Perimeters;
constexpr int S = 10;

Board MakeBoard(int stacks = S, int perimeters = P) {
    Board board;
    board.Stacks = stacks;
    board.Perimeters = perimeters;
    board.BuildPlates();
    return board;
}

WordPool MakePool(const std::vector<std::u32string>& words) {
    WordPool pool;
    for (const auto& word : words) pool[static_cast<int>(word.size())].Add(word);
    return pool;
}

// The letters of `length` plates read from plate `start` along `d`.
std::u32string Read(const Board& board, int start, int d, int length) {
    // A walk that leaves the board gives a shorter text, which then fails the comparison with the
    // full word.
    std::u32string text;
    for (int plate = start, j = 0; j < length && plate >= 0; ++j, plate = board.GetPlateNeighbour(plate, d))
        text.push_back(board.Plates[static_cast<std::size_t>(plate)].Letter);
    return text;
}

TEST(BoardTests, RingCountFollowsTheWordTarget) {
    struct Case {
        int target, rings;
    };
    // The pairs 8 and 9, and 13 and 14, sit on either side of a step: 8 words still get 10 rings,
    // 9 get 11, and 14 get 12. From 30 upwards the tested targets all stay at 15.
    for (const Case c : {Case{0, 10}, Case{4, 10}, Case{8, 10}, Case{9, 11}, Case{10, 11}, Case{13, 11},
                         Case{14, 12}, Case{30, 15}, Case{31, 15}, Case{50, 15}, Case{51, 15}})
        EXPECT_EQ(Board::RingCount(c.target), c.rings) << "target " << c.target;
}

TEST(BoardTests, BuildPlatesCreatesEmptyVisiblePlatesInRingOrder) {
    Board board = MakeBoard(12);
    ASSERT_EQ(board.Plates.size(), std::size_t{12 * P});
    for (std::size_t i = 0; i < board.Plates.size(); ++i) {
        const Plate& plate = board.Plates[i];
        EXPECT_EQ(plate.Index, static_cast<int>(i));
        EXPECT_TRUE(plate.IsEmpty());
        EXPECT_TRUE(plate.Visible);
        EXPECT_FALSE(plate.First);
        EXPECT_FALSE(plate.Revealed());
    }
    // A board without positions in its rings is refused with an exception, even though its earlier
    // plates were built correctly.
    board.Perimeters = 0;
    EXPECT_THROW(board.BuildPlates(), base::ArgumentException);
}

TEST(BoardTests, PlateRevealSetsPictureAndColour) {
    Plate plate;
    plate.Reveal(Plate::RevealedPicture, GameColor{1.0f, 1.0f, 1.0f});
    EXPECT_TRUE(plate.Revealed());
    EXPECT_EQ(plate.Background, Plate::RevealedPicture);
    EXPECT_FLOAT_EQ(plate.TextColor.R, 1.0f);
}

TEST(BoardTests, NeighboursWrapAroundTheRingAndStopAtTopAndBottom) {
    const Board board = MakeBoard();
    struct Case {
        int plate;
        // Slots in order: same position one ring up, one back up there, next in the ring, the
        // plate itself, previous in the ring, one ahead in the ring below, same position below.
        // Plate 0 has no ring below, so its last two are -1, and its previous plate wraps to P -
        // 1.
        Board::Neighbours expected;
    };
    const int top = (S - 1) * P + 5;
    const std::vector<Case> cases{
        {0, {P, 2 * P - 1, 1, 0, P - 1, -1, -1}},
        {2 * P - 1, {3 * P - 1, 3 * P - 2, P, 2 * P - 1, 2 * P - 2, 0, P - 1}},
        {P + 5, {2 * P + 5, 2 * P + 4, P + 6, P + 5, P + 4, 6, 5}},
        {top, {-1, -1, top + 1, top, top - 1, top - P + 1, top - P}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board.GetPlateNeighbours(c.plate), c.expected) << "plate " << c.plate;
        for (int d = 0; d < Board::DirectionCount; ++d)
            EXPECT_EQ(board.GetPlateNeighbour(c.plate, d), c.expected[static_cast<std::size_t>(d)]);
    }
}

TEST(BoardTests, OneNeighbourAgreesWithAllSevenAndOppositeDirectionsLeadBack) {
    const Board board = MakeBoard();
    for (int i = 0; i < S * P; ++i) {
        for (int d = 0; d < Board::DirectionCount; ++d) {
            const int n = board.GetPlateNeighbour(i, d);
            ASSERT_EQ(n, board.GetPlateNeighbours(i)[static_cast<std::size_t>(d)]) << i << " dir " << d;
            if (n >= 0) {
                // Slots d and 6 - d are opposite: 0 goes straight up and 6 straight down, 2 goes
                // forward and 4 back, and 3 is the plate itself. A change to the slot order has to
                // keep this pairing.
                ASSERT_EQ(board.GetPlateNeighbour(n, 6 - d), i) << i << " dir " << d;
            }
        }
    }
}

TEST(BoardTests, NeighboursRejectUnknownPlatesAndDirections) {
    const Board board = MakeBoard();
    // Valid plates run from 0 to S * P - 1 and valid directions from 0 to 6. The rows test the
    // values just outside, and Sequence has to apply the same plate check.
    EXPECT_THROW(board.GetPlateNeighbours(-1), base::ArgumentException);
    EXPECT_THROW(board.GetPlateNeighbours(S * P), base::ArgumentException);
    EXPECT_THROW(board.GetPlateNeighbour(0, 7), base::ArgumentException);
    EXPECT_THROW(board.GetPlateNeighbour(0, -1), base::ArgumentException);
    EXPECT_THROW(board.Sequence(S * P, Board::Level), base::ArgumentException);
}

TEST(BoardTests, SequenceReadsPatternsAndStopsEarly) {
    Board board = MakeBoard();
    const int ring3 = 3 * P + 10;
    // A rising word whose second letter a level walk from ring 4 crosses.
    ASSERT_TRUE(board.AddText(ring3, U"WORD", Board::Rising));
    const int crossed = board.GetPlateNeighbour(ring3, Board::Rising);  // holds 'O', ring 4
    // A word that starts three plates along a level walk.
    const int start = 7 * P + 20;
    // Level walks go to lower positions, so STOP covers positions 20 down to 17 of ring 7. A walk
    // from position 23 takes 23, 22 and 21 and stops before 20, because that plate starts a word.
    ASSERT_TRUE(board.AddText(start, U"STOP", Board::Level));

    struct Case {
        const char* name;
        int plate, direction, maximumLength;
        std::u32string expected;
    };
    // Free plates read as '*' and letters as themselves. A limit under four gives nothing, while a
    // walk cut short by an edge or a word start still answers what it read: rising from ring 7 of
    // 10 passes rings 7, 8 and 9 and gives three stars.
    const std::vector<Case> cases{
        {"free level walk", 5 * P, Board::Level, 8, U"********"},
        {"mode limit", 5 * P, Board::Level, 6, U"******"},
        {"limit below the minimum length", 5 * P, Board::Level, 3, U""},
        {"through a letter", crossed + 2, Board::Level, 5, U"**O**"},
        {"meets a word start after three plates", start + 3, Board::Level, 8, U"***"},
        {"leaves the top", (S - 3) * P, Board::Rising, 8, U"***"},
        {"leaves the bottom", 0, Board::Falling, 8, U"*"},
        {"white space counts as free", 2 * P + 1, Board::Level, 4, U"*A**"},
    };
    // Set after the words are placed and used by the last row: the level walk from 2 * P + 1 reads
    // the blank, then the A, then wraps to the end of ring 2, giving "*A**".
    board.Plates[static_cast<std::size_t>(2 * P)].Letter = U'A';
    board.Plates[static_cast<std::size_t>(2 * P + 1)].Letter = U' ';
    for (const Case& c : cases) {
        board.MaximumLength = c.maximumLength;
        EXPECT_EQ(board.Sequence(c.plate, c.direction), c.expected) << c.name;
    }
    board.MaximumLength = 8;
    EXPECT_EQ(board.Match(board.Sequence(start + 3, Board::Level), 0), U"") << "three characters never match";
}

// Carries no state of its own. The parameter picks the matcher, so each TEST_P below runs once for
// each one and both have to give the same answers.
class BoardMatchTests : public testing::TestWithParam<WordMatcher> {};

TEST_P(BoardMatchTests, AnswersOnlyFittingWords) {
    const std::vector<std::u32string> fours{U"ABCD", U"AXCY", U"ABDD", U"BACD", U"WORD"};
    std::vector<std::u32string> words = fours;
    words.insert(words.end(), {U"HOUSE", U"TABLE"});
    struct Case {
        const char* name;
        std::u32string pattern;
        int minimumCross;
        std::set<std::u32string> allowed;  // empty: the answer is always empty
    };
    // Match tries the longest length first and shortens the pattern. For "*****A" there are no
    // six-letter words, a five-letter word would touch the A, and four letters leave a free plate
    // behind, so the four-letter words fit. With minimumCross 1 the five-plate prefix has no
    // letter and the search ends.
    const std::vector<Case> cases{
        {"letters fix their positions", U"A*C*", 0, {U"ABCD", U"AXCY"}},
        {"a shorter word when no longer one fits", U"WORD*", 0, {U"WORD"}},
        {"no word runs into a letter", U"WORDX*", 0, {}},
        {"exact five letters", U"HOUS*", 0, {U"HOUSE"}},
        {"too short", U"A*C", 0, {}},
        {"longer than the mode allows", U"*********", 0, {}},
        {"missing length 6 falls back to 4", U"*****A", 0, {fours.begin(), fours.end()}},
        {"prefix with too few letters ends the search", U"*****A", 1, {}},
        {"too few letters overall", U"A*C*", 3, {}},
        {"nothing fits", U"ZZZZ", 0, {}},
    };
    for (const Case& c : cases) {
        Board board = MakeBoard();
        board.WordPool = MakePool(words);
        board.Matcher = GetParam();
        std::set<std::u32string> seen;
        // Forty fixed seeds give the same draws on each run, enough here for every fitting word to
        // turn up at least once in the set compared below.
        for (int seed = 0; seed < 40; ++seed) {
            board.Random = Random(static_cast<std::uint64_t>(seed));
            const std::u32string word = board.Match(c.pattern, c.minimumCross);
            if (c.allowed.empty()) {
                EXPECT_EQ(word, U"") << c.name;
            } else {
                EXPECT_TRUE(c.allowed.count(word)) << c.name;
                seen.insert(word);
            }
        }
        EXPECT_EQ(seen, c.allowed) << c.name << ": every fitting word is drawn sometimes";
        EXPECT_EQ(board.WordPool.size(), std::size_t{2}) << c.name << ": a missing length is not added";
    }
}

TEST_P(BoardMatchTests, PoolWithoutTheMinimumLengthAnswersNothing) {
    Board board = MakeBoard();
    board.WordPool = MakePool({U"HOUSE"});
    board.Matcher = GetParam();
    // The pool has no entry for four letters at all, so the search must answer empty text instead
    // of failing or adding that length. The five-plate pattern then shows that the pool still
    // works.
    EXPECT_EQ(board.Match(U"****", 0), U"");
    EXPECT_EQ(board.Match(U"*****", 0), U"HOUSE");
    EXPECT_EQ(board.WordPool.size(), std::size_t{1});
}

INSTANTIATE_TEST_SUITE_P(Matchers, BoardMatchTests, testing::Values(WordMatcher::Indexed, WordMatcher::Literal));

TEST(BoardTests, AddTextWritesTheWordAlongItsDirection) {
    struct Case {
        int plate, direction;
    };
    // Level from the first plate of ring 1 wraps to the end of that ring.
    for (const Case c : {Case{P, Board::Level}, Case{4 * P + 3, Board::Rising}, Case{5 * P + 35, Board::Falling}}) {
        Board board = MakeBoard();
        ASSERT_TRUE(board.AddText(c.plate, U"WORD", c.direction));
        EXPECT_EQ(Read(board, c.plate, c.direction, 4), U"WORD");
        // Only the plate of the first letter may be flagged as First and hold the design word; the
        // other three carry just their letter.
        int firsts = 0;
        for (const Plate& plate : board.Plates) firsts += plate.First ? 1 : 0;
        EXPECT_EQ(firsts, 1);
        EXPECT_TRUE(board.Plates[static_cast<std::size_t>(c.plate)].First);
        EXPECT_EQ(board.Plates[static_cast<std::size_t>(c.plate)].DesignWord, U"WORD");
    }
    Board board = MakeBoard();
    ASSERT_TRUE(board.AddText(P, U"WORD", Board::Level));
    // The letters go to plates P, 2P - 1, 2P - 2 and 2P - 3, so the last one, D, lands at 2P - 3
    // and not in ring 0.
    EXPECT_EQ(board.Plates[2 * P - 3].Letter, U'D');
}

TEST(BoardTests, AddTextRefusesWordsThatDoNotFit) {
    struct Case {
        const char* name;
        int plate;
        std::u32string word;
        int direction;
    };
    // Falling from ring 2 there is room for three of the four letters, in rings 2, 1 and 0. The
    // whole path has to be checked before the first letter is written, as the loop below expects
    // an untouched board.
    const std::vector<Case> cases{
        {"too short", 50, U"ABC", Board::Level},
        {"too long", 50, U"ABCDEFGHI", Board::Level},
        {"negative plate", -1, U"WORD", Board::Level},
        {"past the last plate", S * P, U"WORD", Board::Level},
        {"leaves the top", (S - 2) * P + 4, U"WORD", Board::Rising},
        {"leaves the bottom", 2 * P + 4, U"WORD", Board::Falling},
        {"holds the empty-letter character", 50, std::u32string(U"WO") + char32_t{0} + U"D", Board::Level},
    };
    for (const Case& c : cases) {
        Board board = MakeBoard();
        EXPECT_FALSE(board.AddText(c.plate, c.word, c.direction)) << c.name;
        for (const Plate& plate : board.Plates) {
            ASSERT_TRUE(plate.IsEmpty()) << c.name;
            ASSERT_FALSE(plate.First) << c.name;
        }
    }
}

TEST(BoardTests, CatchWordIsReadFromAnyOfItsPlates) {
    struct Case {
        int start, direction;
    };
    for (const Case c : {Case{3 * P + 2, Board::Rising}, Case{4 * P + 1, Board::Level},
                         Case{6 * P + 35, Board::Falling}}) {
        Board board = MakeBoard();
        ASSERT_TRUE(board.AddText(c.start, U"WORD", c.direction));
        // The word looked for is the top of Words, so it has to be pushed before any of the
        // catch-word queries.
        board.Words.push(U"WORD");
        EXPECT_EQ(board.TargetDirection(c.start), c.direction);
        int tapped = c.start;
        for (int j = 0; j < 4; ++j) {
            // StartPlateAndDirection moves its argument back to the first letter of the word, so
            // it gets a copy and tapped can go on to the next letter.
            int plate = tapped;
            EXPECT_EQ(board.StartPlateAndDirection(plate), c.direction) << "letter " << j;
            EXPECT_EQ(plate, c.start) << "letter " << j;
            if (j > 0) {
                // TargetDirection only asks whether the word starts at this very plate, so it
                // answers -1 on the later letters, where StartPlateAndDirection still finds the
                // word.
                EXPECT_EQ(board.TargetDirection(tapped), -1) << "letter " << j;
            }
            tapped = board.GetPlateNeighbour(tapped, c.direction);
        }
    }
}

TEST(BoardTests, WordReadInSeveralDirectionsAnswersRisingThenLevelThenFalling) {
    struct Case {
        int first, second, expected;
    };
    // In each row the expected direction is the one placed second, so an answer that simply
    // followed the order of placement would fail.
    for (const Case c : {Case{Board::Level, Board::Rising, Board::Rising},
                         Case{Board::Falling, Board::Level, Board::Level},
                         Case{Board::Falling, Board::Rising, Board::Rising}}) {
        Board board = MakeBoard();
        const int start = 5 * P + 17;
        ASSERT_TRUE(board.AddText(start, U"WORD", c.first));
        ASSERT_TRUE(board.AddText(start, U"WORD", c.second));
        board.Words.push(U"WORD");
        EXPECT_EQ(board.TargetDirection(start), c.expected);
        int plate = start;
        EXPECT_EQ(board.StartPlateAndDirection(plate), c.expected);
    }

    // The tapped plate starts a level reading and is the second letter of a rising one: the
    // rising reading is looked for first, so its start wins.
    Board board = MakeBoard();
    const int rising = 2 * P + 8;
    const int tapped = board.GetPlateNeighbour(rising, Board::Rising);
    // LLAMA begins with two equal letters, so the second L of the rising word can also be the
    // first L of the level one without changing the plate.
    ASSERT_TRUE(board.AddText(rising, U"LLAMA", Board::Rising));
    ASSERT_TRUE(board.AddText(tapped, U"LLAMA", Board::Level));
    board.Words.push(U"LLAMA");
    int plate = tapped;
    EXPECT_EQ(board.StartPlateAndDirection(plate), Board::Rising);
    EXPECT_EQ(plate, rising);
}

TEST(BoardTests, CatchWordMissesAndUnplacedSpellings) {
    Board board = MakeBoard();
    ASSERT_TRUE(board.AddText(4 * P + 10, U"WORD", Board::Level));
    board.Words.push(U"WORD");
    // A plate well away from the word, with no letters around it that could complete a reading.
    int plate = 8 * P;
    EXPECT_EQ(board.StartPlateAndDirection(plate), -1);
    EXPECT_EQ(plate, 8 * P) << "a miss leaves the plate as it was";

    // Filler letters that happen to spell the word count as well.
    const int spelled = 8 * P + 20;
    int at = spelled;
    for (const char32_t letter : std::u32string(U"WORD")) {
        // Written directly, so none of these plates is marked First or has a design word. The
        // lookup therefore has to go by the letters alone.
        board.Plates[static_cast<std::size_t>(at)].Letter = letter;
        at = board.GetPlateNeighbour(at, Board::Falling);
    }
    // Two steps along the spelling, on the R. The lookup has to go back two plates to report the
    // W.
    plate = board.GetPlateNeighbour(board.GetPlateNeighbour(spelled, Board::Falling), Board::Falling);
    EXPECT_EQ(board.StartPlateAndDirection(plate), Board::Falling);
    EXPECT_EQ(plate, spelled);

    // The word ran out: nothing reads, not even from an empty plate.
    board.Words = {};
    // Plate 0 is empty, while the plate tested next still shows the W of the placed word. Neither
    // may match once there is no word to ask for.
    EXPECT_EQ(board.TargetDirection(0), -1);
    plate = 4 * P + 10;
    EXPECT_EQ(board.StartPlateAndDirection(plate), -1);
}

TEST(BoardTests, OperationsNeedBuiltPlates) {
    Board board;
    board.WordPool = MakePool({U"WORD"});
    // Too few pictures raise the same exception type, so the pool and pictures are supplied to
    // leave the unbuilt plates as the reason for the throw. AddText answers false instead, as it
    // does for any plate number outside the board.
    board.BackgroundCount = 8;
    EXPECT_THROW(board.CreatePuzzle(), base::InvalidOperationException);
    EXPECT_THROW(board.Sequence(0, Board::Level), base::InvalidOperationException);
    EXPECT_FALSE(board.AddText(0, U"WORD", Board::Level));
}

}  // namespace
