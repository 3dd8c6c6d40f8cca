#pragma once
// A set of words that keeps the order in which words were first added.

#include <cstddef>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

// Words of one length, in first-seen order; a word added twice is kept once.
class WordSet {
public:
    // Adds the word at the end; answers false (and changes nothing) when it is already present.
    bool Add(const std::u32string& word) {
        if (!_members.insert(word).second) return false;
        _words.push_back(word);
        return true;
    }
    // Whether the word is in the set (exact, case-sensitive comparison).
    bool Contains(const std::u32string& word) const { return _members.count(word) != 0; }
    // The words in insertion order.
    const std::vector<std::u32string>& Words() const { return _words; }
    // Number of words.
    std::size_t Size() const { return _words.size(); }

private:
    std::vector<std::u32string> _words;
    std::unordered_set<std::u32string> _members;
};

// A loaded word list: word length in characters -> the words of that length.
using WordPool = std::map<int, WordSet>;
