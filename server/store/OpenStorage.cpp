/*
 * Chooses the kind of store by the prefix of one text and hands it back as a plain Storage; the
 * chosen class opens its file or connects in its constructor, so those failures come out of here
 * too.
 */
#include "server/store/OpenStorage.h"

#include <fmt/format.h>

#include "server/store/PostgresStorage.h"
#include "server/store/SqliteStorage.h"

namespace server {

bool IsPostgresUrl(std::string_view database) {
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

std::unique_ptr<Storage> OpenStorage(const std::string& database, const std::filesystem::path& dataFolder) {
    constexpr std::string_view sqlite = "sqlite:";
    if (database.empty() || database == sqlite) return std::make_unique<SqliteStorage>(dataFolder / "lettrix.db");
    // "sqlite:games/a.db" loses its first 7 characters and opens games/a.db.
    if (database.starts_with(sqlite)) return std::make_unique<SqliteStorage>(database.substr(sqlite.size()));
    if (IsPostgresUrl(database)) return std::make_unique<PostgresStorage>(database);
    // Whatever it is, it may hold a password: only its redacted form is shown.
    throw StorageError(fmt::format("The database {} is neither sqlite:PATH nor a postgresql:// URL",
                                   RedactedDatabaseUrl(database)));
}

}  // namespace server
