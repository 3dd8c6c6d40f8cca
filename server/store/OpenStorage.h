#pragma once
// The store a server process runs on, named by one text: its --database option.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "server/store/Storage.h"

namespace server {

// Whether `database` (the --database setting) names a PostgreSQL database.
bool IsPostgresUrl(std::string_view database);

// "" or "sqlite:": the SQLite file lettrix.db in `dataFolder`; "sqlite:PATH": that file;
// "postgresql://..." or "postgres://...": that PostgreSQL database. Anything else, or a store that
// does not open, throws StorageError (never showing a password).
std::unique_ptr<Storage> OpenStorage(const std::string& database, const std::filesystem::path& dataFolder);

}  // namespace server
