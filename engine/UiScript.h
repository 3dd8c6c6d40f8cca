#pragma once
// UI scripts: the UI driver's operations as lines of text, for end-to-end runs of the program
// (`lettrix --headless --script FILE`). One command per line; '#' starts a comment line; words
// with spaces go in double quotes (\" and \\ inside them). Commands:
//   tap NAME | drag NAME DX DY | wait SECONDS | frames N | wait-for-scene SCENE SECONDS
//   wait-for NAME SECONDS | expect-text NAME TEXT | expect-active NAME | expect-inactive NAME
//   key KEY | type TEXT | screenshot FILE
// NAME is a path or name, "@Handler" or "SceneClass.Field" (see UiDriver).

#include <functional>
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

    // Parses `text`; `name` labels errors. Throws base::FormatException "name:line: why" on an unknown
    // command, a wrong argument count, a bad number or key, or an unterminated quote.
    static UiScript Parse(std::string_view text, std::string name);
    // Reads and parses the script file at `path`; throws base::Exception when it cannot be read.
    static UiScript Load(const std::string& path);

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
