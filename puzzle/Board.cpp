#include "puzzle/Board.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_set>

#include "base/Exceptions.h"

namespace {

// Whether `needle` occurs in `haystack`; words are short, so a direct scan beats the generic search.
bool Contains(const std::u32string& haystack, const std::u32string& needle) {
    if (needle.size() > haystack.size()) return false;
    if (needle.empty()) return true;
    const std::size_t bytes = needle.size() * sizeof(char32_t);
    for (std::size_t at = 0; at + needle.size() <= haystack.size(); ++at)
        if (haystack[at] == needle[0] && std::memcmp(haystack.data() + at, needle.data(), bytes) == 0) return true;
    return false;
}

// Unicode white space: such a plate shows nothing readable, so a pattern treats it as free.
bool IsWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

int LetterCount(const std::u32string& pattern, std::size_t length) {
    return static_cast<int>(std::count_if(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(length),
                                          [](char32_t c) { return c != Board::AnyCharacter; }));
}

// Order of `keys` by a stable sort, so equal keys keep their order.
std::vector<std::size_t> StableOrder(const std::vector<double>& keys) {
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}


// The empty plates in index order, with the n-th found and one removed in logarithmic time
// (a Fenwick tree of 0/1 counts), so placing words does not shift a long list each time.
class FreePlates {
public:
    explicit FreePlates(const std::vector<Plate>& plates) : _free(plates.size(), 0), _tree(plates.size() + 1, 0) {
        for (std::size_t i = 0; i < plates.size(); ++i) {
            if (!plates[i].IsEmpty()) continue;
            _free[i] = 1;
            ++_count;
            for (std::size_t at = i + 1; at < _tree.size(); at += at & (~at + 1)) ++_tree[at];
        }
        _step = 1;
        while (_step * 2 < _tree.size()) _step *= 2;
    }
    // Number of free plates.
    int Count() const { return _count; }
    // Marks plate `i` as taken; nothing happens when it is not free.
    void Remove(int i) {
        const auto index = static_cast<std::size_t>(i);
        if (index >= _free.size() || !_free[index]) return;
        _free[index] = 0;
        --_count;
        for (std::size_t at = index + 1; at < _tree.size(); at += at & (~at + 1)) --_tree[at];
    }
    // The index of the n-th free plate (from 0) in index order; needs n < Count().
    int Nth(int n) const {
        std::size_t position = 0;
        int left = n;
        for (std::size_t step = _step; step > 0; step /= 2) {
            const std::size_t next = position + step;
            if (next < _tree.size() && _tree[next] <= left) {
                position = next;
                left -= _tree[next];
            }
        }
        return static_cast<int>(position);  // the plate after the `position` plates passed over
    }

private:
    std::vector<char> _free;
    std::vector<int> _tree;
    std::size_t _step = 1;
    int _count = 0;
};

}  // namespace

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
    // Entry d of GetPlateNeighbours(i), computed alone: placement walks plate by plate.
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
    std::u32string pattern;
    int current = i;
    for (int count = 0; count < MaximumLength; ++count) {
        if (count > 0) {
            const int next = GetPlateNeighbour(current, d);
            if (next < 0 || Plates[static_cast<std::size_t>(next)].First) return pattern;
            current = next;
        }
        const char32_t letter = Plates[static_cast<std::size_t>(current)].Letter;
        pattern.push_back(letter == 0 || IsWhiteSpace(letter) ? AnyCharacter : letter);
    }
    return static_cast<int>(pattern.size()) >= MinimumLength ? pattern : std::u32string();
}

std::u32string Board::Match(const std::u32string& pattern, int minimumCross) {
    const int length = static_cast<int>(pattern.size());
    if (length < MinimumLength || length > MaximumLength) return {};
    if (LetterCount(pattern, pattern.size()) < minimumCross) return {};
    for (int n = length; n >= MinimumLength; --n) {
        const auto size = static_cast<std::size_t>(n);
        // A word may not run straight into a letter.
        if (n < length && pattern[size] != AnyCharacter) continue;
        if (LetterCount(pattern, size) < minimumCross) return {};
        const std::u32string_view prefix(pattern.data(), size);
        std::u32string word = Matcher == WordMatcher::Indexed ? DrawIndexed(prefix) : DrawLiteral(prefix);
        if (!word.empty()) return word;
    }
    return {};
}

std::u32string Board::DrawLiteral(std::u32string_view pattern) {
    // A length the dictionary lacks has no words; looking it up must not add an empty set.
    const auto set = WordPool.find(static_cast<int>(pattern.size()));
    if (set == WordPool.end()) return {};
    std::vector<const std::u32string*> found;
    for (const std::u32string& word : set->second.Words())
        if (WordIndex::Fits(pattern, word)) found.push_back(&word);
    if (found.empty()) return {};
    return *found[static_cast<std::size_t>(Random.Next(0, static_cast<int>(found.size())))];
}

std::u32string Board::DrawIndexed(std::u32string_view pattern) {
    if (!_wordIndex) BuildWordIndex();
    const int n = static_cast<int>(pattern.size());
    const auto set = WordPool.find(n);
    const std::size_t poolCount = set == WordPool.end() ? 0 : set->second.Size();
    if (_wordIndex->WordCount(n) != poolCount)
        throw base::InvalidOperationException("The word index was not built from this word pool.");
    if (poolCount == 0) return {};
    const std::optional<std::size_t> number = _wordIndex->SelectMatch(
        pattern, [this](std::size_t count) { return Random.Next(0, static_cast<int>(count)); });
    if (!number) return {};
    return set->second.Words()[*number];
}

bool Board::AddText(int i, const std::u32string& word, int d) {
    const int length = static_cast<int>(word.size());
    if (length < MinimumLength || length > MaximumLength) return false;
    if (i < 0 || static_cast<std::size_t>(i) >= Plates.size()) return false;
    CheckPlatesBuilt();
    // 0 means "no letter" on a plate, so such a word could never be read back.
    if (word.find(char32_t{0}) != std::u32string::npos) return false;
    // Walk first: a word that would leave the board is not placed at all.
    std::vector<int> path{i};
    for (int j = 1; j < length; ++j) {
        const int next = GetPlateNeighbour(path.back(), d);
        if (next < 0) return false;
        path.push_back(next);
    }
    Plate& start = Plates[static_cast<std::size_t>(i)];
    start.First = true;
    start.DesignWord = word;
    for (std::size_t j = 0; j < path.size(); ++j) Plates[static_cast<std::size_t>(path[j])].Letter = word[j];
    return true;
}

void Board::CreatePuzzle() {
    CheckPlatesBuilt();
    CheckBackgroundCount();

    std::vector<std::u32string> placed;
    std::vector<char32_t> usedLetters;
    std::unordered_set<char32_t> usedLetterSet;

    // The empty plates in index order; only a placed word changes it, so it is kept, not rebuilt.
    FreePlates free(Plates);

    for (int attempts = 0; attempts < PuzzleConsts::TryCount;) {
        if (free.Count() == 0) break;
        const int s = free.Nth(Random.Next(0, free.Count()));

        std::array<std::u32string, 3> candidates;
        candidates[0] = Match(Sequence(s, Rising), PuzzleConsts::CrossCount);
        candidates[1] = Match(Sequence(s, Falling), PuzzleConsts::CrossCount);
        candidates[2] = Match(Sequence(s, Level), PuzzleConsts::CrossCount);
        constexpr std::array<int, 3> directions{Rising, Falling, Level};

        // A candidate equal to, inside or around a placed word is refused. Refusing it only when its turn
        // comes gives the same board as refusing all three first: the check draws nothing.
        const auto refused = [&placed](const std::u32string& candidate) {
            for (const std::u32string& word : placed)
                if (Contains(word, candidate) || Contains(candidate, word)) return true;
            return false;
        };

        // Preference orders as positions in `candidates` (Rising, Falling, Level).
        constexpr std::array<std::array<int, 3>, 3> preferences{{{0, 1, 2}, {1, 2, 0}, {2, 0, 1}}};
        const int r = Random.Next(0, 3);
        for (const int c : preferences[static_cast<std::size_t>(r)]) {
            const std::u32string& candidate = candidates[static_cast<std::size_t>(c)];
            if (static_cast<int>(candidate.size()) < MinimumLength || refused(candidate)) continue;
            if (!AddText(s, candidate, directions[static_cast<std::size_t>(c)])) continue;
            placed.push_back(candidate);
            // The plates of the new word are no longer free.
            for (int j = 0, at = s; j < static_cast<int>(candidate.size()) && at >= 0; ++j) {
                free.Remove(at);
                at = GetPlateNeighbour(at, directions[static_cast<std::size_t>(c)]);
            }
            for (const char32_t letter : candidate)
                if (usedLetterSet.insert(letter).second) usedLetters.push_back(letter);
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

    // Remove islands on the live board.
    for (Plate& plate : Plates) {
        if (!plate.Visible) continue;
        int visible = 0;
        for (const int n : GetPlateNeighbours(plate.Index))
            if (n >= 0 && Plates[static_cast<std::size_t>(n)].Visible) ++visible;
        if (visible == 1) {
            plate.Letter = 0;
            plate.Visible = false;
        }
    }

    WordCountActual = static_cast<int>(placed.size());
    Words = {};
    for (const std::u32string& word : placed) Words.push(word);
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

    const std::u32string catchWord = CatchWord();
    const bool practice = Type == "PracticeGame";
    for (Plate& plate : Plates) {
        if (plate.Revealed()) continue;
        int at = 0;
        if (DisplayFirstLetter && (plate.IsEmpty() || (!catchWord.empty() && catchWord.front() == plate.Letter)))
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
