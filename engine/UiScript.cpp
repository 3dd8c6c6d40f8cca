/*
 * Turns the text of a UI script into a list of checked commands and plays them against a UiDriver.
 * Load reads a file and hands it to Parse, which splits each line into words, looks the verb up
 * among the built-in and then the program's own commands, and rejects wrong argument counts,
 * numbers and keys before anything runs. Run relies on those checks: it indexes arguments and
 * dereferences parsed numbers without testing them again. Failures while parsing are thrown;
 * failures while running come back as text.
 */
#include "engine/UiScript.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "base/Exceptions.h"

namespace engine {

namespace {

struct Signature {
    // Counted without the verb: `drag Knob 10 -5` has 3, which Parse compares with the word count
    // minus one.
    int Arguments;
    const char* Usage;
};

// A verb listed here is accepted by Parse, but it also needs its own branch in Run; otherwise it
// would fall through to the host's RunExtra.
const std::map<std::string, Signature, std::less<>>& Signatures() {
    static const std::map<std::string, Signature, std::less<>> signatures{
        {"tap", {1, "tap NAME"}},
        {"drag", {3, "drag NAME DX DY"}},
        {"wait", {1, "wait SECONDS"}},
        {"frames", {1, "frames N"}},
        {"wait-for-scene", {2, "wait-for-scene SCENE SECONDS"}},
        {"wait-for", {2, "wait-for NAME SECONDS"}},
        {"expect-text", {2, "expect-text NAME TEXT"}},
        {"expect-active", {1, "expect-active NAME"}},
        {"expect-inactive", {1, "expect-inactive NAME"}},
        {"key", {1, "key KEY"}},
        {"type", {1, "type TEXT"}},
        {"screenshot", {1, "screenshot FILE"}},
    };
    return signatures;
}

// Parse refuses a name that is missing here, which is why Run may dereference the result of its
// lookup. Names are case-sensitive.
const std::map<std::string, platform::Key, std::less<>>& KeyNames() {
    static const std::map<std::string, platform::Key, std::less<>> keys{
        {"Escape", platform::Key::Escape}, {"Return", platform::Key::Return}, {"Backspace", platform::Key::Backspace},
        {"Delete", platform::Key::Delete}, {"Left", platform::Key::Left},     {"Right", platform::Key::Right},
        {"Home", platform::Key::Home},     {"End", platform::Key::End},       {"Tab", platform::Key::Tab},
    };
    return keys;
}

// Splits a line into words; double quotes group, \" and \\ escape inside them.
std::vector<std::string> Words(std::string_view line, const std::string& where) {
    // `expect-text Title "Say \"hi\""` gives three words, the last being `Say "hi"`. A pair of
    // quotes with nothing between them gives an empty word, so an empty text can be expected.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string word;
        // A quote groups only at the start of a word; in `a"b` it is an ordinary character.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash before any character other than a quote, a backslash or n is kept as
                // it stands.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    word.push_back(line[i++]);
                } else if (c == '\\' && i < line.size() && line[i] == 'n') {
                    // Lets a one-line command carry text that spans several lines.
                    word.push_back('\n');
                    ++i;
                } else {
                    word.push_back(c);
                }
            }
            if (!closed) throw base::FormatException(where + ": the quoted text is not closed");
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word.push_back(line[i++]);
        }
        words.push_back(std::move(word));
    }
    return words;
}

// A script waits a day at most; a frame count beyond that (a day at 60 frames a second) is a typo.
constexpr double MostSeconds = 24 * 60 * 60;
// Comes to 5,184,000, which fits an int, so Run can cast an accepted frame count.
constexpr double MostFrames = MostSeconds * 60;

// The whole text must be one finite number: `2.5` and `-3` pass, while `5s`, `+5`, `inf` and an
// empty text give none. std::from_chars ignores the locale, so the decimal separator is a point
// everywhere.
std::optional<double> Number(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

UiScript UiScript::Parse(std::string_view text, std::string name, const ExtraCommands& extra) {
    UiScript script;
    script._name = std::move(name);
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // std::getline removes only the line feed. With CRLF line ends the carriage return would
        // stick to the last word, and `wait 2` would fail as a number.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = script._name + ":" + std::to_string(number);
        std::vector<std::string> words = Words(line, where);
        if (words.empty() || words[0].starts_with('#')) continue;
        const auto signature = Signatures().find(words[0]);
        if (signature == Signatures().end()) {
            // Built-in verbs win over extra ones of the same name. For an extra command only the
            // argument count is checked here; judging the contents is left to RunExtra.
            const auto own = extra.find(words[0]);
            if (own == extra.end()) throw base::FormatException(where + ": unknown command '" + words[0] + "'");
            if (static_cast<int>(words.size()) - 1 != own->second)
                throw base::FormatException(where + ": '" + words[0] + "' takes " + std::to_string(own->second) +
                                            " argument(s)");
        } else if (static_cast<int>(words.size()) - 1 != signature->second.Arguments) {
            throw base::FormatException(where + ": expected " + signature->second.Usage);
        }
        Command command{number, line, words[0], {words.begin() + 1, words.end()}};
        // Checks one argument as a duration or a count. `2.5` passes for `wait` but not for
        // `frames`; the largest accepted values are 86400 seconds and 5184000 frames, and zero is
        // allowed.
        const auto needNumber = [&](std::size_t at, bool whole) {
            const auto value = Number(command.Args[at]);
            if (!value || *value < 0 || (whole && *value != std::floor(*value)))
                throw base::FormatException(where + ": '" + command.Args[at] + "' is not a " +
                                            (whole ? "whole number" : "number of seconds"));
            if (*value > (whole ? MostFrames : MostSeconds))
                throw base::FormatException(where + ": '" + command.Args[at] + "' is more than a day" +
                                            (whole ? "'s frames" : ""));
        };
        if (command.Verb == "wait") needNumber(0, false);
        if (command.Verb == "frames") needNumber(0, true);
        if (command.Verb == "wait-for-scene" || command.Verb == "wait-for") needNumber(1, false);
        // Offsets may be negative or fractional, so they are only required to be numbers.
        if (command.Verb == "drag") {
            for (std::size_t at : {1u, 2u})
                if (!Number(command.Args[at])) throw base::FormatException(where + ": '" + command.Args[at] + "' is not a number");
        }
        if (command.Verb == "key" && !KeyNames().contains(command.Args[0]))
            throw base::FormatException(where + ": unknown key '" + command.Args[0] + "'");
        script._commands.push_back(std::move(command));
    }
    return script;
}

// The path doubles as the script's name, so errors point at the file. Binary mode leaves line ends
// untouched for Parse to handle.
UiScript UiScript::Load(const std::string& path, const ExtraCommands& extra) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw base::Exception("Cannot read the script " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str(), path, extra);
}

std::optional<std::string> UiScript::Run(UiDriver& driver, const UiScriptHost& host) const {
    for (const Command& c : _commands) {
        // Gives, for example, `menu.txt:4: tap Play: why`, with the command as written in the
        // script.
        const auto failed = [&](const std::string& why) {
            return _name + ":" + std::to_string(c.Line) + ": " + c.Source + ": " + why;
        };
        try {
            const auto& a = c.Args;
            if (c.Verb == "tap") {
                driver.Tap(a[0]);
            } else if (c.Verb == "drag") {
                driver.Drag(a[0], {*Number(a[1]), *Number(a[2])});
            } else if (c.Verb == "wait") {
                driver.Seconds(*Number(a[0]));
            } else if (c.Verb == "frames") {
                driver.Frames(static_cast<int>(*Number(a[0])));
            } else if (c.Verb == "wait-for-scene" || c.Verb == "wait-for") {
                const bool scene = c.Verb == "wait-for-scene";
                if (scene && !host.ActiveSceneName) return failed("this program shows no scenes by name");
                // A scene must both bear the name and be ready; a host without IsSceneReady counts
                // as ready at once.
                const auto reached = [&] {
                    if (!scene) return driver.IsActive(a[0]);
                    return host.ActiveSceneName() == a[0] && (!host.IsSceneReady || host.IsSceneReady());
                };
                if (!driver.RunUntil(reached, *Number(a[1]))) {
                    // Tells two timeouts apart: another scene is showing, or the right one is
                    // showing but never became ready.
                    return failed(scene ? "the scene shown after " + a[1] + " s is '" + host.ActiveSceneName() + "'" +
                                              (host.ActiveSceneName() == a[0] ? ", not yet taking input" : "")
                                        : "'" + a[0] + "' is not active after " + a[1] + " s");
                }
            } else if (c.Verb == "expect-text") {
                const std::string shown = driver.ReadText(a[0]);
                if (shown != a[1]) return failed("the text is \"" + shown + "\"");
            } else if (c.Verb == "expect-active") {
                if (!driver.IsActive(a[0])) return failed("'" + a[0] + "' is not active");
            } else if (c.Verb == "expect-inactive") {
                if (driver.IsActive(a[0])) return failed("'" + a[0] + "' is active");
            } else if (c.Verb == "key") {
                driver.Press(KeyNames().find(a[0])->second);
            } else if (c.Verb == "type") {
                driver.Type(a[0]);
            } else if (c.Verb == "screenshot") {
                if (!host.Screenshot) return failed("this program takes no screenshots");
                host.Screenshot(a[0]);
            } else {
                // Verbs that get this far were accepted by Parse through its `extra` map.
                if (!host.RunExtra) return failed("this program has no command '" + c.Verb + "'");
                if (auto why = host.RunExtra(c.Verb, a)) return failed(*why);
            }
        } catch (const std::exception& e) {
            // An exception from the driver or the host becomes an ordinary script failure that
            // names the line and ends the run.
            return failed(e.what());
        }
    }
    return std::nullopt;
}

}  // namespace engine
