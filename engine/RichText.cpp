/*
 * Turns a markup string into styled runs in three passes over one list of tokens. The first pass
 * cuts the string into plain text and recognised tags, the second pairs closing tags with open
 * ones, and the third walks the tokens with a current style and emits runs. Bad markup is not an
 * error: a tag that is not recognised or stays unpaired comes out as its raw characters. The
 * tokens are views into the caller's markup, while the returned runs own their text.
 */
#include "engine/RichText.h"

#include <charconv>
#include <optional>

namespace engine {

std::optional<Color> ParseHexColor(std::string_view text) {
    // The length is checked first so that text[0] and every two-digit pair below are in range.
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    if (text[0] != '#') return std::nullopt;
    // Alpha keeps its 255 when only six digits are given.
    int channels[4] = {255, 255, 255, 255};
    // Seven characters give i = 0 to 2 and nine give i = 0 to 3, so the index stays within the
    // four channels.
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        auto pair = text.substr(1 + i * 2, 2);
        int value = 0;
        auto [end, error] = std::from_chars(pair.data(), pair.data() + 2, value, 16);
        // from_chars stops at the first character that is not a hex digit: "1G" yields 1 with
        // `end` one short, and only the `end` test refuses it.
        if (error != std::errc() || end != pair.data() + 2) return std::nullopt;
        channels[i] = value;
    }
    return Color::FromBytes(channels[0], channels[1], channels[2], channels[3]);
}

namespace {

enum class TagKind { Color, Bold, Underline, Size };

struct Token {
    std::string_view Text;   // the raw characters
    bool IsTag = false;
    bool Closing = false;
    TagKind Kind = TagKind::Bold;
    Color TagColor;
    int TagSize = 0;
    // Set by the pairing pass; a tag still false after it is emitted as text.
    bool Matched = false;
};

// Reads "<...>" at the start of `s` as a known tag; false for anything else.
bool ReadTag(std::string_view s, Token& token) {
    auto end = s.find('>');
    if (end == std::string_view::npos) return false;
    auto inner = s.substr(1, end - 1);
    // The token is filled in before the tag is known to be valid, so a caller must drop it when
    // the result is false.
    token.Text = s.substr(0, end + 1);
    token.IsTag = true;
    token.Closing = !inner.empty() && inner[0] == '/';
    if (token.Closing) inner.remove_prefix(1);
    if (inner == "b") {
        token.Kind = TagKind::Bold;
        return true;
    }
    if (inner == "u") {
        token.Kind = TagKind::Underline;
        return true;
    }
    // A closing tag is the bare name; "</size=20>" is refused here.
    if (token.Closing) {
        if (inner == "color") token.Kind = TagKind::Color;
        else if (inner == "size") token.Kind = TagKind::Size;
        else return false;
        return true;
    }
    if (inner.starts_with("color=")) {
        auto color = ParseHexColor(inner.substr(6));
        if (!color) return false;
        token.Kind = TagKind::Color;
        token.TagColor = *color;
        return true;
    }
    if (inner.starts_with("size=")) {
        auto digits = inner.substr(5);
        int size = 0;
        auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
        // The `ptr` test refuses trailing characters as in "12px". Zero is refused too, so a tag
        // cannot ask for the value that means the label's own size.
        if (error != std::errc() || ptr != digits.data() + digits.size() || size <= 0 || size > 1000) return false;
        token.Kind = TagKind::Size;
        token.TagSize = size;
        return true;
    }
    return false;
}

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view markup, const TextStyle& base) {
    std::vector<Token> tokens;
    std::size_t textStart = 0;
    auto flushText = [&](std::size_t end) {
        // Two tags side by side leave an empty range, which makes no token.
        if (end <= textStart) return;
        Token text;
        text.Text = markup.substr(textStart, end - textStart);
        tokens.push_back(text);
    };
    for (std::size_t i = 0; i < markup.size();) {
        Token tag;
        if (markup[i] == '<' && ReadTag(markup.substr(i), tag)) {
            flushText(i);
            tokens.push_back(tag);
            i += tag.Text.size();
            textStart = i;
        } else {
            // Step over one character only, so a real tag behind a stray '<' is still found: in
            // "<<b>" the first '<' becomes text and "<b>" is read at the next position.
            ++i;
        }
    }
    flushText(markup.size());

    // Pair each closing tag with the nearest open tag of its kind; anything unpaired is text.
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!tokens[i].IsTag) continue;
        if (!tokens[i].Closing) {
            open.push_back(i);
            continue;
        }
        // Searching from the innermost tag and skipping other kinds lets tags overlap: in
        // "<b><u></b></u>" the "</b>" passes over the open "<u>", which stays in the list for its
        // own closing tag.
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if (tokens[*it].Kind != tokens[i].Kind) continue;
            tokens[*it].Matched = tokens[i].Matched = true;
            // std::next(it).base() is the forward iterator to the element `it` refers to. The
            // erase invalidates `it`, so the loop must end right after.
            open.erase(std::next(it).base());
            break;
        }
    }

    std::vector<TextRun> runs;
    std::vector<std::pair<TagKind, TextStyle>> stack;
    TextStyle style = base;
    auto emit = [&](std::string_view text) {
        if (text.empty()) return;
        // A pair with nothing inside does not split the text: "a<b></b>c" gives one run "ac".
        if (!runs.empty() && runs.back().Style == style)
            runs.back().Text += text;
        else
            runs.push_back({std::string(text), style});
    };
    for (auto& t : tokens) {
        if (!t.IsTag || !t.Matched) {
            emit(t.Text);
            continue;
        }
        if (!t.Closing) {
            // The style is saved before the tag changes it, since that is what the closing tag
            // goes back to.
            stack.push_back({t.Kind, style});
            switch (t.Kind) {
                case TagKind::Color: style.Tint = t.TagColor; break;
                case TagKind::Bold: style.Bold = true; break;
                case TagKind::Underline: style.Underline = true; break;
                case TagKind::Size: style.Size = t.TagSize; break;
            }
        } else {
            // Closing restores the style from before its opening tag (tags may overlap).
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                if (it->first != t.Kind) continue;
                // Only the property of the closed kind goes back. In "<b>x<u>y</b>z</u>" the z
                // loses bold but is still underlined, which restoring the whole saved style would
                // undo.
                TextStyle before = it->second;
                switch (t.Kind) {
                    case TagKind::Color: style.Tint = before.Tint; break;
                    case TagKind::Bold: style.Bold = before.Bold; break;
                    case TagKind::Underline: style.Underline = before.Underline; break;
                    case TagKind::Size: style.Size = before.Size; break;
                }
                stack.erase(std::next(it).base());
                break;
            }
        }
    }
    return runs;
}

}  // namespace engine
