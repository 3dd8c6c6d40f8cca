#pragma once
// The column board of one game: its plates, the placement of the words from the word pool, the
// filler letters and plate colours, and the two questions play asks of it. No screen code: the
// game object owns or derives from this class and the play screen draws what it holds.

#include <array>
#include <memory>
#include <stack>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/Plate.h"
#include "puzzle/PuzzleConsts.h"
#include "puzzle/Random.h"
#include "puzzle/WordIndex.h"
#include "puzzle/WordList.h"
#include "puzzle/WordSet.h"

// How `Board::Match` finds the words that fit a pattern; both give the same word for the same draws.
enum class WordMatcher {
    Indexed,  // bitsets of the word index
    Literal,  // a scan of the pool's words with a matcher built from the pattern
};

class Board {
public:
    // Number of entries of a neighbour array; entry d is direction d.
    static constexpr int DirectionCount = 7;
    // Reading direction: ring above, previous position (half a plate to the right on screen).
    static constexpr int Rising = 1;
    // Reading direction: same ring, previous position (one plate to the right on screen).
    static constexpr int Level = 4;
    // Reading direction: ring below, same position (half a plate to the right on screen).
    static constexpr int Falling = 6;
    // Shortest word that is ever placed or matched.
    static constexpr int MinimumLength = PuzzleConsts::MinimumLength;
    // The character a pattern holds for a plate without a letter.
    static constexpr char32_t AnyCharacter = WordIndex::AnyCharacter;

    // Seven plate indexes, -1 where there is no neighbour.
    using Neighbours = std::array<int, DirectionCount>;

    // The game object derives from the board.
    virtual ~Board() = default;

    // Plates per ring.
    int Perimeters = PuzzleConsts::Perimeters;
    // Number of rings.
    int Stacks = PuzzleConsts::MinimumStacks;
    // How many words to place.
    int WordCountTarget = PuzzleConsts::MinimumWordCountTarget;
    // How many words were placed.
    int WordCountActual = 0;
    // Words caught so far.
    int WordCatches = 0;
    // Chance that a free plate is hidden by the fill.
    float HideRate = PuzzleConsts::HideMax;
    // Number of plate colours in play (the "Colors" option).
    int ColorVariation = 3;
    // Longest word of the mode.
    int MaximumLength = 8;
    // Whether the plates that can start the catch word get the first shuffled picture.
    bool DisplayFirstLetter = true;
    // Class name of the game object, such as "PracticeGame".
    std::string Type;
    // The dictionary: word length -> words in list order.
    ::WordPool WordPool;
    // Words still to find; the top is the catch word.
    std::stack<std::u32string, std::vector<std::u32string>> Words;
    // All plates, in creation (ring) order.
    std::vector<Plate> Plates;
    // Source of every random choice of the board.
    ::Random Random;
    // Number of background pictures the plates are coloured from; must exceed the colours in play.
    int BackgroundCount = 0;
    // The matcher `Match` uses; Indexed builds an index of `WordPool` on first use when none was set.
    WordMatcher Matcher = WordMatcher::Indexed;

    // Ring count for a word-count target: 10 up to 8 words, then one ring per 5 words, at most 15.
    static int RingCount(int wordCountTarget);

    // Adds the words of list `dictionaryId` from `source` to `WordPool`; fails as the source or the list text does.
    void LoadWords(const WordListSource& source, int dictionaryId);
    // Replaces `Plates` by Stacks × Perimeters empty, visible plates in ring order.
    void BuildPlates();
    // The top of `Words`; empty when no word is left.
    std::u32string CatchWord() const;

    // The neighbour indexes of plate i (entry d = direction d, entry 3 = the plate itself).
    Neighbours GetPlateNeighbours(int i) const;
    // Entry d of GetPlateNeighbours(i); -1 when that neighbour does not exist.
    int GetPlateNeighbour(int i, int d) const;

    // The pattern of letters ('*' for none) along direction d from plate i, as word placement reads it.
    std::u32string Sequence(int i, int d) const;
    // A pool word that fits the pattern, possibly shorter; empty when none. Draws once when it answers.
    std::u32string Match(const std::u32string& pattern, int minimumCross);
    // Writes `word` from plate i in direction d; false (board unchanged) when it does not fit.
    bool AddText(int i, const std::u32string& word, int d);

    // Places the words, fills or hides the free plates, removes islands and colours the plates.
    virtual void CreatePuzzle();
    // Shuffles the background pictures and gives every unrevealed plate one for the catch word.
    void ShuffleBackgrounds();

    // The direction (1, 4 or 6) in which the catch word reads from plate `plate`; -1 when none.
    int TargetDirection(int plate) const;
    // Finds where the catch word through `plate` starts; moves `plate` there and answers the direction, or -1.
    int StartPlateAndDirection(int& plate) const;

    // Uses this index for `Match`; it must have been built from a pool equal to `WordPool`.
    void SetWordIndex(std::shared_ptr<const WordIndex> index);
    // Builds an index of the current `WordPool`, uses it and answers it for other boards of the same pool.
    std::shared_ptr<const WordIndex> BuildWordIndex();

private:
    // The pool's word sets by length, looked up once per board and checked against the index on first use.
    class PoolView;
    struct Cursor;

    // Writes Sequence(i, d) into `pattern` (empty when it is too short); `i` must be a plate.
    void SequenceInto(int i, int d, std::u32string& pattern) const;
    // The pool word Match answers, or null; the word lives in `WordPool`.
    const std::u32string* MatchWord(std::u32string_view pattern, int minimumCross, PoolView& view);
    // Fails unless `Plates` holds Stacks × Perimeters plates.
    void CheckPlatesBuilt() const;
    // Fails unless i is the index of a plate.
    void CheckPlate(int i) const;
    // Fails when the background pictures cannot cover the colour indexes the shuffle may draw.
    void CheckBackgroundCount() const;
    // One word drawn from the words of WordPool[pattern length] that fit `pattern`; null (no draw) when none.
    const std::u32string* DrawIndexed(std::u32string_view pattern, PoolView& view);
    // The same answer and draw as DrawIndexed, by scanning the pool with a matcher built from the pattern.
    const std::u32string* DrawLiteral(std::u32string_view pattern, PoolView& view);

    std::shared_ptr<const WordIndex> _wordIndex;
};
