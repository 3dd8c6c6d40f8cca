#pragma once
// The chat store's SQL layer over SQLiteCpp: one database file (or one in memory), statements whose
// values are always bound as parameters, never written into the SQL text.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Exceptions.h"
#include "chat/TavrinChatMessage.h"

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

// A value bound to one "?" of a statement. A list stands for as many comma-separated parameters
// (an empty one for a single null), for "IN (?)".
using SqlValue = std::variant<std::nullptr_t, bool, std::int32_t, std::int64_t, double, std::string, TavrinChatTime,
                              nlohmann::ordered_json, std::vector<std::int64_t>>;
using SqlParameters = std::vector<SqlValue>;

// One statement with its values.
struct SqlStatement {
    std::string Sql;
    SqlParameters Parameters;
};

// Every database failure: "Query error.", with the statement's text (never its values) under Query.
class SqlUtilsException : public base::Exception {
public:
    SqlUtilsException(std::string query, std::string reason)
        : base::Exception("Query error."), _query(std::move(query)), _reason(std::move(reason)) {}
    // The failing statement's SQL text.
    const std::string& Query() const { return _query; }
    // What the database said.
    const std::string& Reason() const { return _reason; }

private:
    std::string _query;
    std::string _reason;
};

// Holds the value an ExecuteScalar reads; keeps its value when none is read.
template <class T>
struct Ref {
    T Value{};
};

// How values reach a statement and come back as text.
class SQLiteValueFormatter {
public:
    // The stored form of a time: "yyyy-MM-dd HH:mm:ss" (UTC).
    static std::string FormatTime(TavrinChatTime time);
    // A stored or received time ("yyyy-MM-dd HH:mm:ss", also with "T", fractions and "Z"), or none.
    static std::optional<TavrinChatTime> ParseTime(const std::string& text);
    // The number of parameters `value` takes.
    static int ParameterCount(const SqlValue& value);
    // Binds `value` from parameter `index` (1-based) on; answers the next free index.
    static int Bind(SQLite::Statement& statement, int index, const SqlValue& value);
};

// Reads the rows of one statement, in order.
class SqlReader {
public:
    SqlReader(std::unique_ptr<SQLite::Statement> statement, std::string sql);
    SqlReader(SqlReader&&) noexcept;
    ~SqlReader();
    // Steps to the next row; false after the last one.
    bool Read();
    // Whether column `index` of the current row is null.
    bool IsNull(int index) const;
    // Column `index` of the current row as a whole number.
    std::int64_t GetInt64(int index) const;
    // Column `index` of the current row as text.
    std::string GetString(int index) const;
    // Column `index` of the current row as JSON (null, number or text).
    nlohmann::ordered_json GetValue(int index) const;

private:
    std::unique_ptr<SQLite::Statement> _statement;
    std::string _sql;
};

// One database: its pooled connection opens at the first operation (creating the file, journal in
// WAL, synchronous normal) and stays open. Main thread only.
class SqlUtils {
public:
    using Json = nlohmann::ordered_json;

    // A database in `file`; none keeps it in memory for the life of this object.
    explicit SqlUtils(std::optional<std::filesystem::path> file);
    ~SqlUtils();
    SqlUtils(const SqlUtils&) = delete;
    SqlUtils& operator=(const SqlUtils&) = delete;

    // Runs `sql` (in a transaction of its own when asked) and answers the rows it changed.
    int ExecuteNonQuery(const std::string& sql, const SqlParameters& parameters = {}, bool inTransaction = false);
    // Runs every statement in one transaction: all or nothing. Answers the rows changed.
    int ExecuteScript(const std::vector<SqlStatement>& statements);
    // The first value of the first row (null when there is none).
    Json ExecuteScalar(const std::string& sql, const SqlParameters& parameters = {});
    // The first value as a 32-bit number; fails when it is null, missing or out of range.
    std::int32_t ExecuteScalarInt32(const std::string& sql, const SqlParameters& parameters = {});
    // Runs an insert and answers the new row's id.
    std::int32_t ExecuteInsert(const std::string& sql, const SqlParameters& parameters = {});
    // Reads the first value into `holder`; answers whether a non-null value was read.
    template <class T>
    bool ExecuteScalar(Ref<T>& holder, const std::string& sql, const SqlParameters& parameters = {}) {
        const Json value = ExecuteScalar(sql, parameters);
        if (value.is_null()) return false;
        try {
            holder.Value = value.get<T>();
        } catch (const std::exception& e) {
            throw SqlUtilsException(sql, e.what());
        }
        return true;
    }
    // Every row as an object keyed by column name (null for database nulls).
    Json ExecuteJson(const std::string& sql, const SqlParameters& parameters = {});
    // The first column of every row.
    Json ExecuteColumn(const std::string& sql, const SqlParameters& parameters = {});
    // A reader over the rows of `sql`.
    SqlReader ExecuteReader(const std::string& sql, const SqlParameters& parameters = {});

    // Drops the pooled connection (a file database opens again at the next operation).
    void Close();

private:
    SQLite::Database& Connection(const std::string& sql);
    std::unique_ptr<SQLite::Statement> Prepare(const std::string& sql, const SqlParameters& parameters);

    std::optional<std::filesystem::path> _file;
    std::unique_ptr<SQLite::Database> _connection;
};
