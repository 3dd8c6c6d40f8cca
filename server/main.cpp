// lettrix-server: the game server. The HTTP front carries the game's methods and event streams.

#include <memory>

#include "server/game/LettrixMethods.h"
#include "server/http/ServerProgram.h"

int main(int argc, char** argv) {
    return server::http::RunServerProgram(argc, argv, [](const server::ServerConfig& config, server::EventSink& events) {
        return server::OpenLettrixMethods(config, &events);
    });
}
