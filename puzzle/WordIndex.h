#pragma once
// A search index over a word pool: for every word length, (position, character) -> the set of
// word numbers that hold that character there, as a bitset in pool order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "puzzle/WordSet.h"

// Answers which words of a pool fit a pattern ('*' = any one character, every other character
// only itself, whole word). Word numbers are positions in `WordSet::Words()`, so visiting
// matches in rising number order is visiting them in pool order. Immutable once built.
class WordIndex {
public:
    // The character that matches any one character in a pattern.
    static constexpr char32_t AnyCharacter = U'*';

    // Indexes every word of the pool; a word whose length differs from its set's key never matches.
    explicit WordIndex(const WordPool& pool);

    // Number of words indexed under this length; 0 when the pool has no such length.
    std::size_t WordCount(int length) const;
    // Number of words of length pattern.size() that fit the pattern.
    std::size_t CountMatches(std::u32string_view pattern) const;
    // The number of the k-th fitting word (k from 0, pool order); needs k < CountMatches(pattern).
    std::size_t NthMatch(std::u32string_view pattern, std::size_t k) const;
    // The numbers of all fitting words, in pool order.
    std::vector<std::size_t> Matches(std::u32string_view pattern) const;
    // Counts the fitting words once, asks `pick(count)` for k (not called when none fits) and
    // answers the number of the k-th one; the fused form of CountMatches and NthMatch.
    template <class Pick>
    std::optional<std::size_t> SelectMatch(std::u32string_view pattern, Pick&& pick) const;

    // Whether `word` fits `pattern` by the rules above: the reference the index must agree with.
    static bool Fits(std::u32string_view pattern, std::u32string_view word);

private:
    using Bits = std::vector<std::uint64_t>;

    struct LengthIndex {
        std::size_t Count = 0;
        Bits Valid;  // words whose length equals the key
        std::vector<std::unordered_map<char32_t, Bits>> ByPosition;
        bool AllValid = false;  // every word has the key's length, so a letterless pattern fits all
    };

    // Longest pattern a fixed set list holds; longer ones fall back to a growing list.
    static constexpr std::size_t MaximumSets = 16;

    // The bitsets whose AND is the answer; false when some letter rules out every word.
    bool Collect(std::u32string_view pattern, const LengthIndex*& index, std::vector<const Bits*>& sets) const;
    // The answer's count and its k-th word number, with `pick` choosing k from the count.
    std::optional<std::size_t> Select(std::u32string_view pattern, const std::function<std::size_t(std::size_t)>& pick) const;

    std::map<int, LengthIndex> _lengths;
};

template <class Pick>
std::optional<std::size_t> WordIndex::SelectMatch(std::u32string_view pattern, Pick&& pick) const {
    return Select(pattern, [&](std::size_t count) { return static_cast<std::size_t>(pick(count)); });
}
