#include "puzzle/Board.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "base/Exceptions.h"

namespace {

// Whether `needle` occurs in `haystack`; words are short, so a direct scan beats the generic search.
bool Contains(std::u32string_view haystack, std::u32string_view needle) {
    if (needle.size() > haystack.size()) return false;
    if (needle.empty()) return true;
    for (std::size_t at = 0; at + needle.size() <= haystack.size(); ++at) {
        std::size_t j = 0;
        while (j < needle.size() && haystack[at + j] == needle[j]) ++j;
        if (j == needle.size()) return true;
    }
    return false;
}

// One bit per letter class (code point modulo 64): a word's mask holds the masks of its parts.
std::uint64_t LetterMask(std::u32string_view word) {
    std::uint64_t mask = 0;
    for (const char32_t c : word) mask |= std::uint64_t{1} << (c & 63U);
    return mask;
}

// Unicode white space: such a plate shows nothing readable, so a pattern treats it as free.
bool IsWhiteSpace(char32_t c) {
    if (c > 0x20 && c < 0x85) return false;  // printable ASCII, the common case
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

int LetterCount(std::u32string_view pattern) {
    return static_cast<int>(std::count_if(pattern.begin(), pattern.end(), [](char32_t c) { return c != Board::AnyCharacter; }));
}

// Order of `keys` by a stable sort, so equal keys keep their order.
std::vector<std::size_t> StableOrder(const std::vector<double>& keys) {
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto less = [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; };
    if (order.size() > 64) {
        std::stable_sort(order.begin(), order.end(), less);
        return order;
    }
    // A few dozen keys: an insertion sort, stable too, needs no buffer.
    for (std::size_t i = 1; i < order.size(); ++i) {
        const std::size_t moving = order[i];
        std::size_t j = i;
        for (; j > 0 && less(moving, order[j - 1]); --j) order[j] = order[j - 1];
        order[j] = moving;
    }
    return order;
}


// The empty plates in index order as a bitset: the n-th is found by counting bits a word at a time,
// and one is removed by clearing its bit, so placing words does not shift a long list each time.
class FreePlates {
public:
    explicit FreePlates(const std::vector<Plate>& plates) : _bits((plates.size() + 63) / 64, 0) {
        for (std::size_t i = 0; i < plates.size(); ++i) {
            if (!plates[i].IsEmpty()) continue;
            _bits[i / 64] |= std::uint64_t{1} << (i % 64);
            ++_count;
        }
    }
    // Number of free plates.
    int Count() const { return _count; }
    // Marks plate `i` as taken; nothing happens when it is not free.
    void Remove(int i) {
        const auto index = static_cast<std::size_t>(i);
        if (index / 64 >= _bits.size()) return;
        const std::uint64_t bit = std::uint64_t{1} << (index % 64);
        if ((_bits[index / 64] & bit) == 0) return;
        _bits[index / 64] &= ~bit;
        --_count;
    }
    // The index of the n-th free plate (from 0) in index order; needs n < Count().
    int Nth(int n) const {
        auto left = static_cast<std::size_t>(n);
        for (std::size_t word = 0; word < _bits.size(); ++word) {
            std::uint64_t bits = _bits[word];
            const auto inWord = static_cast<std::size_t>(std::popcount(bits));
            if (left >= inWord) {
                left -= inWord;
                continue;
            }
            // Halve the word until one bit is left: the free plates are dense, so clearing bits one by one is slow.
            std::size_t at = 0;
            for (unsigned width = 32; width > 0; width /= 2) {
                const std::uint64_t low = bits & ((std::uint64_t{1} << width) - 1);
                const auto inLow = static_cast<std::size_t>(std::popcount(low));
                if (left >= inLow) {
                    left -= inLow;
                    bits >>= width;
                    at += width;
                } else {
                    bits = low;
                }
            }
            return static_cast<int>(word * 64 + at);
        }
        return -1;  // unreachable when n < Count()
    }

private:
    std::vector<std::uint64_t> _bits;
    int _count = 0;
};

}  // namespace

// A plate as (ring, position in ring), so walking a direction needs no division.
struct Board::Cursor {
    int Ring = 0;
    int At = 0;

    Cursor(const Board& board, int i) : Ring(i / board.Perimeters), At(i % board.Perimeters) {}
    // The plate index.
    int Index(const Board& board) const { return Ring * board.Perimeters + At; }
    // Moves to the neighbour in direction d (as GetPlateNeighbour); false (cursor unchanged) when there is none.
    bool Advance(const Board& board, int d) {
        const int last = board.Perimeters - 1;
        switch (d) {
            case 0:
                if (Ring >= board.Stacks - 1) return false;
                ++Ring;
                return true;
            case 1:
                if (Ring >= board.Stacks - 1) return false;
                ++Ring;
                At = At == 0 ? last : At - 1;
                return true;
            case 2: At = At == last ? 0 : At + 1; return true;
            case 3: return true;
            case 4: At = At == 0 ? last : At - 1; return true;
            case 5:
                if (Ring <= 0) return false;
                --Ring;
                At = At == last ? 0 : At + 1;
                return true;
            default:
                if (Ring <= 0) return false;
                --Ring;
                return true;
        }
    }
};

class Board::PoolView {
public:
    explicit PoolView(const ::WordPool& pool) : _pool(pool) {}

    // The words of `length`, null when the pool has none; never adds a set to the pool.
    const WordSet* Set(int length) {
        if (length < 0 || length >= CachedLengths) return Find(length);
        Entry& entry = _entries[static_cast<std::size_t>(length)];
        if (!entry.LookedUp) {
            entry.Set = Find(length);
            entry.LookedUp = true;
        }
        return entry.Set;
    }
    // Whether the index was already found to agree with the pool on `length`; marks it so.
    bool CheckedOnce(int length) {
        if (length < 0 || length >= CachedLengths) return false;
        const bool checked = _entries[static_cast<std::size_t>(length)].Checked;
        _entries[static_cast<std::size_t>(length)].Checked = true;
        return checked;
    }

private:
    static constexpr int CachedLengths = 32;
    struct Entry {
        const WordSet* Set = nullptr;
        bool LookedUp = false;
        bool Checked = false;
    };

    const WordSet* Find(int length) const {
        const auto found = _pool.find(length);
        return found == _pool.end() ? nullptr : &found->second;
    }

    const ::WordPool& _pool;
    std::array<Entry, CachedLengths> _entries{};
};

int Board::RingCount(int wordCountTarget) {
    if (wordCountTarget <= PuzzleConsts::MinimumStackWords) return PuzzleConsts::MinimumStacks;
    const double rings = static_cast<double>(wordCountTarget - PuzzleConsts::MinimumStackWords) /
                             PuzzleConsts::WordPerStack + PuzzleConsts::MinimumStacks;
    return std::min(PuzzleConsts::MaximumStacks, static_cast<int>(std::ceil(rings)));
}

void Board::LoadWords(const WordListSource& source, int dictionaryId) {
    if (!source) throw base::InvalidOperationException("No word-list source to read dictionary " + std::to_string(dictionaryId));
    ::WordPool loaded = LoadWordList(source(dictionaryId));
    for (auto& [length, words] : loaded)
        for (const std::u32string& word : words.Words()) WordPool[length].Add(word);
}

void Board::BuildPlates() {
    if (Perimeters <= 0 || Stacks <= 0) throw base::ArgumentException("A column needs rings and plates.");
    Plates.clear();
    Plates.resize(static_cast<std::size_t>(Stacks) * static_cast<std::size_t>(Perimeters));
    for (std::size_t i = 0; i < Plates.size(); ++i) Plates[i].Index = static_cast<int>(i);
}

std::u32string Board::CatchWord() const { return Words.empty() ? std::u32string() : Words.top(); }

void Board::CheckPlatesBuilt() const {
    if (Perimeters <= 0 || Stacks <= 0 ||
        Plates.size() != static_cast<std::size_t>(Stacks) * static_cast<std::size_t>(Perimeters))
        throw base::InvalidOperationException("The plates do not match the ring count; build them first.");
}

void Board::CheckPlate(int i) const {
    CheckPlatesBuilt();
    if (i < 0 || static_cast<std::size_t>(i) >= Plates.size())
        throw base::ArgumentException("There is no plate with this index.");
}

Board::Neighbours Board::GetPlateNeighbours(int i) const {
    const int p = Perimeters;
    if (p <= 0 || Stacks <= 0 || i < 0 || i >= Stacks * p)
        throw base::ArgumentException("There is no plate with this index.");
    const int t = i / p;
    const int k = i % p;
    const bool above = t < Stacks - 1;
    const bool below = t > 0;
    return {
        above ? i + p : -1,
        above ? (k == 0 ? i + 2 * p - 1 : i + p - 1) : -1,
        k == p - 1 ? i + 1 - p : i + 1,
        i,
        k == 0 ? i + p - 1 : i - 1,
        below ? (k == p - 1 ? i - 2 * p + 1 : i - p + 1) : -1,
        below ? i - p : -1,
    };
}

int Board::GetPlateNeighbour(int i, int d) const {
    if (d < 0 || d >= DirectionCount) throw base::ArgumentException("A direction is a number from 0 to 6.");
    const int p = Perimeters;
    if (p <= 0 || Stacks <= 0 || i < 0 || i >= Stacks * p)
        throw base::ArgumentException("There is no plate with this index.");
    // Entry d of GetPlateNeighbours(i), computed alone.
    const int t = i / p;
    const int k = i % p;
    switch (d) {
        case 0: return t < Stacks - 1 ? i + p : -1;
        case 1: return t < Stacks - 1 ? (k == 0 ? i + 2 * p - 1 : i + p - 1) : -1;
        case 2: return k == p - 1 ? i + 1 - p : i + 1;
        case 3: return i;
        case 4: return k == 0 ? i + p - 1 : i - 1;
        case 5: return t > 0 ? (k == p - 1 ? i - 2 * p + 1 : i - p + 1) : -1;
        default: return t > 0 ? i - p : -1;
    }
}

std::u32string Board::Sequence(int i, int d) const {
    CheckPlate(i);
    if (MaximumLength > 1 && (d < 0 || d >= DirectionCount))
        throw base::ArgumentException("A direction is a number from 0 to 6.");
    std::u32string pattern;
    SequenceInto(i, d, pattern);
    return pattern;
}

void Board::SequenceInto(int i, int d, std::u32string& pattern) const {
    const auto length = static_cast<std::size_t>(std::max(MaximumLength, 0));
    pattern.resize(length);
    Cursor cursor(*this, i);
    std::size_t count = 0;
    for (const Plate* plate = &Plates[static_cast<std::size_t>(i)]; count < length; ++count) {
        if (count > 0) {
            bool ends = !cursor.Advance(*this, d);
            if (!ends) {
                plate = &Plates[static_cast<std::size_t>(cursor.Index(*this))];
                ends = plate->First;
            }
            if (ends) {
                // Cut short by the edge or another word: answered as read, however short.
                pattern.resize(count);
                return;
            }
        }
        const char32_t letter = plate->Letter;
        pattern[count] = letter == 0 || IsWhiteSpace(letter) ? AnyCharacter : letter;
    }
    if (static_cast<int>(count) < MinimumLength) pattern.clear();
}

std::u32string Board::Match(const std::u32string& pattern, int minimumCross) {
    PoolView view(WordPool);
    const std::u32string* word = MatchWord(pattern, minimumCross, view);
    return word == nullptr ? std::u32string() : *word;
}

const std::u32string* Board::MatchWord(std::u32string_view pattern, int minimumCross, PoolView& view) {
    const int length = static_cast<int>(pattern.size());
    if (length < MinimumLength || length > MaximumLength) return nullptr;
    // Letters of the prefix being tried, kept as the prefix shrinks.
    int letters = LetterCount(pattern);
    if (letters < minimumCross) return nullptr;
    for (int n = length; n >= MinimumLength; --n) {
        const auto size = static_cast<std::size_t>(n);
        if (n < length) {
            // A word may not run straight into a letter.
            if (pattern[size] != AnyCharacter) {
                --letters;
                continue;
            }
            if (letters < minimumCross) return nullptr;
        }
        const std::u32string_view prefix = pattern.substr(0, size);
        const std::u32string* word =
            Matcher == WordMatcher::Indexed ? DrawIndexed(prefix, view) : DrawLiteral(prefix, view);
        if (word != nullptr && !word->empty()) return word;
    }
    return nullptr;
}

const std::u32string* Board::DrawLiteral(std::u32string_view pattern, PoolView& view) {
    // A length the dictionary lacks has no words; looking it up must not add an empty set.
    const WordSet* set = view.Set(static_cast<int>(pattern.size()));
    if (set == nullptr) return nullptr;
    std::vector<const std::u32string*> found;
    for (const std::u32string& word : set->Words())
        if (WordIndex::Fits(pattern, word)) found.push_back(&word);
    if (found.empty()) return nullptr;
    return found[static_cast<std::size_t>(Random.Next(0, static_cast<int>(found.size())))];
}

const std::u32string* Board::DrawIndexed(std::u32string_view pattern, PoolView& view) {
    if (!_wordIndex) BuildWordIndex();
    const int n = static_cast<int>(pattern.size());
    const WordSet* set = view.Set(n);
    const std::size_t poolCount = set == nullptr ? 0 : set->Size();
    if (!view.CheckedOnce(n) && _wordIndex->WordCount(n) != poolCount)
        throw base::InvalidOperationException("The word index was not built from this word pool.");
    if (poolCount == 0) return nullptr;
    const std::optional<std::size_t> number = _wordIndex->SelectMatch(
        pattern, [this](std::size_t count) { return Random.Next(0, static_cast<int>(count)); });
    if (!number) return nullptr;
    return &set->Words()[*number];
}

bool Board::AddText(int i, const std::u32string& word, int d) {
    const int length = static_cast<int>(word.size());
    if (length < MinimumLength || length > MaximumLength) return false;
    if (i < 0 || static_cast<std::size_t>(i) >= Plates.size()) return false;
    CheckPlatesBuilt();
    // 0 means "no letter" on a plate, so such a word could never be read back.
    if (word.find(char32_t{0}) != std::u32string::npos) return false;
    if (d < 0 || d >= DirectionCount) throw base::ArgumentException("A direction is a number from 0 to 6.");
    // Walk first: a word that would leave the board is not placed at all.
    Cursor end(*this, i);
    for (int j = 1; j < length; ++j)
        if (!end.Advance(*this, d)) return false;
    Plate& start = Plates[static_cast<std::size_t>(i)];
    start.First = true;
    start.DesignWord = word;
    Cursor cursor(*this, i);
    for (int j = 0; j < length; ++j) {
        if (j > 0) cursor.Advance(*this, d);
        Plates[static_cast<std::size_t>(cursor.Index(*this))].Letter = word[static_cast<std::size_t>(j)];
    }
    return true;
}

void Board::CreatePuzzle() {
    CheckPlatesBuilt();
    CheckBackgroundCount();

    // Placed words point into WordPool, which placement does not change.
    std::vector<const std::u32string*> placed;
    placed.reserve(static_cast<std::size_t>(std::clamp(WordCountTarget, 0, PuzzleConsts::TryCount)));
    std::vector<std::uint64_t> placedMasks;  // LetterMask of each placed word
    placedMasks.reserve(placed.capacity());
    std::vector<char32_t> usedLetters;  // in first-use order
    // Which letters below SeenBits are in usedLetters; rarer ones are looked up in it.
    constexpr char32_t SeenBits = 1024;
    std::array<std::uint64_t, SeenBits / 64> seen{};

    // The empty plates in index order; only a placed word changes it, so it is kept, not rebuilt.
    FreePlates free(Plates);
    PoolView view(WordPool);
    constexpr std::array<int, 3> directions{Rising, Falling, Level};
    // The patterns of one attempt, kept across attempts so reading them allocates nothing.
    std::array<std::u32string, 3> patterns;
    for (std::u32string& pattern : patterns) pattern.reserve(static_cast<std::size_t>(std::max(MaximumLength, 0)));

    for (int attempts = 0; attempts < PuzzleConsts::TryCount;) {
        if (free.Count() == 0) break;
        const int s = free.Nth(Random.Next(0, free.Count()));

        std::array<const std::u32string*, 3> candidates{};
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            SequenceInto(s, directions[c], patterns[c]);
            candidates[c] = MatchWord(patterns[c], PuzzleConsts::CrossCount, view);
        }

        // A candidate equal to, inside or around a placed word is refused. Refusing it only when its turn
        // comes gives the same board as refusing all three first: the check draws nothing.
        // A word holds another only if it holds all its letters: the masks rule out most pairs cheaply.
        const auto refused = [&placed, &placedMasks](const std::u32string& candidate) {
            const std::uint64_t mask = LetterMask(candidate);
            for (std::size_t w = 0; w < placed.size(); ++w) {
                const std::uint64_t other = placedMasks[w];
                const std::u32string& word = *placed[w];
                if ((mask & ~other) == 0 && Contains(word, candidate)) return true;
                if ((other & ~mask) == 0 && Contains(candidate, word)) return true;
            }
            return false;
        };

        // Preference orders as positions in `candidates` (Rising, Falling, Level).
        constexpr std::array<std::array<int, 3>, 3> preferences{{{0, 1, 2}, {1, 2, 0}, {2, 0, 1}}};
        const int r = Random.Next(0, 3);
        for (const int c : preferences[static_cast<std::size_t>(r)]) {
            const std::u32string* candidate = candidates[static_cast<std::size_t>(c)];
            const int direction = directions[static_cast<std::size_t>(c)];
            if (candidate == nullptr || static_cast<int>(candidate->size()) < MinimumLength || refused(*candidate))
                continue;
            if (!AddText(s, *candidate, direction)) continue;
            placed.push_back(candidate);
            placedMasks.push_back(LetterMask(*candidate));
            // The plates of the new word are no longer free.
            Cursor cursor(*this, s);
            for (int j = 0; j < static_cast<int>(candidate->size()); ++j) {
                free.Remove(cursor.Index(*this));
                if (!cursor.Advance(*this, direction)) break;
            }
            for (const char32_t letter : *candidate) {
                if (letter < SeenBits) {
                    std::uint64_t& word = seen[letter / 64];
                    const std::uint64_t bit = std::uint64_t{1} << (letter % 64);
                    if ((word & bit) == 0) usedLetters.push_back(letter);
                    word |= bit;
                } else if (std::find(usedLetters.begin(), usedLetters.end(), letter) == usedLetters.end()) {
                    usedLetters.push_back(letter);
                }
            }
            break;
        }

        ++attempts;
        if (static_cast<int>(placed.size()) >= WordCountTarget) break;
    }

    // Shuffle the used letters: one key per letter, equal keys keep their order.
    std::vector<double> keys(usedLetters.size());
    for (double& key : keys) key = Random.NextDouble();
    std::vector<char32_t> letters;
    letters.reserve(usedLetters.size());
    for (const std::size_t at : StableOrder(keys)) letters.push_back(usedLetters[at]);

    // Fill. With no letters to draw from, every free plate is hidden (and nothing is drawn).
    for (Plate& plate : Plates) {
        if (!plate.IsEmpty()) continue;
        if (!letters.empty() && plate.Visible && Random.NextDouble() > static_cast<double>(HideRate))
            plate.Letter = letters[static_cast<std::size_t>(Random.Next(0, static_cast<int>(letters.size())))];
        else
            plate.Visible = false;
    }

    // Remove islands on the live board (the plate itself counts as one of its neighbours).
    const int p = Perimeters;
    const int plateCount = static_cast<int>(Plates.size());
    const auto shown = [this](int i) { return static_cast<int>(Plates[static_cast<std::size_t>(i)].Visible); };
    for (int i = 0, at = 0; i < plateCount; ++i, at = at == p - 1 ? 0 : at + 1) {
        Plate& plate = Plates[static_cast<std::size_t>(i)];
        if (!plate.Visible) continue;
        int visible = 0;
        if (plate.Index == i) {
            // The seven entries of GetPlateNeighbours, with the position in the ring known.
            const int before = at == 0 ? i + p - 1 : i - 1;  // same ring, one plate back
            const int after = at == p - 1 ? i + 1 - p : i + 1;
            if (i + p < plateCount) visible += shown(i + p) + shown(before + p);
            visible += shown(after) + 1 + shown(before);
            if (i >= p) visible += shown(after - p) + shown(i - p);
        } else {
            for (const int n : GetPlateNeighbours(plate.Index))
                if (n >= 0 && Plates[static_cast<std::size_t>(n)].Visible) ++visible;
        }
        if (visible == 1) {
            plate.Letter = 0;
            plate.Visible = false;
        }
    }

    WordCountActual = static_cast<int>(placed.size());
    std::vector<std::u32string> stack;
    stack.reserve(placed.size());
    for (const std::u32string* word : placed) stack.push_back(*word);
    Words = decltype(Words)(std::move(stack));
    WordCatches = 0;
    ShuffleBackgrounds();
}

void Board::CheckBackgroundCount() const {
    // The highest picture index the colouring can ask for (Next answers its minimum for an empty range).
    int highest = 0;
    if (DisplayFirstLetter) {
        const int end = Type == "PracticeGame" ? ColorVariation : ColorVariation + 1;
        highest = std::max(1, end - 1);
    } else {
        highest = std::max(0, ColorVariation);
    }
    if (BackgroundCount <= highest)
        throw base::InvalidOperationException("There are fewer background pictures than plate colours in play.");
}

void Board::ShuffleBackgrounds() {
    CheckBackgroundCount();
    std::vector<double> keys(static_cast<std::size_t>(BackgroundCount));
    for (double& key : keys) key = Random.NextDouble();
    const std::vector<std::size_t> pictures = StableOrder(keys);

    // The catch word's first letter, if there is one; 0 never equals a lettered plate's letter.
    const bool hasFirst = !Words.empty() && !Words.top().empty();
    const char32_t first = hasFirst ? Words.top().front() : 0;
    const bool practice = Type == "PracticeGame";
    for (Plate& plate : Plates) {
        if (plate.Revealed()) continue;
        int at = 0;
        if (DisplayFirstLetter && (plate.IsEmpty() || (hasFirst && first == plate.Letter)))
            at = 0;
        else if (DisplayFirstLetter)
            at = Random.Next(1, practice ? ColorVariation : ColorVariation + 1);
        else
            at = Random.Next(0, ColorVariation + 1);
        plate.Background = static_cast<int>(pictures[static_cast<std::size_t>(at)]);
    }
}

int Board::TargetDirection(int plate) const {
    CheckPlate(plate);
    const std::u32string catchWord = CatchWord();
    // Without a catch word nothing can be read (an empty plate would otherwise "spell" the empty word).
    if (catchWord.empty()) return -1;
    for (const int d : {Rising, Level, Falling}) {
        std::u32string text;
        int current = plate;
        if (const char32_t letter = Plates[static_cast<std::size_t>(current)].Letter) text.push_back(letter);
        for (std::size_t appended = 0; appended + 1 < catchWord.size(); ++appended) {
            current = GetPlateNeighbour(current, d);
            if (current < 0) break;
            if (const char32_t letter = Plates[static_cast<std::size_t>(current)].Letter) text.push_back(letter);
        }
        if (text == catchWord) return d;
    }
    return -1;
}

int Board::StartPlateAndDirection(int& plate) const {
    CheckPlate(plate);
    const std::size_t length = CatchWord().size();
    constexpr std::array<std::array<int, 2>, 3> pairs{{{Rising, 5}, {Level, 2}, {Falling, 0}}};
    for (const auto& [forward, backward] : pairs) {
        int current = plate;
        for (std::size_t looked = 0; looked < length && current >= 0; ++looked) {
            if (TargetDirection(current) == forward) {
                plate = current;
                return forward;
            }
            current = GetPlateNeighbour(current, backward);
        }
    }
    return -1;
}

void Board::SetWordIndex(std::shared_ptr<const WordIndex> index) { _wordIndex = std::move(index); }

std::shared_ptr<const WordIndex> Board::BuildWordIndex() {
    _wordIndex = std::make_shared<const WordIndex>(WordPool);
    return _wordIndex;
}
