/*
 * Runs SQL over one SQLite connection that opens on first use, and hands results back as JSON,
 * numbers or a row reader. Statements pass through Prepare, which widens list placeholders and
 * then binds the values in the same order, so the two steps have to agree on how many parameters a
 * value takes. Library errors caught on the way leave as SqlUtilsException with the SQL text, and
 * one already in that form is passed on unchanged.
 */
#include "chat/SqlUtils.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/chrono.h>
#include <fmt/format.h>

namespace {

// `sql` with each "?" that takes a list widened to as many parameters as the list holds.
std::string ExpandLists(const std::string& sql, const SqlParameters& parameters) {
    // Parameters are used up in order, one per "?" outside quotes: a list of three turns "IN (?)"
    // into "IN (?, ?, ?)", a single value keeps its "?".
    std::string expanded;
    expanded.reserve(sql.size());
    std::size_t next = 0;
    char quote = 0;
    for (const char c : sql) {
        // Within quotes a "?" is plain text, so it must not use up a parameter. A doubled quote,
        // as in 'it''s', closes and reopens at once, which leaves the copy correct.
        if (quote) {
            if (c == quote) quote = 0;
            expanded += c;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        // Once the parameters run out, a further "?" is kept as it is; SQLite reads an unbound
        // parameter as null.
        if (c != '?' || next >= parameters.size()) {
            expanded += c;
            continue;
        }
        const int count = SQLiteValueFormatter::ParameterCount(parameters[next++]);
        for (int i = 0; i < count; ++i) expanded += i == 0 ? "?" : ", ?";
    }
    return expanded;
}

// Goes by the type of the value in this row, not the column's declared type. Flags therefore come
// back as 1 or 0 and times as text. Null is tested first because it would otherwise fall through
// to the text case.
nlohmann::ordered_json ColumnValue(const SQLite::Column& column) {
    if (column.isNull()) return nullptr;
    if (column.isInteger()) return column.getInt64();
    if (column.isFloat()) return column.getDouble();
    return column.getString();
}

}  // namespace

// --- values ---

std::string SQLiteValueFormatter::FormatTime(TavrinChatTime time) { return fmt::format("{:%Y-%m-%d %H:%M:%S}", time); }

std::optional<TavrinChatTime> SQLiteValueFormatter::ParseTime(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char separator = 0;
    int used = 0;
    // "%n" records how far the scan got and does not count towards the result, so 7 means that all
    // six numbers and the separator were read.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &year, &month, &day, &separator, &hour, &minute,
                    &second, &used) != 7)
        return std::nullopt;
    if (separator != ' ' && separator != 'T') return std::nullopt;
    // A fraction of a second and a UTC mark may follow; nothing else.
    std::size_t rest = static_cast<std::size_t>(used);
    // The fraction is skipped, not rounded: "10:20:30.75" gives 10:20:30.
    if (rest < text.size() && text[rest] == '.') {
        ++rest;
        while (rest < text.size() && text[rest] >= '0' && text[rest] <= '9') ++rest;
    }
    if (rest < text.size() && text[rest] == 'Z') ++rest;
    // An offset such as "+02:00" ends up here and is refused, since reading it as UTC would shift
    // the time.
    if (rest != text.size()) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // The scan limits only digit counts, so impossible dates such as 30 February and hours such as
    // 24 are caught here.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

// Must match the number of indexes Bind uses for the same value, or later values land on the wrong
// "?". An empty list counts as one because it is bound as a null, and "IN (NULL)" matches no row.
int SQLiteValueFormatter::ParameterCount(const SqlValue& value) {
    if (const auto* list = std::get_if<std::vector<std::int64_t>>(&value)) return list->empty() ? 1 : static_cast<int>(list->size());
    return 1;
}

int SQLiteValueFormatter::Bind(SQLite::Statement& statement, int index, const SqlValue& value) {
    // Has one overload for each alternative of SqlValue, so std::visit finds an exact match and no
    // value slips into another type by conversion. A new alternative needs its own overload here.
    struct Binder {
        SQLite::Statement& statement;
        int index;
        int operator()(std::nullptr_t) const { statement.bind(index); return index + 1; }
        // SQLite has no boolean type, so flags are kept as 1 and 0.
        int operator()(bool flag) const { statement.bind(index, flag ? 1 : 0); return index + 1; }
        int operator()(std::int32_t number) const { statement.bind(index, number); return index + 1; }
        int operator()(std::int64_t number) const { statement.bind(index, number); return index + 1; }
        int operator()(double number) const { statement.bind(index, number); return index + 1; }
        int operator()(const std::string& text) const { statement.bind(index, text); return index + 1; }
        // Stored as text with the largest unit first, so comparing or sorting the column as text
        // follows time order.
        int operator()(TavrinChatTime time) const { statement.bind(index, FormatTime(time)); return index + 1; }
        // Dumping throws when a string is not valid UTF-8; the calling methods report that as
        // SqlUtilsException.
        int operator()(const nlohmann::ordered_json& json) const { statement.bind(index, json.dump()); return index + 1; }
        int operator()(const std::vector<std::int64_t>& list) const {
            if (list.empty()) {
                statement.bind(index);
                return index + 1;
            }
            // A list of three starting at index 2 fills 2, 3 and 4 and answers 5.
            int at = index;
            for (const std::int64_t item : list) statement.bind(at++, item);
            return at;
        }
    };
    return std::visit(Binder{statement, index}, value);
}

// --- reader ---

SqlReader::SqlReader(std::unique_ptr<SQLite::Statement> statement, std::string sql)
    : _statement(std::move(statement)), _sql(std::move(sql)) {}
// Defaulted here and not in the header, where SQLite::Statement is only declared and a unique_ptr
// could not delete it.
SqlReader::SqlReader(SqlReader&&) noexcept = default;
SqlReader::~SqlReader() = default;

// The first call moves onto the first row, so it has to come before any getter; the getters read
// the row reached last.
bool SqlReader::Read() {
    try {
        return _statement->executeStep();
    } catch (const std::exception& e) {
        throw SqlUtilsException(_sql, e.what());
    }
}

bool SqlReader::IsNull(int index) const {
    try {
        return _statement->isColumnNull(index);
    } catch (const std::exception& e) {
        throw SqlUtilsException(_sql, e.what());
    }
}

// SQLite converts where it can and gives 0 for a null, so use IsNull first where the difference
// matters.
std::int64_t SqlReader::GetInt64(int index) const {
    try {
        return _statement->getColumn(index).getInt64();
    } catch (const std::exception& e) {
        throw SqlUtilsException(_sql, e.what());
    }
}

std::string SqlReader::GetString(int index) const {
    try {
        return _statement->getColumn(index).getString();
    } catch (const std::exception& e) {
        throw SqlUtilsException(_sql, e.what());
    }
}

nlohmann::ordered_json SqlReader::GetValue(int index) const {
    try {
        return ColumnValue(_statement->getColumn(index));
    } catch (const std::exception& e) {
        throw SqlUtilsException(_sql, e.what());
    }
}

// --- database ---

SqlUtils::SqlUtils(std::optional<std::filesystem::path> file) : _file(std::move(file)) {}
SqlUtils::~SqlUtils() = default;

// A database in memory exists only within its connection, so it stays open here; dropping it would
// lose the data. Readers hold statements of the connection and must be destroyed before this call.
void SqlUtils::Close() {
    if (_file) _connection.reset();
}

// `sql` is not run here; it only names the statement in the exception if opening fails.
SQLite::Database& SqlUtils::Connection(const std::string& sql) {
    if (_connection) return *_connection;
    try {
        const std::string name = _file ? _file->string() : std::string(":memory:");
        auto connection = std::make_unique<SQLite::Database>(name, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // A journal keeps a write cut short by a crash from corrupting the file; after a kill, every
        // committed transaction is still there.
        connection->exec("PRAGMA journal_mode=WAL");
        // With WAL this syncs at checkpoints instead of at each commit: faster, but a power cut
        // may undo the latest commits without damaging the file.
        connection->exec("PRAGMA synchronous=NORMAL");
        _connection = std::move(connection);
    } catch (const std::exception& e) {
        throw SqlUtilsException(sql, e.what());
    }
    return *_connection;
}

std::unique_ptr<SQLite::Statement> SqlUtils::Prepare(const std::string& sql, const SqlParameters& parameters) {
    SQLite::Database& connection = Connection(sql);
    auto statement = std::make_unique<SQLite::Statement>(connection, ExpandLists(sql, parameters));
    // SQLite numbers parameters from 1. Values {7, [4, 5], "x"} take index 1, indexes 2 and 3, and
    // index 4.
    int index = 1;
    for (const SqlValue& value : parameters) index = SQLiteValueFormatter::Bind(*statement, index, value);
    return statement;
}

int SqlUtils::ExecuteNonQuery(const std::string& sql, const SqlParameters& parameters, bool inTransaction) {
    if (inTransaction) {
        const SqlStatement statement{sql, parameters};
        return ExecuteScript({statement});
    }
    try {
        auto statement = Prepare(sql, parameters);
        // For statements without result rows; SQLiteCpp throws if one comes back.
        return statement->exec();
    } catch (const SqlUtilsException&) {
        throw;
    } catch (const std::exception& e) {
        throw SqlUtilsException(sql, e.what());
    }
}

int SqlUtils::ExecuteScript(const std::vector<SqlStatement>& statements) {
    // Follows the statement being run, so that the exception names the one that failed.
    std::string current;
    try {
        SQLite::Database& connection = Connection(statements.empty() ? std::string() : statements.front().Sql);
        // Rolled back by its destructor unless committed.
        SQLite::Transaction transaction(connection);
        int changed = 0;
        for (const SqlStatement& statement : statements) {
            current = statement.Sql;
            // Prepared one by one inside the transaction, so a statement may use a table that an
            // earlier one created.
            auto prepared = Prepare(statement.Sql, statement.Parameters);
            changed += prepared->exec();
        }
        // Deferred checks can fail at this point, after every statement has succeeded.
        current = "COMMIT";
        transaction.commit();
        return changed;
    } catch (const SqlUtilsException&) {
        throw;
    } catch (const std::exception& e) {
        throw SqlUtilsException(current, e.what());
    }
}

SqlUtils::Json SqlUtils::ExecuteScalar(const std::string& sql, const SqlParameters& parameters) {
    try {
        auto statement = Prepare(sql, parameters);
        // No row, no columns and a stored null all give null, so callers cannot tell them apart.
        // Further rows are never read.
        if (!statement->executeStep() || statement->getColumnCount() == 0) return nullptr;
        return ColumnValue(statement->getColumn(0));
    } catch (const SqlUtilsException&) {
        throw;
    } catch (const std::exception& e) {
        throw SqlUtilsException(sql, e.what());
    }
}

std::int32_t SqlUtils::ExecuteScalarInt32(const std::string& sql, const SqlParameters& parameters) {
    const Json value = ExecuteScalar(sql, parameters);
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        // Checked before narrowing: 2147483648 ends in the exception below instead of wrapping to
        // a negative number.
        if (number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(number);
    }
    // Text counts only if all of it is a number in range: "42" gives 42, while "42x" and "" are
    // refused.
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        std::int32_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size()) return number;
    }
    throw SqlUtilsException(sql, "The value is not a 32-bit integer");
}

std::int32_t SqlUtils::ExecuteInsert(const std::string& sql, const SqlParameters& parameters) {
    ExecuteNonQuery(sql, parameters);
    // SQLite keeps this id per connection, so no other insert may run in between. If the statement
    // added no row, an earlier insert's id would come back.
    return ExecuteScalarInt32("SELECT last_insert_rowid()");
}

SqlUtils::Json SqlUtils::ExecuteJson(const std::string& sql, const SqlParameters& parameters) {
    try {
        auto statement = Prepare(sql, parameters);
        // Starts as an array so that a query without rows gives [] and not null. Columns sharing a
        // name overwrite each other within a row, so joins need aliases.
        Json rows = Json::array();
        while (statement->executeStep()) {
            Json row = Json::object();
            for (int column = 0; column < statement->getColumnCount(); ++column)
                row[statement->getColumnName(column)] = ColumnValue(statement->getColumn(column));
            rows.push_back(std::move(row));
        }
        return rows;
    } catch (const SqlUtilsException&) {
        throw;
    } catch (const std::exception& e) {
        throw SqlUtilsException(sql, e.what());
    }
}

SqlUtils::Json SqlUtils::ExecuteColumn(const std::string& sql, const SqlParameters& parameters) {
    try {
        auto statement = Prepare(sql, parameters);
        Json values = Json::array();
        while (statement->executeStep()) values.push_back(ColumnValue(statement->getColumn(0)));
        return values;
    } catch (const SqlUtilsException&) {
        throw;
    } catch (const std::exception& e) {
        throw SqlUtilsException(sql, e.what());
    }
}

SqlReader SqlUtils::ExecuteReader(const std::string& sql, const SqlParameters& parameters) {
    try {
        // Nothing runs until the first Read. The reader uses this object's connection and must not
        // outlive it.
        return SqlReader(Prepare(sql, parameters), sql);
    } catch (const SqlUtilsException&) {
        throw;
    } catch (const std::exception& e) {
        throw SqlUtilsException(sql, e.what());
    }
}
