// Turns the application database's requests (a table, a list of column names with type words, a
// list of column values, a condition) into bound SQL statements on one SQLite connection, and turns
// result rows back into rows of typed values. Every value goes to SQLite as a bound parameter;
// table and column names must be plain identifiers and are refused otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;

// A date as read from a "date" column: seconds since 1970.
struct SqlDate {
  double seconds = 0;
  bool operator==(const SqlDate& o) const { return seconds == o.seconds; }
};
using SqlBlob = std::vector<uint8_t>;
// One value of a row or a statement. std::monostate is SQL NULL (an absent value).
using SqlValue = std::variant<std::monostate, std::string, int64_t, double, SqlBlob, SqlDate>;
// A row read back: column name to value. A NULL text, blob or date column has no entry.
using SqlRow = std::map<std::string, SqlValue>;
using SqlRows = std::vector<SqlRow>;
// Ordered column/value pairs: the values of an insert, the changes of an update, a condition
// (every pair must hold).
using SqlPairs = std::vector<std::pair<std::string, SqlValue>>;
// Column names with their type words ("text", "integer", "boolean", "blob", "date", each also in
// upper case). Reads leave out a column whose type word is none of these.
using SqlKeyTypes = std::vector<std::pair<std::string, std::string>>;

// Readings of a row value with the usual text-and-number conversions.
namespace zo::model {
// The text of a text value, the decimal digits of a number; "" when absent.
std::string valueText(const SqlValue& v);
// A number's value; a text's leading decimal integer (0 when none); 0 when absent.
int64_t valueInteger(const SqlValue& v);
// Non-zero numbers; texts beginning with 1-9, Y, y, T or t.
bool valueBool(const SqlValue& v);
const SqlValue* rowValue(const SqlRow& row, const std::string& key);
std::string rowText(const SqlRow& row, const std::string& key);
// False when the row has no entry for the key (a NULL text column).
bool rowHasText(const SqlRow& row, const std::string& key);
int64_t rowInteger(const SqlRow& row, const std::string& key);
bool rowBool(const SqlRow& row, const std::string& key);
// True for names made only of ASCII letters, digits and "_", not starting with a digit.
bool isPlainIdentifier(const std::string& name);
}  // namespace zo::model

// One connection to one database file. The file is created with mode 0600 (owner only) and an
// existing file is narrowed to 0600 when opened; SQLite gives its journal the same mode.
class SqliteDB {
 public:
  explicit SqliteDB(std::string path) : path_(std::move(path)) {}
  ~SqliteDB();
  SqliteDB(const SqliteDB&) = delete;
  SqliteDB& operator=(const SqliteDB&) = delete;

  bool open();
  bool isOpen() const { return handle_ != nullptr; }
  void close();
  const std::string& path() const { return path_; }
  sqlite3* handle() const { return handle_; }
  // The text of the last failure, for the log.
  std::string lastError() const;

 private:
  std::string path_;
  sqlite3* handle_ = nullptr;
};

class SqliteTool {
 public:
  static SqliteTool& shareTool();

  // A connection to `name` in the Library folder, opened; null when the open fails.
  std::shared_ptr<SqliteDB> getDBWithDBName(const std::string& name) const;
  // The same for a full path.
  std::shared_ptr<SqliteDB> getDBWithPath(const std::string& path) const;
  // Whether the connection is open; a closed one is opened first (a second attempt when the first
  // fails). False when it still is not open.
  bool isOpenDatabese(SqliteDB& db) const;

  bool DHisExistTable(const std::string& table, SqliteDB& db) const;
  // "CREATE TABLE IF NOT EXISTS t (id integer primary key,a TEXT, b INTEGER)".
  bool createTable(SqliteDB& db, const std::string& table, const SqlKeyTypes& keyTypes) const;
  bool insertKeyValues(SqliteDB& db, const SqlPairs& values, const std::string& table) const;
  // Sets every changed column in one statement on the rows that match every condition pair.
  // False for no changes or no condition. `rowsChanged`, when given, gets the rows the statement
  // changed (0 when it failed).
  bool updateTable(SqliteDB& db, const std::string& table, const SqlPairs& changes, const SqlPairs& condition,
                   int64_t* rowsChanged = nullptr) const;
  SqlRows AllInformationDataBase(SqliteDB& db, const SqlKeyTypes& keyTypes, const std::string& table) const;
  // Rows matching every condition pair (callers give one).
  SqlRows AllInformationDataBase(SqliteDB& db, const SqlKeyTypes& keyTypes, const std::string& table,
                                 const SqlPairs& condition) const;
  // Deletes the rows matching every condition pair; true when the statement ran (also when no row
  // matched). False for an empty condition. `rowsChanged` as for updateTable.
  bool deleteOneDataFormDatabase(SqliteDB& db, const std::string& table, const SqlPairs& condition,
                                 int64_t* rowsChanged = nullptr) const;
  // True when at least one row matches every pair.
  bool DHisExistObjectInDataBase(SqliteDB& db, const std::string& table, const SqlPairs& condition) const;
  // Number of rows in the table (-1 on failure).
  int64_t countRows(SqliteDB& db, const std::string& table) const;

  // Runs one statement with bound values; false on failure. `rowsChanged` as for updateTable.
  bool execute(SqliteDB& db, const std::string& sql, const std::vector<SqlValue>& values = {},
               int64_t* rowsChanged = nullptr) const;
  // Runs a query and reads its rows with the key-type map.
  SqlRows query(SqliteDB& db, const std::string& sql, const std::vector<SqlValue>& values,
                const SqlKeyTypes& keyTypes) const;

 private:
  SqliteTool() = default;
  // Appends "k1 = ? AND k2 = ?" (IS NULL for an absent value) and the bound values.
  static bool appendCondition(std::string& sql, std::vector<SqlValue>& values, const SqlPairs& condition);
};
