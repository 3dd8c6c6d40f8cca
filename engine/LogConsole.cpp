/*
 * Stores log messages as redacted lines in a bounded queue and formats them for display. A message
 * enters through sink_it_, which passes its text through RedactSecrets and then appends the line,
 * dropping the oldest one at capacity. RedactSecrets copies the text word by word and hands over
 * to RedactValue when a secret key is followed by a separator. Writers and readers of the queue
 * share _linesMutex, while the shown flag and change counter are atomics that can be polled
 * without it.
 */
#include "engine/LogConsole.h"

#include <array>
#include <cctype>
#include <ctime>

#include <fmt/format.h>

#include "base/Exceptions.h"

namespace engine {

namespace {

// Entries must be lower-case, because IsSecretKey lowers only the key before its substring search:
// "accessToken" becomes "accesstoken", which contains "token".
constexpr std::array SecretKeyParts{"password", "passwd", "token", "secret", "authcode", "cookie", "authorization"};

// The cast matters: the <cctype> functions are undefined for negative values, which bytes of UTF-8
// text can be where char is signed.
bool IsKeyStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Needs at <= text.size(), or the unsigned subtraction wraps, and a lower-case prefix, since only
// the text's side is lowered.
bool StartsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
    return true;
}

// The end of a double-quoted string starting at `open` (the quote), just past its closing quote;
// text.size() when it never closes.
std::size_t EndOfQuoted(std::string_view text, std::size_t open, char quote) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        // Skips the character after a backslash, so an escaped quote does not end the string.
        if (text[i] == '\\')
            ++i;
        else if (text[i] == quote)
            return i + 1;
    }
    return text.size();
}

// The end of a balanced object or array starting at `open`, strings respected; text.size() when it
// never closes.
std::size_t EndOfNested(std::string_view text, std::size_t open) {
    // Braces and brackets share one depth count; their kinds are not matched against each other.
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // Steps back one because the loop's ++i then lands just past the closing quote.
            // Brackets inside strings are thus not counted.
            i = EndOfQuoted(text, i, '"') - 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return i + 1;
        }
    }
    return text.size();
}

bool EndsUnquoted(char c) {
    return c == ',' || c == ';' || c == '&' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\r' ||
           c == '\n' || c == '"' || c == '\'' || c == '\\';
}

// Appends the redacted form of the value starting at `at` and answers where the value ends.
std::size_t RedactValue(std::string_view text, std::size_t at, std::string& out) {
    if (at >= text.size()) return at;
    const char c = text[at];
    if (c == '"' || c == '\'') {
        const auto end = EndOfQuoted(text, at, c);
        out += c;
        out += "***";
        if (end <= text.size() && end > at + 1 && text[end - 1] == c) out += c;
        return end;
    }
    // Handles JSON embedded in a string: \"abc\" becomes \"***\", with the search starting past
    // the opening pair.
    if (c == '\\' && at + 1 < text.size() && text[at + 1] == '"') {
        // An escaped string inside a string: ends at the next \".
        const auto close = text.find("\\\"", at + 2);
        out += "\\\"***";
        if (close == std::string_view::npos) return text.size();
        out += "\\\"";
        return close + 2;
    }
    if (c == '{' || c == '[') {
        out += "***";
        return EndOfNested(text, at);
    }
    std::size_t start = at;
    // An authorisation scheme word stays; the credential after it goes.
    for (std::string_view scheme : {"bearer ", "basic "})
        if (StartsWithIgnoringCase(text, at, scheme)) {
            // Copies the scheme from the text, keeping its case: "Bearer abc" becomes "Bearer
            // ***". Without this step the value would end at the blank and the credential would
            // stay.
            out.append(text.substr(at, scheme.size()));
            start = at + scheme.size();
            break;
        }
    std::size_t end = start;
    while (end < text.size() && !EndsUnquoted(text[end])) ++end;
    const auto value = text.substr(start, end - start);
    // An empty value or null reveals nothing, so it stays readable in the log.
    if (value.empty() || value == "null")
        out.append(value);
    else
        out += "***";
    return end;
}

}  // namespace

bool IsSecretKey(std::string_view key) {
    std::string lower;
    lower.reserve(key.size());
    for (char c : key) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (std::string_view part : SecretKeyParts)
        if (lower.find(part) != std::string::npos) return true;
    return false;
}

std::string RedactSecrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // A word is judged as a whole, so a key character before this one rules out a start here.
        if (!IsKeyStart(text[i]) || (i > 0 && IsKeyChar(text[i - 1]))) {
            out += text[i++];
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && IsKeyChar(text[j])) ++j;
        out.append(text.substr(i, j - i));
        if (!IsSecretKey(text.substr(i, j - i))) {
            i = j;
            continue;
        }
        // Key, optional closing quote (plain or escaped), optional blanks, ':' or '=', optional blanks.
        std::size_t k = j;
        if (k < text.size() && (text[k] == '"' || text[k] == '\''))
            ++k;
        else if (k + 1 < text.size() && text[k] == '\\' && text[k + 1] == '"')
            k += 2;
        while (k < text.size() && IsSpace(text[k])) ++k;
        if (k >= text.size() || (text[k] != ':' && text[k] != '=')) {
            // Resumes at j, not k: the quote and blanks looked past are not in the output yet and
            // are copied by the main loop.
            i = j;
            continue;
        }
        ++k;
        while (k < text.size() && IsSpace(text[k])) ++k;
        // Copies what lies between key and value unchanged. For token = abc that is " = ", after
        // which RedactValue adds "***" and returns where copying resumes.
        out.append(text.substr(j, k - j));
        i = RedactValue(text, k, out);
    }
    return out;
}

std::string FormatLogLine(const LogLine& line) {
    using namespace std::chrono;
    const auto time = system_clock::to_time_t(line.Time);
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(line.Time.time_since_epoch()).count() % 1000;
    std::tm parts{};
    // Fills the local struct instead of a shared static buffer, so concurrent calls do not
    // overwrite each other.
    gmtime_r(&time, &parts);
    const auto level = spdlog::level::to_short_c_str(line.Level);
    return fmt::format("{:02}:{:02}:{:02}.{:03} {} {}", parts.tm_hour, parts.tm_min, parts.tm_sec,
                       milliseconds < 0 ? milliseconds + 1000 : milliseconds, level, line.Text);
}

LogConsole::LogConsole(std::size_t capacity) : _capacity(capacity) {
    // With a capacity of 0, sink_it_ would call pop_front on an empty deque.
    if (capacity == 0) throw base::ArgumentException("The log console must keep at least one line");
}

std::vector<LogLine> LogConsole::Lines() const {
    std::lock_guard lock(_linesMutex);
    return {_lines.begin(), _lines.end()};
}

std::size_t LogConsole::Size() const {
    std::lock_guard lock(_linesMutex);
    return _lines.size();
}

void LogConsole::Clear() {
    std::lock_guard lock(_linesMutex);
    _lines.clear();
    ++_changes;
}

void LogConsole::SetShown(bool shown) {
    // The exchange sets the flag and yields its old value in one atomic step, so repeating the
    // same state does not move the counter.
    if (_shown.exchange(shown) != shown) ++_changes;
}

void LogConsole::sink_it_(const spdlog::details::log_msg& message) {
    // base_sink holds mutex_ here; _linesMutex is always taken after it, never before.
    LogLine line;
    line.Time = message.time;
    line.Level = message.level;
    line.Logger.assign(message.logger_name.data(), message.logger_name.size());
    // Redacts before taking _linesMutex, so readers do not wait for the text scan.
    line.Text = RedactSecrets(std::string_view(message.payload.data(), message.payload.size()));
    std::lock_guard lock(_linesMutex);
    if (_lines.size() == _capacity) _lines.pop_front();
    _lines.push_back(std::move(line));
    // Raised after the line is stored, so a reader who sees the new count and then calls Lines
    // finds that line included, unless it has since been dropped or cleared.
    ++_changes;
}

}  // namespace engine
