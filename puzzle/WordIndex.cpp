#include "puzzle/WordIndex.h"

#include <bit>

#include "base/Exceptions.h"

namespace {
constexpr std::size_t BitsPerBlock = 64;
}

WordIndex::WordIndex(const WordPool& pool) {
    for (const auto& [length, set] : pool) {
        if (length <= 0) continue;  // no pattern has such a length
        LengthIndex& index = _lengths[length];
        const auto& words = set.Words();
        index.Count = words.size();
        const std::size_t blocks = (words.size() + BitsPerBlock - 1) / BitsPerBlock;
        index.Valid.assign(blocks, 0);
        index.ByPosition.resize(static_cast<std::size_t>(length));
        for (std::size_t number = 0; number < words.size(); ++number) {
            const std::u32string& word = words[number];
            if (word.size() != static_cast<std::size_t>(length)) continue;
            const std::size_t block = number / BitsPerBlock;
            const std::uint64_t bit = std::uint64_t{1} << (number % BitsPerBlock);
            index.Valid[block] |= bit;
            for (std::size_t position = 0; position < word.size(); ++position) {
                Bits& bits = index.ByPosition[position][word[position]];
                if (bits.empty()) bits.assign(blocks, 0);
                bits[block] |= bit;
            }
        }
        std::size_t valid = 0;
        for (const std::uint64_t bits : index.Valid) valid += static_cast<std::size_t>(std::popcount(bits));
        index.AllValid = valid == index.Count;
    }
}

std::size_t WordIndex::WordCount(int length) const {
    const auto found = _lengths.find(length);
    return found == _lengths.end() ? 0 : found->second.Count;
}

bool WordIndex::Collect(std::u32string_view pattern, const LengthIndex*& index,
                        std::vector<const Bits*>& sets) const {
    const auto found = _lengths.find(static_cast<int>(pattern.size()));
    if (found == _lengths.end()) return false;
    index = &found->second;
    sets.clear();
    sets.push_back(&index->Valid);
    for (std::size_t position = 0; position < pattern.size(); ++position) {
        if (pattern[position] == AnyCharacter) continue;
        const auto& letters = index->ByPosition[position];
        const auto bits = letters.find(pattern[position]);
        if (bits == letters.end()) return false;
        sets.push_back(&bits->second);
    }
    return true;
}

std::size_t WordIndex::CountMatches(std::u32string_view pattern) const {
    const LengthIndex* index = nullptr;
    std::vector<const Bits*> sets;
    if (!Collect(pattern, index, sets)) return 0;
    std::size_t count = 0;
    for (std::size_t block = 0; block < index->Valid.size(); ++block) {
        std::uint64_t bits = ~std::uint64_t{0};
        for (const Bits* set : sets) bits &= (*set)[block];
        count += static_cast<std::size_t>(std::popcount(bits));
    }
    return count;
}

std::size_t WordIndex::NthMatch(std::u32string_view pattern, std::size_t k) const {
    const LengthIndex* index = nullptr;
    std::vector<const Bits*> sets;
    if (Collect(pattern, index, sets)) {
        for (std::size_t block = 0; block < index->Valid.size(); ++block) {
            std::uint64_t bits = ~std::uint64_t{0};
            for (const Bits* set : sets) bits &= (*set)[block];
            const auto inBlock = static_cast<std::size_t>(std::popcount(bits));
            if (k >= inBlock) {
                k -= inBlock;
                continue;
            }
            for (; k > 0; --k) bits &= bits - 1;  // drop the k lowest matches of this block
            return block * BitsPerBlock + static_cast<std::size_t>(std::countr_zero(bits));
        }
    }
    throw base::ArgumentException("The pattern has fewer matches than the requested one.");
}

std::vector<std::size_t> WordIndex::Matches(std::u32string_view pattern) const {
    std::vector<std::size_t> numbers;
    const LengthIndex* index = nullptr;
    std::vector<const Bits*> sets;
    if (!Collect(pattern, index, sets)) return numbers;
    for (std::size_t block = 0; block < index->Valid.size(); ++block) {
        std::uint64_t bits = ~std::uint64_t{0};
        for (const Bits* set : sets) bits &= (*set)[block];
        for (; bits != 0; bits &= bits - 1)
            numbers.push_back(block * BitsPerBlock + static_cast<std::size_t>(std::countr_zero(bits)));
    }
    return numbers;
}

std::optional<std::size_t> WordIndex::Select(std::u32string_view pattern,
                                             const std::function<std::size_t(std::size_t)>& pick) const {
    const auto found = _lengths.find(static_cast<int>(pattern.size()));
    if (found == _lengths.end()) return std::nullopt;
    const LengthIndex& index = found->second;

    // Board filling asks mostly short, letter-poor patterns: gather their sets without allocating.
    const Bits* sets[MaximumSets + 1];
    std::size_t setCount = 0;
    std::vector<const Bits*> overflow;
    bool anyLetter = false;
    for (std::size_t position = 0; position < pattern.size(); ++position) {
        if (pattern[position] == AnyCharacter) continue;
        const auto& letters = index.ByPosition[position];
        const auto bits = letters.find(pattern[position]);
        if (bits == letters.end()) return std::nullopt;
        anyLetter = true;
        if (setCount < MaximumSets) sets[setCount++] = &bits->second;
        else overflow.push_back(&bits->second);
    }

    if (!anyLetter && index.AllValid) {
        if (index.Count == 0) return std::nullopt;
        return pick(index.Count);
    }
    if (!index.AllValid || setCount == 0) sets[setCount++] = &index.Valid;

    // One pass ANDs the sets into a scratch row and counts; the second finds the k-th bit in it.
    thread_local std::vector<std::uint64_t> row;
    const std::size_t blocks = index.Valid.size();
    row.resize(blocks);
    std::size_t count = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        std::uint64_t bits = (*sets[0])[block];
        for (std::size_t s = 1; s < setCount; ++s) bits &= (*sets[s])[block];
        for (const Bits* set : overflow) bits &= (*set)[block];
        row[block] = bits;
        count += static_cast<std::size_t>(std::popcount(bits));
    }
    if (count == 0) return std::nullopt;
    std::size_t k = pick(count);
    if (k >= count) throw base::ArgumentException("The pick is beyond the fitting words.");
    for (std::size_t block = 0; block < blocks; ++block) {
        std::uint64_t bits = row[block];
        const auto inBlock = static_cast<std::size_t>(std::popcount(bits));
        if (k >= inBlock) {
            k -= inBlock;
            continue;
        }
        for (; k > 0; --k) bits &= bits - 1;
        return block * BitsPerBlock + static_cast<std::size_t>(std::countr_zero(bits));
    }
    return std::nullopt;  // unreachable: k < count
}

bool WordIndex::Fits(std::u32string_view pattern, std::u32string_view word) {
    if (pattern.size() != word.size()) return false;
    for (std::size_t position = 0; position < pattern.size(); ++position)
        if (pattern[position] != AnyCharacter && pattern[position] != word[position]) return false;
    return true;
}
