#pragma once
// Word lists as text: how they are read into a word pool, and where a board gets them from.

#include <functional>
#include <string>
#include <string_view>

#include "puzzle/WordSet.h"

// The word-list text of a dictionary id; the game reads its resources, a tool or the server may
// read files. Fails when the id names no list.
using WordListSource = std::function<std::string(int dictionaryId)>;

// Groups the non-blank lines of a word list by length in characters, first occurrence kept.
// Lines end with LF, CR or CRLF; a line is taken exactly as written. Fails on invalid UTF-8.
WordPool LoadWordList(std::string_view text);
