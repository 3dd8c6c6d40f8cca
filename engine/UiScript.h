#pragma once
// UI scripts: the UI driver's operations as lines of text, for end-to-end runs of the program
// (`lettrix --headless --script FILE`). One command per line; '#' starts a comment line; words
// with spaces go in double quotes (\" and \\ inside them). Commands:
//   tap NAME | drag NAME DX DY | wait SECONDS | frames N | wait-for-scene SCENE SECONDS (shown and
//   taking input)
//   wait-for NAME SECONDS | expect-text NAME TEXT | expect-active NAME | expect-inactive NAME
//   key KEY | type TEXT | screenshot FILE
// NAME is a path or name, "@Handler" or "SceneClass.Field" (see UiDriver). SECONDS are seconds of
// the frame loop's clock (UiDriver::Seconds), so a wait lasts as long headless as in a window.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UiDriver.h"

namespace engine {

// What a script needs from the program beyond the driver.
struct UiScriptHost {
    // The name of the scene shown now (for wait-for-scene); empty when none.
    std::function<std::string()> ActiveSceneName;
    // Writes a picture of the output to `path`; throws on failure.
    std::function<void(const std::string& path)> Screenshot;
    // Runs a command of the program's own (see UiScript::ExtraCommands); answers why it failed, or none.
    std::function<std::optional<std::string>(const std::string& verb, const std::vector<std::string>& args)> RunExtra;
    // Whether the shown scene has started and takes input (for wait-for-scene); absent: always.
    std::function<bool()> IsSceneReady;
};

class UiScript {
public:
    // One parsed line.
    struct Command {
        int Line = 0;                   // 1-based line number
        std::string Source;             // the line as written
        std::string Verb;               // the command word
        std::vector<std::string> Args;  // its arguments, unquoted
    };

    // Commands a program adds to the built-in ones: verb -> number of arguments.
    using ExtraCommands = std::map<std::string, int, std::less<>>;

    // Parses `text`; `name` labels errors. Throws base::FormatException "name:line: why" on an unknown
    // command, a wrong argument count, a bad number or key, or an unterminated quote.
    static UiScript Parse(std::string_view text, std::string name, const ExtraCommands& extra = {});
    // Reads and parses the script file at `path`; throws base::Exception when it cannot be read.
    static UiScript Load(const std::string& path, const ExtraCommands& extra = {});

    // Runs every command in order; answers none when all passed, else "name:line: source: why"
    // for the first that failed (nothing after it runs).
    std::optional<std::string> Run(UiDriver& driver, const UiScriptHost& host) const;

    // The parsed commands.
    const std::vector<Command>& Commands() const { return _commands; }

private:
    std::string _name;
    std::vector<Command> _commands;
};

}  // namespace engine
