// Which store the real server runs on: --database, else LETTRIX_DATABASE, else lettrix.db in --data;
// and a database that does not open stops the start without showing its password.

#include <cstdlib>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/HttpTestClient.h"
#include "server/store/OpenStorage.h"
#include "server/store/SqliteStorage.h"
#include "support/ServerProcess.h"
#include "support/TempFolder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = server::Json;

constexpr const char* Secret = "hunter2-never-shown";

// Sets LETTRIX_DATABASE for the servers started meanwhile, and puts the test's own value back after.
class DatabaseVariable {
public:
    explicit DatabaseVariable(const std::string& value) {
        if (const char* old = std::getenv("LETTRIX_DATABASE")) _old = old;
        ::setenv("LETTRIX_DATABASE", value.c_str(), 1);
    }
    ~DatabaseVariable() {
        if (_old)
            ::setenv("LETTRIX_DATABASE", _old->c_str(), 1);
        else
            ::unsetenv("LETTRIX_DATABASE");
    }

private:
    std::optional<std::string> _old;
};

class DatabaseOptionTest : public TempFolderTest {
protected:
    DatabaseOptionTest() : TempFolderTest("database-option") {}

    ServerProcess::Options Options(std::vector<std::string> arguments) {
        ServerProcess::Options options;
        options.ExtraArguments = std::move(arguments);
        options.DataFolder = folder / "data";
        return options;
    }
    // A new account's id from the server's "login".
    static std::int64_t NewAccount(const ServerProcess& server) {
        RawConnection connection(server.Port());
        const Json body = Json::object({{"createAccount", true},
                                        {"identity", Json::object({{"provider", "deviceId"}, {"deviceUniqueId", "db-option"}})},
                                        {"deviceInfo", Json::object()}});
        const Json payload = connection.Request(PostRequest("login", body.dump())).Envelope()["payload"];
        EXPECT_EQ(payload.value("result", ""), "success") << payload.dump();
        return payload.value("userId", std::int64_t{0});
    }
    // The message of a start that fails; empty when the server starts.
    std::string StartFailure(const ServerProcess::Options& options) {
        try {
            ServerProcess server(options);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return {};
    }
};

TEST_F(DatabaseOptionTest, TheServerKeepsItsAccountsWhereTheOptionOrTheEnvironmentSays) {
    const std::filesystem::path byOption = folder / "by-option.db";
    const std::filesystem::path byVariable = folder / "by-variable.db";
    // The option wins over the variable.
    DatabaseVariable variable("sqlite:" + byVariable.string());
    std::int64_t id = 0;
    {
        ServerProcess server(Options({"--database", "sqlite:" + byOption.string()}));
        id = NewAccount(server);
    }
    EXPECT_TRUE(server::SqliteStorage(byOption).LoadAccount(id));
    EXPECT_FALSE(std::filesystem::exists(byVariable));
    {
        ServerProcess server(Options({}));
        id = NewAccount(server);
    }
    EXPECT_TRUE(server::SqliteStorage(byVariable).LoadAccount(id));
    EXPECT_FALSE(std::filesystem::exists(folder / "data" / "lettrix.db"));
}

TEST_F(DatabaseOptionTest, ADatabaseThatDoesNotOpenStopsTheStartWithoutShowingItsPassword) {
    const std::string closedPort = std::string("postgresql://lettrix:") + Secret + "@127.0.0.1:1/lettrix";
    const std::string otherKind = std::string("mysql://lettrix:") + Secret + "@127.0.0.1/lettrix";
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> variable;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--database", closedPort}, std::nullopt, "postgresql://lettrix:***@127.0.0.1:1/lettrix cannot be opened"},
        {{}, closedPort, "postgresql://lettrix:***@127.0.0.1:1/lettrix cannot be opened"},
        {{"--database", otherKind}, std::nullopt, "is neither sqlite:PATH nor a postgresql:// URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable ? "LETTRIX_DATABASE" : "--database");
        std::optional<DatabaseVariable> variable;
        if (c.variable) variable.emplace(*c.variable);
        const std::string message = StartFailure(Options(c.arguments));
        EXPECT_THAT(message, HasSubstr(c.message));
        EXPECT_THAT(message, Not(HasSubstr(Secret)));
    }
}

TEST_F(DatabaseOptionTest, OpenStorageTellsTheStoresApart) {
    server::OpenStorage("", folder)->CreateAccount({});
    EXPECT_TRUE(std::filesystem::exists(folder / "lettrix.db"));
    server::OpenStorage("sqlite:" + (folder / "named.db").string(), folder / "unused");
    EXPECT_TRUE(std::filesystem::exists(folder / "named.db"));
    EXPECT_FALSE(std::filesystem::exists(folder / "unused"));
    for (const std::string& refused : {std::string("lettrix.db"), std::string("postgresql://u:") + Secret + "@127.0.0.1:1/x",
                                       std::string("redis://u:") + Secret + "@127.0.0.1/"}) {
        try {
            server::OpenStorage(refused, folder);
            ADD_FAILURE() << "opened " << refused;
        } catch (const server::StorageError& error) {
            EXPECT_THAT(error.what(), Not(HasSubstr(Secret)));
        }
    }
}

}  // namespace
