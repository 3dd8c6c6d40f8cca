#pragma once
// The store the server's tests run on. SQLite files by default; PostgreSQL when the environment's
// LETTRIX_TEST_POSTGRES names the file holding a test cluster's URL (tools/postgres.sh). There every
// test gets an empty schema of its own, and LETTRIX_DATABASE names it to the servers a test starts.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/store/Storage.h"

namespace gametest {

// Whether the tests run on PostgreSQL.
bool OnPostgres();

// The running test's PostgreSQL database (a URL selecting its own schema); empty on SQLite.
const std::string& TestDatabaseUrl();

// A URL of the test cluster selecting a new, empty schema; throws when there is no cluster.
std::string FreshPostgresUrl();

// The store of the running test: the SQLite file `sqliteFile`, or the test's PostgreSQL schema.
std::unique_ptr<server::Storage> OpenTestStorage(const std::filesystem::path& sqliteFile);

// The first column of the first row `sql` answers on the test's database (`sqliteFile` on SQLite),
// as text (none for NULL or no row). `sql` numbers its values $1, $2 ... (?1, ?2 ... on SQLite).
std::optional<std::string> DatabaseValue(const std::filesystem::path& sqliteFile, const std::string& sql,
                                         const std::vector<std::string>& values = {});

}  // namespace gametest
