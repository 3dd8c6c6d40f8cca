// Whole-board generation: word placement, fill, islands, the catch-word stack and plate colours.
#include "puzzle/Board.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "puzzle/WordList.h"

namespace {

// A deterministic pool of `perLength` words for each length 4..8, with English-like letter frequencies.
WordPool SyntheticPool(int perLength, std::uint64_t seed = 99) {
    // A letter is drawn in proportion to how often it is repeated here, E most often and Z once.
    // The golden boards are generated from this pool, so changing the string, the loop order or
    // the default seed changes them too.
    static const std::u32string letters =
        U"EEEEEEEEEEEETTTTTTTTTAAAAAAAAOOOOOOOIIIIIIINNNNNNNSSSSSSHHHHHHRRRRRRDDDDLLLLCCCUUUMMWWFFGGYYPPBVKJXQZ";
    Random random(seed);
    WordPool pool;
    for (int length = 4; length <= 8; ++length) {
        // Counts what the pool holds, not the draws made, so a draw that does not enlarge the pool
        // is followed by another until the length has perLength words.
        while (static_cast<int>(pool[length].Size()) < perLength) {
            std::u32string word;
            for (int j = 0; j < length; ++j)
                word.push_back(letters[static_cast<std::size_t>(random.Next(0, static_cast<int>(letters.size())))]);
            pool[length].Add(word);
        }
    }
    return pool;
}

WordPool MakePool(const std::vector<std::u32string>& words) {
    WordPool pool;
    // Indexing with [] adds a length on its first use, which is wanted while building a pool.
    // Board generation must not do the same, and tests below check that the number of lengths
    // stays as it was.
    for (const auto& word : words) pool[static_cast<int>(word.size())].Add(word);
    return pool;
}

// Test rows fill these fields by position, as in {20, 0.4f, "CasualGame", true, 8, 3}. Swapping
// two fields of the same type, such as maximumLength and colors, would still compile and quietly
// change every such row.
struct BoardSetup {
    int target = 10;
    float hideRate = 0.5f;
    std::string type = "CasualGame";
    bool displayFirstLetter = true;
    int maximumLength = 8;
    int colors = 3;
};

// Gives a board that is ready but not yet generated: plates are built, and the caller may still
// change Matcher, Stacks or BackgroundCount before calling CreatePuzzle.
Board MakeBoard(const WordPool& pool, std::uint64_t seed, const BoardSetup& setup = {}) {
    Board board;
    board.WordPool = pool;
    board.WordCountTarget = setup.target;
    // Must come before BuildPlates, which makes as many rings as Stacks says. The default target
    // of 10 gives 11 rings.
    board.Stacks = Board::RingCount(setup.target);
    board.HideRate = setup.hideRate;
    board.Type = setup.type;
    board.DisplayFirstLetter = setup.displayFirstLetter;
    board.MaximumLength = setup.maximumLength;
    board.ColorVariation = setup.colors;
    // The highest picture drawn equals the colour count, so eight pictures, 0 to 7, are enough for
    // the five colours used at most in these tests. CreatePuzzle throws when there are too few.
    board.BackgroundCount = 8;
    board.Random = Random(seed);
    board.BuildPlates();
    return board;
}

// The catch-word stack from bottom (first placed) to top (asked first).
std::vector<std::u32string> BottomToTop(std::stack<std::u32string, std::vector<std::u32string>> words) {
    std::vector<std::u32string> list;
    // Popping empties only the by-value copy, so the board keeps its stack. The words come out top
    // first and are then reversed.
    for (; !words.empty(); words.pop()) list.push_back(words.top());
    std::reverse(list.begin(), list.end());
    return list;
}

// The plates of the word placed at `start`: found by the direction in which its design word reads.
std::vector<int> WordPlates(const Board& board, int start) {
    const std::u32string& word = board.Plates[static_cast<std::size_t>(start)].DesignWord;
    for (const int d : {Board::Rising, Board::Level, Board::Falling}) {
        std::vector<int> plates;
        // A step off the top or bottom answers -1 and ends the walk. The list is then shorter than
        // the word and the direction is dropped below.
        for (int at = start; at >= 0 && plates.size() < word.size(); at = board.GetPlateNeighbour(at, d))
            plates.push_back(at);
        if (plates.size() != word.size()) continue;
        bool reads = true;
        for (std::size_t j = 0; j < word.size(); ++j)
            reads = reads && board.Plates[static_cast<std::size_t>(plates[j])].Letter == word[j];
        // The first direction that reads wins. If other letters happen to spell the word from the
        // same start in an earlier direction, those plates are returned instead of the placed
        // ones.
        if (reads) return plates;
    }
    // An empty list means the design word no longer reads from its start plate, for example
    // because a later step overwrote one of its letters.
    return {};
}

TEST(BoardPuzzleTests, GeneratedBoardsKeepTheirRules) {
    const WordPool pool = SyntheticPool(1500);
    // Three sizes of board with different hide rates, game types, length limits and colour counts.
    // With 1500 words for each length the pool is large enough that every board is expected to
    // reach its full word target.
    const std::vector<BoardSetup> setups{
        {4, 0.5f, "PracticeGame", true, 8, 3},
        {20, 0.4f, "CasualGame", true, 8, 3},
        {50, 0.3f, "ProGame", false, 6, 5},
    };
    for (const BoardSetup& setup : setups) {
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            Board board = MakeBoard(pool, seed, setup);
            board.CreatePuzzle();
            const auto words = BottomToTop(board.Words);
            SCOPED_TRACE("target " + std::to_string(setup.target) + " seed " + std::to_string(seed));

            EXPECT_EQ(board.WordCountActual, setup.target);
            EXPECT_EQ(static_cast<int>(words.size()), board.WordCountActual);
            EXPECT_EQ(board.WordCatches, 0);

            // A multiset keeps duplicates, so a word placed twice but stacked once shows up in the
            // comparison. Together the checks tie each start plate to one stacked word and each
            // stacked word to one start plate.
            std::multiset<std::u32string> designWords;
            std::set<int> wordPlates;
            for (const Plate& plate : board.Plates) {
                if (!plate.First) continue;
                designWords.insert(plate.DesignWord);
                const std::vector<int> plates = WordPlates(board, plate.Index);
                ASSERT_FALSE(plates.empty()) << "a design word reads from its start plate";
                wordPlates.insert(plates.begin(), plates.end());
            }
            EXPECT_EQ(designWords, std::multiset<std::u32string>(words.begin(), words.end()));

            std::set<char32_t> wordLetters;
            for (const auto& word : words) {
                EXPECT_TRUE(pool.at(static_cast<int>(word.size())).Contains(word));
                EXPECT_LE(static_cast<int>(word.size()), setup.maximumLength);
                wordLetters.insert(word.begin(), word.end());
                for (const auto& other : words) {
                    // Skips by address, not by text. Two equal words in different slots are
                    // therefore still compared, find answers 0, and the repeated word is reported.
                    if (&other == &word) continue;
                    EXPECT_EQ(other.find(word), std::u32string::npos) << "no word holds another";
                }
            }

            for (const Plate& plate : board.Plates) {
                if (!plate.Visible) {
                    EXPECT_TRUE(plate.IsEmpty()) << "hidden plates are empty";
                    continue;
                }
                EXPECT_TRUE(wordLetters.count(plate.Letter)) << "filler letters come from the words";
                // GetPlateNeighbours answers seven entries, among them the plate itself and -1 for
                // places beyond the top or bottom. Both must be left out, or a lone plate would
                // count itself as company.
                int visibleNeighbours = 0;
                for (const int n : board.GetPlateNeighbours(plate.Index))
                    if (n >= 0 && n != plate.Index && board.Plates[static_cast<std::size_t>(n)].Visible)
                        ++visibleNeighbours;
                EXPECT_GT(visibleNeighbours, 0) << "no island on plate " << plate.Index;
            }
            // Runs over the plates collected from all words, since neither hiding plates nor
            // clearing islands may take away a letter the player needs.
            for (const int at : wordPlates) EXPECT_TRUE(board.Plates[static_cast<std::size_t>(at)].Visible);
        }
    }
}

// Boards computed by an independent transcription of the generation steps: any change to the
// order or the number of random draws changes them.
TEST(BoardPuzzleTests, GoldenBoardsFollowTheDrawOrder) {
    // The letters and backgrounds hold one character for each plate in index order, hidden plates
    // included. nextDraw is what the generator gives after the board is finished.
    struct Case {
        BoardSetup setup;
        int stacks;
        std::uint64_t seed;
        std::u32string letters;  // '.' for a hidden plate
        std::vector<std::u32string> words;  // bottom to top
        std::string backgrounds;
        std::uint32_t nextDraw;
    };
    const std::vector<Case> cases{
        {{6, 0.5f, "CasualGame", true, 8, 3}, 10, 2024,
         U"....J.H...L.O..X...X.XA.LSH.RP....H...NIJPP..I.SL.A.J..NJ.MP..E.D.L..I....R...A.SABJO.E.J."
         U"IXPAEIEILM.SL.LSR.X.R...S.ILB...RHMM..A..M..AOL.O.RTT.L.J..O.XNMA.A.BB.........AT.N..IN..."
         U".PD.T.TE..JB.S.D..EN..ON.PJA.....TD...A.DIP.RILN...O.IE..NBEDENNXJ....O..NSAHOOTRNA...TM.S"
         U"XL..BTN.H..DOMB.D...O...IH.BA....TNDM.BD...LNDJO..MM...PA.DEO.H.D....AHN........MIOLS.SXH.",
         {U"JXNNEDEB", U"TALEH", U"IRHO", U"NRTOOHAS", U"OSBLNEPO", U"MLIEIEAP"},
         "777767077707077677767017600760777707770010677671676767700776771767677077770777676611676707"
         "661006006776070067671777176117770077770777776107076117176770706707676077777777711717766777"
         "761767607711707077117761766677777017770711671601777170677166100116777767766160106017776770"
         "167760171771671717770777667007777161776177701066777777761706171767777160777777777611171067",
         0x7c885df1u},
        {{12, 0.3f, "ProGame", false, 6, 3}, 11, 7,
         U"NPTPT.PD.C.TLWP.XA.V...SLQLEVO.EKX.LDJTODPWKC.VKPWI.K..S.KA.QLIF.RGIKNEIPXEH....C.OFPHUSYO"
         U"NRINJ.AUFOXTLNE..DI..JC.NO.JUA..GXUH.YP...ZCSNEAEEEUX.DG...U..QFJNYJ.XLWKKELW.FD.WKSQSS.OO"
         U"HX..YRD..TWIVE.DSCKFR..ET.CIG.PAI.G.TOW.D..VTXR...AZW.P..X.TTHKD.APK.JO.HRXIGLZWUVVXFEAVSH"
         U"VWNXF...LF.HL.YYRLC.T.EWSG.PRZDAFIDANNUHZJEGV.DAPURUVGVTENXUACOA.K.I.OR.XHSUDYVARTL.F.YCXV"
         U"L.G.OVTRPWEFWHD.W.CR.OD..O...DLUJ..S",
         {U"XRHLRY", U"INAFKT", U"VELQLS", U"SATRO", U"TTWSUO", U"NIRNOY", U"IOGJYU", U"EJZHUN", U"SENIE",
          U"EAENSC", U"SNHLDA", U"EFPHDO"},
         "112311432144244311114131322113414343221334422441241313132334313322432441423122433441424223"
         "111214234111431214312143244122113314312234411421443212342331134443412244231222332344311331"
         "124423323434313332131243133331441233224414431241322224124114241233324314333232331224121323"
         "434443124414214432111433414142122432212413133342222342114141142332332241214224212342324312"
         "423134243442441311424433233141313434",
         0x7627d023u},
    };
    const WordPool pool = SyntheticPool(200);
    for (const Case& c : cases) {
        Board board = MakeBoard(pool, c.seed, c.setup);
        // Fixes the ring count for the case whatever RingCount answers. The plates have to be
        // built again because MakeBoard already built them from its own Stacks.
        board.Stacks = c.stacks;
        board.BuildPlates();
        board.CreatePuzzle();
        std::u32string letters;
        std::string backgrounds;
        for (const Plate& plate : board.Plates) {
            letters.push_back(plate.Visible ? plate.Letter : U'.');
            // Each picture number stays below the BackgroundCount of 8, so it is a single digit
            // and position i of the text belongs to plate i.
            backgrounds += std::to_string(plate.Background);
        }
        EXPECT_TRUE(letters == c.letters) << "seed " << c.seed;
        EXPECT_EQ(BottomToTop(board.Words), c.words) << "seed " << c.seed;
        EXPECT_EQ(backgrounds, c.backgrounds) << "seed " << c.seed;
        // Catches draws that leave no trace on the board: one extra draw at the very end would
        // keep every letter and picture but shift this value.
        EXPECT_EQ(board.Random.NextUInt32(), c.nextDraw) << "seed " << c.seed;
    }
}

// FNV-1a over everything a generated board shows and the next draw, so one number stands for a board.
std::uint64_t Fingerprint(Board& board) {
    std::uint64_t hash = 14695981039346656037ULL;
    // Each value is mixed in whole, not byte by byte, by XOR and then multiplication. The result
    // depends on the order of the calls, so reordering them invalidates the recorded fingerprints.
    const auto mix = [&hash](std::uint64_t value) {
        hash ^= value;
        hash *= 1099511628211ULL;
    };
    for (const Plate& plate : board.Plates) {
        mix(plate.Letter);
        mix(plate.Visible);
        mix(plate.First);
        // The cast through a signed 64-bit type extends the sign, so a picture of -1 would be
        // mixed in as 0xFFFFFFFFFFFFFFFF.
        mix(static_cast<std::uint64_t>(static_cast<std::int64_t>(plate.Background)));
        for (const char32_t c : plate.DesignWord) mix(c);
    }
    for (const std::u32string& word : BottomToTop(board.Words))
        for (const char32_t c : word) mix(c);
    // This draw advances the board's generator, which is why the board is not const. Take one
    // fingerprint per board, as a second call would mix in a later draw.
    mix(board.Random.NextUInt32());
    return hash;
}

// The largest boards of the English list, as these seeds have always given them (recorded before the
// word index and the placement were made faster), with either matcher.
TEST(BoardPuzzleTests, GoldenLargestEnglishBoards) {
    std::ifstream file(std::string(LETTRIX_RESOURCE_DIR) + "/Dictionary/English.txt", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    const WordPool pool = LoadWordList(text.str());
    // A file that cannot be opened leaves the text empty. Stopping here reports that directly
    // instead of as a row of wrong fingerprints.
    ASSERT_FALSE(pool.empty());
    struct Case {
        BoardSetup setup;
        std::uint64_t seed;
        std::uint64_t fingerprint;
    };
    const Case cases[] = {
        {{50, 0.5f, "CasualGame", true, 8, 3}, 0, 0xDC1D02B8BEAFE365ULL},
        {{50, 0.5f, "CasualGame", true, 8, 3}, 9, 0xBEE21D4639FCD902ULL},
        {{50, 0.2f, "PracticeGame", false, 6, 4}, 3, 0x1D7B47382AA90DF2ULL},
        {{20, 0.4f, "ProGame", true, 7, 5}, 0xFFFFFFFF80000000ULL, 0xCADE57954176DE22ULL},
    };
    for (const Case& c : cases) {
        // Both matchers are held to the same number. As the fingerprint includes the next draw,
        // they must not only choose the same words but also use up the same random draws while
        // doing so.
        for (const WordMatcher matcher : {WordMatcher::Indexed, WordMatcher::Literal}) {
            Board board = MakeBoard(pool, c.seed, c.setup);
            board.Matcher = matcher;
            board.CreatePuzzle();
            EXPECT_EQ(Fingerprint(board), c.fingerprint)
                << "seed " << c.seed << (matcher == WordMatcher::Indexed ? " indexed" : " literal");
        }
    }
}

TEST(BoardPuzzleTests, SameSeedSameBoardOtherSeedOtherBoard) {
    const WordPool pool = SyntheticPool(500);
    Board a = MakeBoard(pool, 7);
    Board b = MakeBoard(pool, 7);
    Board c = MakeBoard(pool, 8);
    a.CreatePuzzle();
    b.CreatePuzzle();
    c.CreatePuzzle();
    auto letters = [](const Board& board) {
        std::u32string text;
        for (const Plate& plate : board.Plates) text.push_back(plate.Visible ? plate.Letter : U'.');
        return text;
    };
    EXPECT_EQ(letters(a), letters(b));
    EXPECT_EQ(BottomToTop(a.Words), BottomToTop(b.Words));
    // Comparing the generators shows that both boards also used the same number of draws, which
    // equal letters alone would not prove.
    EXPECT_EQ(a.Random, b.Random);
    EXPECT_NE(letters(a), letters(c));
}

TEST(BoardPuzzleTests, LastPlacedWordIsAskedFirst) {
    // With one word fewer to place, the same seed stops right after the same first placements.
    const WordPool pool = SyntheticPool(500);
    std::vector<std::u32string> previous;
    for (int target = 1; target <= 6; ++target) {
        BoardSetup setup;
        setup.target = target;
        Board board = MakeBoard(pool, 11, setup);
        // The ring count is held at 10 for all targets, because a board of another size would lead
        // the same seed to other placements.
        board.Stacks = 10;
        board.BuildPlates();
        board.CreatePuzzle();
        const auto words = BottomToTop(board.Words);
        // Has to stop the test on failure: std::equal below reads previous.size() words from the
        // start of this list and relies on it being at least that long.
        ASSERT_EQ(static_cast<int>(words.size()), target);
        // For target 3, previous holds the two words placed for target 2, and they must be the
        // bottom two of the three here.
        EXPECT_TRUE(std::equal(previous.begin(), previous.end(), words.begin())) << "target " << target;
        EXPECT_EQ(board.CatchWord(), words.back());
        previous = words;
    }
}

TEST(BoardPuzzleTests, PlacedWordsAreNeverRepeatedNorNested) {
    struct Case {
        const char* name;
        std::vector<std::u32string> words;
    };
    // The setup asks for ten words, yet each pool allows only one. Whichever of ABCD and ABCDEF is
    // placed first rules out the other, since one holds the other, so the count is 1 for every
    // seed.
    const std::vector<Case> cases{
        {"the only word is placed once", {U"WORD"}},
        {"a word that begins a placed word, or holds one", {U"ABCD", U"ABCDEF"}},
        {"a word inside a placed word", {U"BCDE", U"ABCDEF"}},
    };
    for (const Case& c : cases) {
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            Board board = MakeBoard(MakePool(c.words), seed);
            board.CreatePuzzle();
            EXPECT_EQ(board.WordCountActual, 1) << c.name << " seed " << seed;
        }
    }
}

TEST(BoardPuzzleTests, HideRateSetsTheShareOfHiddenFreePlates) {
    const WordPool pool = SyntheticPool(500);
    struct Case {
        float hideRate;
        double lowest, highest;  // share of hidden plates among those no word covers
    };
    // Rates 0 and 1 must be met exactly, while 0.5 is a matter of chance and gets a margin from
    // 0.4 to 0.6.
    for (const Case c : {Case{0.0f, 0.0, 0.0}, Case{0.5f, 0.4, 0.6}, Case{1.0f, 1.0, 1.0}}) {
        BoardSetup setup;
        setup.target = 20;
        setup.hideRate = c.hideRate;
        Board board = MakeBoard(pool, 5, setup);
        board.CreatePuzzle();
        // Plates under words stay visible whatever the rate, so they are left out of the share.
        // Counting them would make a rate of 1 fall short of 1.0.
        std::set<int> covered;
        for (const Plate& plate : board.Plates)
            if (plate.First)
                for (const int at : WordPlates(board, plate.Index)) covered.insert(at);
        int free = 0, hidden = 0;
        for (const Plate& plate : board.Plates) {
            if (covered.count(plate.Index)) continue;
            ++free;
            if (!plate.Visible) ++hidden;
        }
        const double share = static_cast<double>(hidden) / free;
        EXPECT_GE(share, c.lowest) << "hide rate " << c.hideRate;
        EXPECT_LE(share, c.highest) << "hide rate " << c.hideRate;
    }
}

TEST(BoardPuzzleTests, PoolsWithoutUsableWordsGiveAnEmptyHiddenBoard) {
    struct Case {
        const char* name;
        WordPool pool;
    };
    // The second pool has words of 3 and 10 letters, one on each side of the usable lengths 4 to
    // 8, so it must behave like the empty pool.
    const std::vector<Case> cases{
        {"empty pool", {}},
        {"only lengths that never fit", MakePool({U"ABC", U"ABCDEFGHIJ"})},
    };
    for (const Case& c : cases) {
        Board board = MakeBoard(c.pool, 3);
        board.CreatePuzzle();
        EXPECT_EQ(board.WordCountActual, 0) << c.name;
        EXPECT_TRUE(board.Words.empty()) << c.name;
        for (const Plate& plate : board.Plates) {
            ASSERT_FALSE(plate.Visible) << c.name;
            ASSERT_TRUE(plate.IsEmpty()) << c.name;
        }
        // size() counts the lengths in the pool. A lookup with [] for a missing length would
        // insert an empty entry and raise it.
        EXPECT_EQ(board.WordPool.size(), c.pool.size()) << c.name << ": no length was added";
    }
}

TEST(BoardPuzzleTests, PoolWithGapsInItsLengthsStillPlacesWords) {
    Board board = MakeBoard(MakePool({U"WORD", U"TREE", U"GARDEN", U"FOREST", U"STONE"}), 4);
    // Leaves lengths 4 and 6 with a gap between them. The search has to step over 5 and 7 without
    // finding words there and without adding those entries.
    board.WordPool.erase(5);
    board.CreatePuzzle();
    EXPECT_GT(board.WordCountActual, 0);
    EXPECT_EQ(board.WordPool.count(5), std::size_t{0});
    EXPECT_EQ(board.WordPool.count(7), std::size_t{0});
}

TEST(BoardPuzzleTests, BackgroundsMarkExactlyThePlatesThatCanStartTheCatchWord) {
    const WordPool pool = SyntheticPool(500);
    struct Case {
        std::string type;
        bool displayFirstLetter;
        int colors;
        std::size_t otherColours;  // distinct pictures of the plates that cannot start the word
    };
    // The highest picture is the colour count, so three colours mean pictures 0 to 3. The casual
    // game keeps one as the mark and leaves 3 for the rest; the practice game uses one fewer.
    // Without first-letter marking all plates are counted as others, which gives all 4.
    const std::vector<Case> cases{
        {"CasualGame", true, 3, 3},
        {"PracticeGame", true, 3, 2},
        {"ProGame", false, 3, 4},
        {"CasualGame", true, 5, 5},
    };
    for (const Case& c : cases) {
        BoardSetup setup;
        setup.type = c.type;
        setup.displayFirstLetter = c.displayFirstLetter;
        setup.colors = c.colors;
        Board board = MakeBoard(pool, 21, setup);
        board.CreatePuzzle();
        const std::u32string catchWord = board.CatchWord();
        std::set<int> starters, others;
        for (const Plate& plate : board.Plates) {
            ASSERT_GE(plate.Background, 0);
            ASSERT_LT(plate.Background, board.BackgroundCount);
            // Empty plates count as starters too, so hidden plates are expected to carry the mark
            // picture just like those showing the first letter.
            const bool starts = plate.IsEmpty() || plate.Letter == catchWord.front();
            (c.displayFirstLetter && starts ? starters : others).insert(plate.Background);
        }
        SCOPED_TRACE(c.type + " colours " + std::to_string(c.colors));
        EXPECT_EQ(others.size(), c.otherColours);
        if (c.displayFirstLetter) {
            // Guards the next line, which reads the first element of the set and needs it to
            // exist.
            ASSERT_EQ(starters.size(), std::size_t{1});
            EXPECT_FALSE(others.count(*starters.begin())) << "the mark picture is used for nothing else";
        }
    }
}

TEST(BoardPuzzleTests, ShuffleBackgroundsLeavesRevealedPlatesAlone) {
    Board board = MakeBoard(SyntheticPool(200), 2);
    board.CreatePuzzle();
    // The shuffle draws new pictures for the board but must pass over a revealed plate, so the
    // picture set here has to survive repeated rounds.
    board.Plates[10].Reveal(Plate::RevealedPicture, GameColor{1.0f, 1.0f, 1.0f});
    for (int round = 0; round < 5; ++round) {
        board.ShuffleBackgrounds();
        EXPECT_EQ(board.Plates[10].Background, Plate::RevealedPicture);
    }
}

TEST(BoardPuzzleTests, TooFewBackgroundPicturesAreRefusedBeforeAnyChange) {
    struct Case {
        std::string type;
        bool displayFirstLetter;
        int colors, pictures;
    };
    // The highest picture drawn is the colour count (or 1 when first letters are marked).
    for (const Case& c : {Case{"CasualGame", true, 3, 3}, Case{"ProGame", false, 3, 3},
                          Case{"PracticeGame", true, 1, 1}, Case{"CasualGame", true, 3, 0}}) {
        BoardSetup setup;
        setup.type = c.type;
        setup.displayFirstLetter = c.displayFirstLetter;
        setup.colors = c.colors;
        Board board = MakeBoard(SyntheticPool(50), 1, setup);
        board.BackgroundCount = c.pictures;
        // A copy of the generator taken before the call. Equality afterwards proves that the
        // refusal came before the first random draw.
        const Random before = board.Random;
        EXPECT_THROW(board.CreatePuzzle(), base::InvalidOperationException) << c.type;
        EXPECT_EQ(board.Random, before) << c.type;
        EXPECT_THROW(board.ShuffleBackgrounds(), base::InvalidOperationException) << c.type;
        // Pictures run from 0 to the colour count, so three colours need 4. The minimum of 2
        // covers the mark picture 1. The same board must then generate normally, which shows that
        // the refused call left it usable.
        board.BackgroundCount = std::max(c.colors + 1, 2);
        EXPECT_NO_THROW(board.CreatePuzzle()) << c.type;
    }
}

}  // namespace
