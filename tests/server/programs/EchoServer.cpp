// lettrix-echo-server: the HTTP layer's program around the tests' small method table, so the
// program's own behaviour (command line, first line, signals, restarts) can be tried before the
// game logic is in.
#include <memory>

#include "server/HttpTestMethods.h"
#include "server/http/ServerProgram.h"

int main(int argc, char** argv) {
    return server::http::RunServerProgram(argc, argv, [](const server::ServerConfig&, server::EventSink& events) {
        return std::make_unique<HttpTestMethods>(events);
    });
}
