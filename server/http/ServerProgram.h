#pragma once
// The lettrix-server program around its game logic: command line, data folder, key pair, HTTP front.

#include <cstddef>
#include <functional>
#include <memory>

#include "server/game/EventSink.h"
#include "server/game/MethodTable.h"
#include "server/game/ServerConfig.h"

namespace server::http {

// Builds the game's method table for a server's settings and event sink.
using MethodFactory = std::function<std::unique_ptr<MethodTable>(const ServerConfig&, EventSink&)>;

// Reads the command line, opens the key pair, builds the table through `factory` and serves until
// SIGINT or SIGTERM. The first line on stdout is "listening on <base address>". Returns the exit status.
int RunServerProgram(int argc, char** argv, MethodFactory factory);

// Raises the soft limit on open files to the hard one; returns the soft limit now in force.
std::size_t RaiseOpenFileLimit();

}  // namespace server::http
