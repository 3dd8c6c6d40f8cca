#include "puzzle/WordIndex.h"

#include <algorithm>
#include <bit>

#include "base/Exceptions.h"

namespace {
constexpr std::size_t BitsPerBlock = 64;
constexpr std::uint64_t EmptyKey = ~std::uint64_t{0};
// Rows of up to this many blocks (16,384 words) are ANDed on the stack.
constexpr std::size_t StackBlocks = 256;
// While building, pairs of these first positions and letters below U+0250 (Latin) skip the hash table.
constexpr std::size_t DirectPositions = 32;
constexpr char32_t DirectLetters = 0x250;

std::uint64_t KeyOf(std::size_t position, char32_t letter) {
    return (static_cast<std::uint64_t>(position) << 32) | static_cast<std::uint64_t>(letter);
}

// Fibonacci hashing: the top bits of the product mix every bit of the key.
std::uint64_t SlotOf(std::uint64_t key, std::uint64_t mask) {
    return (key * 0x9E3779B97F4A7C15ULL) >> (64 - std::popcount(mask));
}

// The number (within the block) of the k-th set bit of `bits`; needs k < popcount(bits).
std::size_t NthBit(std::uint64_t bits, std::size_t k) {
    for (; k > 0; --k) bits &= bits - 1;
    return static_cast<std::size_t>(std::countr_zero(bits));
}
// The number of the k-th set bit of the first `blocks` words of `bits`; needs k below their popcount.
// Four words are counted at a time, so the walk's chain of subtractions is a quarter as long.
std::size_t NthInRow(const std::uint64_t* bits, std::size_t blocks, std::size_t k) {
    std::size_t block = 0;
    for (; block + 4 <= blocks; block += 4) {
        const auto inFour = static_cast<std::size_t>(std::popcount(bits[block]) + std::popcount(bits[block + 1]) +
                                                     std::popcount(bits[block + 2]) + std::popcount(bits[block + 3]));
        if (k < inFour) break;
        k -= inFour;
    }
    for (;; ++block) {
        const auto inBlock = static_cast<std::size_t>(std::popcount(bits[block]));
        if (k < inBlock) return block * BitsPerBlock + NthBit(bits[block], k);
        k -= inBlock;
    }
}
// The set of (position, letter) in `index`, made (empty) when the pair is new; a template so that it
// can take the index's private length type.
template <class LengthIndex>
std::uint32_t InsertPair(LengthIndex& index, std::size_t position, char32_t letter) {
    const std::uint64_t key = KeyOf(position, letter);
    std::uint64_t slot = SlotOf(key, index.SlotMask);
    for (; index.Keys[slot] != EmptyKey; slot = (slot + 1) & index.SlotMask)
        if (index.Keys[slot] == key) return index.Sets[slot];
    const auto s = static_cast<std::uint32_t>(index.SetSizes.size());
    index.SetSizes.push_back(0);
    index.Bits.resize(index.Bits.size() + index.Blocks, 0);
    index.Keys[slot] = key;
    index.Sets[slot] = s;
    // At most half full, so a probe ends after a slot or two.
    if (2 * (index.SetSizes.size() - 1) > index.Keys.size()) {
        std::vector<std::uint64_t> keys(index.Keys.size() * 2, EmptyKey);
        std::vector<std::uint32_t> sets(keys.size(), 0);
        const std::uint64_t mask = keys.size() - 1;
        for (std::size_t old = 0; old < index.Keys.size(); ++old) {
            if (index.Keys[old] == EmptyKey) continue;
            std::uint64_t at = SlotOf(index.Keys[old], mask);
            while (keys[at] != EmptyKey) at = (at + 1) & mask;
            keys[at] = index.Keys[old];
            sets[at] = index.Sets[old];
        }
        index.Keys = std::move(keys);
        index.Sets = std::move(sets);
        index.SlotMask = mask;
    }
    return s;
}

}  // namespace

WordIndex::WordIndex(const WordPool& pool) {
    if (!pool.empty() && pool.rbegin()->first > 0)
        _lengths.resize(static_cast<std::size_t>(pool.rbegin()->first) + 1);
    for (const auto& [length, set] : pool) {
        if (length <= 0) continue;  // no pattern has such a length
        LengthIndex& index = _lengths[static_cast<std::size_t>(length)];
        const auto& words = set.Words();
        index.Count = words.size();
        index.Blocks = (words.size() + BitsPerBlock - 1) / BitsPerBlock;
        // Set 0 is the valid words; a (position, character) pair gets the next set when first seen.
        index.Bits.assign(index.Blocks, 0);
        index.SetSizes.assign(1, 0);
        index.Keys.assign(64, EmptyKey);
        index.Sets.assign(64, 0);
        index.SlotMask = 63;
        // Sets of common letters found by direct lookup while building; the table is dropped after.
        const std::size_t directPositions = std::min<std::size_t>(static_cast<std::size_t>(length), DirectPositions);
        std::vector<std::uint32_t> direct(directPositions * DirectLetters, 0);
        for (std::size_t number = 0; number < words.size(); ++number) {
            const std::u32string& word = words[number];
            if (word.size() != static_cast<std::size_t>(length)) continue;
            const std::size_t block = number / BitsPerBlock;
            const std::uint64_t bit = std::uint64_t{1} << (number % BitsPerBlock);
            index.Bits[block] |= bit;
            for (std::size_t position = 0; position < word.size(); ++position) {
                const char32_t letter = word[position];
                std::uint32_t s = 0;
                if (position < directPositions && letter < DirectLetters) {
                    std::uint32_t& known = direct[position * DirectLetters + letter];
                    if (known == 0) known = InsertPair(index, position, letter);
                    s = known;
                } else {
                    s = InsertPair(index, position, letter);
                }
                index.Bits[s * index.Blocks + block] |= bit;
            }
        }
        for (std::size_t s = 0; s < index.SetSizes.size(); ++s) {
            std::size_t size = 0;
            for (std::size_t block = 0; block < index.Blocks; ++block)
                size += static_cast<std::size_t>(std::popcount(index.Bits[s * index.Blocks + block]));
            index.SetSizes[s] = static_cast<std::uint32_t>(size);
        }
        index.AllValid = index.SetSizes[0] == index.Count;
        index.Bits.shrink_to_fit();
        index.SetSizes.shrink_to_fit();
    }
}

inline std::uint32_t WordIndex::LengthIndex::Find(std::size_t position, char32_t letter) const {
    const std::uint64_t key = KeyOf(position, letter);
    for (std::uint64_t slot = SlotOf(key, SlotMask);; slot = (slot + 1) & SlotMask) {
        if (Keys[slot] == key) return Sets[slot];
        if (Keys[slot] == EmptyKey) return 0;
    }
}

const WordIndex::LengthIndex* WordIndex::ForLength(std::size_t length) const {
    if (length >= _lengths.size() || _lengths[length].Blocks == 0) return nullptr;
    return &_lengths[length];
}

std::size_t WordIndex::WordCount(int length) const {
    if (length <= 0 || static_cast<std::size_t>(length) >= _lengths.size()) return 0;
    return _lengths[static_cast<std::size_t>(length)].Count;
}

std::size_t WordIndex::MemoryBytes() const {
    std::size_t bytes = _lengths.capacity() * sizeof(LengthIndex);
    for (const LengthIndex& index : _lengths)
        bytes += index.Bits.capacity() * sizeof(std::uint64_t) + index.SetSizes.capacity() * sizeof(std::uint32_t) +
                 index.Keys.capacity() * sizeof(std::uint64_t) + index.Sets.capacity() * sizeof(std::uint32_t);
    return bytes;
}

bool WordIndex::Collect(std::u32string_view pattern, const LengthIndex& index, std::vector<std::uint32_t>& sets) const {
    sets.clear();
    sets.push_back(0);
    for (std::size_t position = 0; position < pattern.size(); ++position) {
        if (pattern[position] == AnyCharacter) continue;
        const std::uint32_t s = index.Find(position, pattern[position]);
        if (s == 0) return false;
        sets.push_back(s);
    }
    return true;
}

std::size_t WordIndex::CountMatches(std::u32string_view pattern) const {
    const LengthIndex* index = ForLength(pattern.size());
    std::vector<std::uint32_t> sets;
    if (index == nullptr || !Collect(pattern, *index, sets)) return 0;
    std::size_t count = 0;
    for (std::size_t block = 0; block < index->Blocks; ++block) {
        std::uint64_t bits = ~std::uint64_t{0};
        for (const std::uint32_t s : sets) bits &= index->Bits[s * index->Blocks + block];
        count += static_cast<std::size_t>(std::popcount(bits));
    }
    return count;
}

std::size_t WordIndex::NthMatch(std::u32string_view pattern, std::size_t k) const {
    const LengthIndex* index = ForLength(pattern.size());
    std::vector<std::uint32_t> sets;
    if (index != nullptr && Collect(pattern, *index, sets)) {
        for (std::size_t block = 0; block < index->Blocks; ++block) {
            std::uint64_t bits = ~std::uint64_t{0};
            for (const std::uint32_t s : sets) bits &= index->Bits[s * index->Blocks + block];
            const auto inBlock = static_cast<std::size_t>(std::popcount(bits));
            if (k >= inBlock) {
                k -= inBlock;
                continue;
            }
            return block * BitsPerBlock + NthBit(bits, k);
        }
    }
    throw base::ArgumentException("The pattern has fewer matches than the requested one.");
}

std::vector<std::size_t> WordIndex::Matches(std::u32string_view pattern) const {
    std::vector<std::size_t> numbers;
    const LengthIndex* index = ForLength(pattern.size());
    std::vector<std::uint32_t> sets;
    if (index == nullptr || !Collect(pattern, *index, sets)) return numbers;
    for (std::size_t block = 0; block < index->Blocks; ++block) {
        std::uint64_t bits = ~std::uint64_t{0};
        for (const std::uint32_t s : sets) bits &= index->Bits[s * index->Blocks + block];
        for (; bits != 0; bits &= bits - 1)
            numbers.push_back(block * BitsPerBlock + static_cast<std::size_t>(std::countr_zero(bits)));
    }
    return numbers;
}

std::optional<std::size_t> WordIndex::Select(std::u32string_view pattern, PickFunction pick, void* context) const {
    const LengthIndex* found = ForLength(pattern.size());
    if (found == nullptr) return std::nullopt;
    const LengthIndex& index = *found;
    const std::size_t blocks = index.Blocks;

    // The letters' sets; board filling asks mostly short, letter-poor patterns, so no allocation then.
    std::uint32_t fixedIds[MaximumSets];
    std::vector<std::uint32_t> heapIds;
    std::uint32_t* ids = fixedIds;
    std::size_t setCount = 0;
    for (std::size_t position = 0; position < pattern.size(); ++position) {
        if (pattern[position] == AnyCharacter) continue;
        const std::uint32_t s = index.Find(position, pattern[position]);
        if (s == 0) return std::nullopt;
        if (setCount == MaximumSets && ids == fixedIds) {
            heapIds.assign(fixedIds, fixedIds + setCount);
            ids = nullptr;
        }
        if (ids == fixedIds) {
            fixedIds[setCount] = s;
        } else {
            heapIds.push_back(s);
        }
        ++setCount;
    }
    if (ids != fixedIds) ids = heapIds.data();

    if (setCount == 0) {
        if (index.AllValid) {
            // Every word fits, so the k-th is word k.
            const std::size_t k = pick(context, index.Count);
            if (k >= index.Count) throw base::ArgumentException("The pick is beyond the fitting words.");
            return k;
        }
        ids[setCount++] = 0;  // only words of the right length are in a letter's set: this set is needed alone
    }
    const auto setBits = [&](std::uint32_t s) { return index.Bits.data() + s * blocks; };

    if (setCount == 1) {
        // One set: its size is known, so only the walk to the k-th word is left.
        const std::size_t count = index.SetSizes[ids[0]];
        if (count == 0) return std::nullopt;
        const std::size_t k = pick(context, count);
        if (k >= count) throw base::ArgumentException("The pick is beyond the fitting words.");
        return NthInRow(setBits(ids[0]), blocks, k);
    }

    // Rarest sets first: after the first two, few blocks are left for the others to thin out.
    std::sort(ids, ids + setCount, [&](std::uint32_t a, std::uint32_t b) { return index.SetSizes[a] < index.SetSizes[b]; });

    // The AND of the sets in a scratch row, and the blocks of it that are not zero, in order.
    std::uint64_t stackRow[StackBlocks];
    std::uint32_t stackLive[StackBlocks];
    std::vector<std::uint64_t> heapRow;
    std::vector<std::uint32_t> heapLive;
    std::uint64_t* row = stackRow;
    std::uint32_t* live = stackLive;
    if (blocks > StackBlocks) {
        heapRow.resize(blocks);
        heapLive.resize(blocks);
        row = heapRow.data();
        live = heapLive.data();
    }
    if (setCount == 2) {
        // Two sets: the AND and its count in one pass, which is all most patterns with letters need.
        const std::uint64_t* a = setBits(ids[0]);
        const std::uint64_t* b = setBits(ids[1]);
        std::size_t count = 0;
        for (std::size_t block = 0; block < blocks; ++block) {
            const std::uint64_t bits = a[block] & b[block];
            row[block] = bits;
            count += static_cast<std::size_t>(std::popcount(bits));
        }
        if (count == 0) return std::nullopt;
        const std::size_t k = pick(context, count);
        if (k >= count) throw base::ArgumentException("The pick is beyond the fitting words.");
        return NthInRow(row, blocks, k);
    }
    std::size_t liveCount = 0;
    {
        const std::uint64_t* a = setBits(ids[0]);
        const std::uint64_t* b = setBits(ids[1]);
        for (std::size_t block = 0; block < blocks; ++block) {
            const std::uint64_t bits = a[block] & b[block];
            row[block] = bits;
            live[liveCount] = static_cast<std::uint32_t>(block);
            liveCount += bits != 0;
        }
    }
    for (std::size_t s = 2; s < setCount && liveCount > 0; ++s) {
        const std::uint64_t* set = setBits(ids[s]);
        std::size_t kept = 0;
        for (std::size_t j = 0; j < liveCount; ++j) {
            const std::uint32_t block = live[j];
            const std::uint64_t bits = row[block] & set[block];
            row[block] = bits;
            live[kept] = block;
            kept += bits != 0;
        }
        liveCount = kept;
    }
    std::size_t count = 0;
    for (std::size_t j = 0; j < liveCount; ++j) count += static_cast<std::size_t>(std::popcount(row[live[j]]));
    if (count == 0) return std::nullopt;
    std::size_t k = pick(context, count);
    if (k >= count) throw base::ArgumentException("The pick is beyond the fitting words.");
    for (std::size_t j = 0;; ++j) {
        const std::uint64_t bits = row[live[j]];
        const auto inBlock = static_cast<std::size_t>(std::popcount(bits));
        if (k < inBlock) return live[j] * BitsPerBlock + NthBit(bits, k);
        k -= inBlock;
    }
}

bool WordIndex::Fits(std::u32string_view pattern, std::u32string_view word) {
    if (pattern.size() != word.size()) return false;
    for (std::size_t position = 0; position < pattern.size(); ++position)
        if (pattern[position] != AnyCharacter && pattern[position] != word[position]) return false;
    return true;
}
