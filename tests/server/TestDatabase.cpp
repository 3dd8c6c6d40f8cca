/*
 * Chooses the store the server tests run on and, on PostgreSQL, keeps tests apart by giving each
 * one a schema. A listener registered before main fills the shared current URL and
 * LETTRIX_DATABASE when a test starts and clears both when it ends. The helpers that open a store
 * or read a value take that URL, so on PostgreSQL they work only while a test is running. On
 * SQLite they use the file they are given.
 */
#include "server/TestDatabase.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <stdexcept>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include "server/store/PostgresStorage.h"
#include "server/store/SqliteStorage.h"

namespace gametest {

namespace {

// The cluster's URL from the file LETTRIX_TEST_POSTGRES names; none when it is not set.
const std::optional<std::string>& ClusterUrl() {
    // Read once and kept for the whole run. If the lambda throws, the static stays unset and the
    // next call reads the file again.
    static const std::optional<std::string> url = []() -> std::optional<std::string> {
        const char* file = std::getenv("LETTRIX_TEST_POSTGRES");
        if (!file || !*file) return std::nullopt;
        std::ifstream in(file);
        std::string line;
        if (!std::getline(in, line) || line.empty())
            throw std::runtime_error(fmt::format("LETTRIX_TEST_POSTGRES names {}, which holds no URL", file));
        return line;
    }();
    return url;
}

std::string& CurrentUrl() {
    static std::string url;
    return url;
}

// Gives every test a schema of its own before it starts, and names it to the servers it starts.
class SchemaPerTest final : public ::testing::EmptyTestEventListener {
public:
    // GoogleTest calls this before it constructs the fixture, so fixture constructors and SetUp
    // already see the new schema.
    void OnTestStart(const ::testing::TestInfo&) override {
        if (!OnPostgres()) return;
        CurrentUrl() = FreshPostgresUrl();
        ::setenv("LETTRIX_DATABASE", CurrentUrl().c_str(), 1);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (!OnPostgres()) return;
        CurrentUrl().clear();
        ::unsetenv("LETTRIX_DATABASE");
    }
};

// Initialising this constant registers the listener before main runs. GoogleTest takes ownership
// of the appended object.
const bool Registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SchemaPerTest);
    return true;
}();

}  // namespace

bool OnPostgres() { return ClusterUrl().has_value(); }

const std::string& TestDatabaseUrl() { return CurrentUrl(); }

std::string FreshPostgresUrl() {
    if (!ClusterUrl()) throw std::runtime_error("There is no test cluster (LETTRIX_TEST_POSTGRES is not set)");
    static std::mt19937_64 random{std::random_device{}()};
    // Process id and 64 random bits keep parallel test processes sharing a cluster from choosing
    // the same name.
    const std::string schema = fmt::format("test_{}_{:016x}", ::getpid(), random());
    pqxx::connection connection(*ClusterUrl());
    // A nontransaction runs each statement at once, so the schema exists without a commit.
    pqxx::nontransaction create(connection);
    // The name is made here of digits and letters only; a name cannot be bound.
    create.exec("CREATE SCHEMA " + connection.quote_name(schema));
    const std::string& url = *ClusterUrl();
    // %3D is an encoded equals sign inside the option's value. A URL without a query gets
    // ?options=..., one that already has a query gets &options=....
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
}

std::unique_ptr<server::Storage> OpenTestStorage(const std::filesystem::path& sqliteFile) {
    if (OnPostgres()) return std::make_unique<server::PostgresStorage>(TestDatabaseUrl());
    return std::make_unique<server::SqliteStorage>(sqliteFile);
}

std::optional<std::string> DatabaseValue(const std::filesystem::path& sqliteFile, const std::string& sql,
                                         const std::vector<std::string>& values) {
    if (OnPostgres()) {
        pqxx::connection connection(TestDatabaseUrl());
        pqxx::work work(connection);
        const pqxx::result r = work.exec_params(sql, pqxx::prepare::make_dynamic_params(values));
        // Committed so that SQL which changes data takes effect too. The result is held by the
        // client and stays readable afterwards.
        work.commit();
        if (r.empty() || r[0][0].is_null()) return std::nullopt;
        return r[0][0].as<std::string>();
    }
    SQLite::Database db(sqliteFile.string(), SQLite::OPEN_READWRITE);
    // Turns "id = $2" into "id = ?2". In the replacement text $1 means the captured digits.
    SQLite::Statement query(db, std::regex_replace(sql, std::regex(R"(\$(\d+))"), "?$1"));
    for (std::size_t i = 0; i < values.size(); ++i) query.bind(static_cast<int>(i + 1), values[i]);
    if (!query.executeStep() || query.getColumnCount() == 0 || query.getColumn(0).isNull()) return std::nullopt;
    return query.getColumn(0).getString();
}

}  // namespace gametest
