// The server program around the HTTP layer (the echo table's build of it), started as a process the
// way later tests start lettrix-server: first line, data folder, key pair, restarts, refusals.

#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "server/HttpTestClient.h"
#include "support/ServerProcess.h"

namespace {

// Starts the echo build as a child process and judges it from outside, by its address, files, log
// and exit status. The options made here choose the binary and pass extra arguments on, and a
// ServerProcess built from them is the running program. When the program refuses to start, that
// constructor throws a runtime_error whose text includes what the program printed, which the
// refusal test searches.
ServerProcess::Options Echo(std::vector<std::string> extra = {}) {
    ServerProcess::Options options;
    options.Binary = LETTRIX_ECHO_SERVER_BINARY;
    options.ExtraArguments = std::move(extra);
    return options;
}

// A file that cannot be opened gives an empty text and no error.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HttpServerProgram, PrintsWhereItListensAndServesFromItsDataFolder) {
    ServerProcess server(Echo());
    EXPECT_EQ(server.BaseUrl(), "http://127.0.0.1:" + std::to_string(server.Port()) + "/lettrix/");
    EXPECT_TRUE(std::filesystem::exists(server.DataFolder() / "RSAPrivateKey.pem"));
    EXPECT_TRUE(std::filesystem::exists(server.DataFolder() / "RSAPublicKey.xml"));
    RawConnection connection(server.Port());
    const HttpReply reply = connection.Request(PostRequest("login", R"({"name":"ann"})"));
    EXPECT_EQ(reply.Status, 200);
    // The log says what was called and how it went, and nothing of the session.
    EXPECT_TRUE(InProcessServer::Eventually([&] { return server.Log().find("login 200") != std::string::npos; }));
    EXPECT_EQ(server.Log().find("s-ann"), std::string::npos) << server.Log();
    EXPECT_EQ(WEXITSTATUS(server.Stop()), 0) << "SIGTERM ends it cleanly";
}

TEST(HttpServerProgram, RestartsOnTheSameFolderPortAndKeys) {
    ServerProcess server(Echo());
    // Port and key are noted before the process is killed, to compare with what the restarted one
    // uses.
    const unsigned short port = server.Port();
    const std::string key = ReadText(server.DataFolder() / "RSAPublicKey.xml");
    server.Kill();
    EXPECT_FALSE(server.IsRunning());
    server.Restart();
    EXPECT_EQ(server.Port(), port);
    EXPECT_EQ(ReadText(server.DataFolder() / "RSAPublicKey.xml"), key);
    RawConnection connection(server.Port());
    EXPECT_EQ(connection.Request(PostRequest("echo", "{}")).Status, 200);
}

TEST(HttpServerProgram, RefusesToStartWithAClearMessage) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--listen", "0.0.0.0:0"}, "Plain HTTP is for loopback addresses only"},
        {{"--listen", "127.0.0.1"}, "--listen wants ADDR:PORT"},
        {{"--tls-cert", "/nonexistent/cert.pem"}, "--tls-cert requires --tls-key"},
        {{"--tls-cert", "/nonexistent/cert.pem", "--tls-key", "/nonexistent/key.pem"}, "Cannot use the TLS certificate"},
        {{"--session-idle-minutes", "0"}, "--session-idle-minutes"},
    };
    for (const auto& refusal : cases) {
        try {
            // The fixture's own --listen comes first; a second one wins.
            ServerProcess server(Echo(refusal.arguments));
            ADD_FAILURE() << "started with " << refusal.arguments.front();
        } catch (const std::runtime_error& error) {
            // Searches for a part of the text, as the error may say more than the program's own
            // message.
            EXPECT_NE(std::string(error.what()).find(refusal.message), std::string::npos) << error.what();
        }
        // The second start uses a folder named by the test, so that it can be looked into after
        // the failure. The process id keeps test programs running side by side apart.
        const std::string dataFolder = std::filesystem::temp_directory_path() / ("lettrix-refused-" + std::to_string(::getpid()));
        ServerProcess::Options options = Echo(refusal.arguments);
        options.DataFolder = dataFolder;
        EXPECT_THROW(ServerProcess server(options), std::runtime_error);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dataFolder) / "RSAPrivateKey.pem"))
            << "a refused start makes nothing: " << refusal.arguments.front();
        // The next case uses the same folder name, so nothing may be left behind. Removing a
        // folder that was never made is no error.
        std::filesystem::remove_all(dataFolder);
    }
}

}  // namespace
