#pragma once
// A search index over a word pool: for every word length, (position, character) -> the set of
// word numbers that hold that character there, as a bitset in pool order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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
    // Bytes the index holds on the heap (its tables and bitsets), for memory budgets.
    std::size_t MemoryBytes() const;

    // Whether `word` fits `pattern` by the rules above: the reference the index must agree with.
    static bool Fits(std::u32string_view pattern, std::u32string_view word);

private:
    // Chooses k from the count; a plain function and its context, so the hot path calls no std::function.
    using PickFunction = std::size_t (*)(void* context, std::size_t count);

    // All sets of one length in one block of memory: set s covers Bits[s * Blocks, (s + 1) * Blocks).
    struct LengthIndex {
        std::size_t Count = 0;
        std::size_t Blocks = 0;
        bool AllValid = false;  // every word has the key's length, so a letterless pattern fits all
        std::vector<std::uint64_t> Bits;  // set 0: the words whose length equals the key
        std::vector<std::uint32_t> SetSizes;  // number of words in each set
        // Open-addressing table (position, character) -> set number; Keys[slot] == EmptyKey when free.
        std::vector<std::uint64_t> Keys;
        std::vector<std::uint32_t> Sets;
        std::uint64_t SlotMask = 0;

        // The set of words holding `letter` at `position`; 0 (the valid set is never asked this way) when none.
        std::uint32_t Find(std::size_t position, char32_t letter) const;
    };

    // Most letters a pattern can hold before the set list spills to the heap.
    static constexpr std::size_t MaximumSets = 16;

    // The length's index when the pattern's length is indexed, else null.
    const LengthIndex* ForLength(std::size_t length) const;
    // The sets whose AND is the answer (at least one); false when some letter rules out every word.
    bool Collect(std::u32string_view pattern, const LengthIndex& index, std::vector<std::uint32_t>& sets) const;
    // The answer's count and its k-th word number, with `pick` choosing k from the count.
    std::optional<std::size_t> Select(std::u32string_view pattern, PickFunction pick, void* context) const;

    std::vector<LengthIndex> _lengths;  // by word length; empty entries for lengths the pool lacks
};

template <class Pick>
std::optional<std::size_t> WordIndex::SelectMatch(std::u32string_view pattern, Pick&& pick) const {
    auto call = [](void* context, std::size_t count) {
        return static_cast<std::size_t>((*static_cast<std::remove_reference_t<Pick>*>(context))(count));
    };
    return Select(pattern, call, const_cast<void*>(static_cast<const void*>(&pick)));
}
