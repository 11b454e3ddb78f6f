/*
 * Opens SQLite files and runs statements on them, converting between variant values and table
 * columns. The table functions build the SQL text from checked names, put values into bound
 * parameters, and pass both to execute or query, which share one prepare step. Query results are
 * maps holding the keys the caller asked for, and the small value and row functions read those
 * leniently as text, number or truth value. Failures come back as false, null, an empty list or -1
 * rather than as exceptions.
 */
#include "app/model/SqliteTool.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/folders.h"

namespace zo::model {

std::string valueText(const SqlValue& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&v)) {
    char buf[64];
    // Seventeen significant digits are enough to read the same double back, so 0.1 is written as
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    return buf;
  }
  // Null, blob and date values end here with an empty text.
  return {};
}

// Text is read as its leading whole number: " -42abc" gives -42 and "abc" gives 0. A double loses
// its fraction, so 2.9 gives 2. Null, blob and date values give 0.
int64_t valueInteger(const SqlValue& v) {
  if (auto i = std::get_if<int64_t>(&v)) return *i;
  if (auto d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  if (auto s = std::get_if<std::string>(&v)) {
    const char* p = s->c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    int64_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      if (n > (INT64_MAX - 9) / 10) break;  // saturate rather than overflow
      n = n * 10 + (*p - '0');
    }
    // n is between 0 and INT64_MAX, so the negation cannot overflow.
    return negative ? -n : n;
  }
  return 0;
}

// Text is true when the first character after blanks, signs and zeros is a digit from 1 to 9, or a
// Y or T in either case. So "007", "-5" and "yes" are true, while "0", "" and "no" are false.
bool valueBool(const SqlValue& v) {
  if (auto s = std::get_if<std::string>(&v)) {
    size_t i = s->find_first_not_of(" \t\r\n+-0");
    // Leading zeros and a sign are skipped the way a number reading skips them.
    if (i == std::string::npos) return false;
    char c = (*s)[i];
    if (i > 0 && (*s)[i - 1] == '-' && c >= '1' && c <= '9') return true;
    return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
  }
  // Doubles are tested before the integer reading, which would turn 0.5 into 0 and so into false.
  if (auto d = std::get_if<double>(&v)) return *d != 0;
  return valueInteger(v) != 0;
}

// The pointer leads into the row itself, so it must not be used after the row is gone or the key
// is erased.
const SqlValue* rowValue(const SqlRow& row, const std::string& key) {
  auto it = row.find(key);
  return it == row.end() ? nullptr : &it->second;
}

std::string rowText(const SqlRow& row, const std::string& key) {
  auto v = rowValue(row, key);
  return v ? valueText(*v) : std::string();
}

// Any stored value but null counts, including an empty text or a number.
bool rowHasText(const SqlRow& row, const std::string& key) {
  auto v = rowValue(row, key);
  return v && !std::holds_alternative<std::monostate>(*v);
}

int64_t rowInteger(const SqlRow& row, const std::string& key) {
  auto v = rowValue(row, key);
  return v ? valueInteger(*v) : 0;
}

bool rowBool(const SqlRow& row, const std::string& key) {
  auto v = rowValue(row, key);
  return v ? valueBool(*v) : false;
}

// Table and column names cannot be bound as parameters, so they are joined into the SQL text, and
// the functions below test them here first. "dev_uid" passes; an empty name, "1st" and "a b" do
// not.
bool isPlainIdentifier(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

}  // namespace zo::model

using namespace zo::model;

namespace {

// How long a statement waits for another connection (another process) to release the file.
constexpr int kBusyTimeoutMs = 5000;

bool bindValues(sqlite3_stmt* stmt, const std::vector<SqlValue>& values) {
  // SQLite treats an unbound parameter as NULL without an error, so a wrong number of values is
  // refused here.
  if (sqlite3_bind_parameter_count(stmt) != static_cast<int>(values.size())) return false;
  for (size_t i = 0; i < values.size(); ++i) {
    // SQLite numbers parameters from 1, the vector from 0.
    int at = static_cast<int>(i) + 1;
    const SqlValue& v = values[i];
    // SQLITE_TRANSIENT makes SQLite copy texts and blobs, so the statement does not depend on the
    // caller's vector. A date is stored as its plain number of seconds.
    int rc = SQLITE_OK;
    if (auto s = std::get_if<std::string>(&v))
      rc = sqlite3_bind_text64(stmt, at, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else if (auto n = std::get_if<int64_t>(&v))
      rc = sqlite3_bind_int64(stmt, at, *n);
    else if (auto d = std::get_if<double>(&v))
      rc = sqlite3_bind_double(stmt, at, *d);
    else if (auto b = std::get_if<SqlBlob>(&v))
      rc = sqlite3_bind_blob64(stmt, at, b->data(), b->size(), SQLITE_TRANSIENT);
    else if (auto t = std::get_if<SqlDate>(&v))
      rc = sqlite3_bind_double(stmt, at, t->seconds);
    else
      rc = sqlite3_bind_null(stmt, at);
    if (rc != SQLITE_OK) return false;
  }
  return true;
}

// Finalizes the statement on every return path; finalizing null does nothing. It must not be
// copied, or the same statement would be finalized twice.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

// Only the first statement in the text is compiled, and a text without one counts as a failure.
// `out` must be fresh, since an earlier statement in it would be overwritten. If binding fails,
// the statement stays in `out` and is freed with it.
bool prepare(SqliteDB& db, const std::string& sql, const std::vector<SqlValue>& values, Statement& out) {
  if (!db.isOpen()) return false;
  if (sqlite3_prepare_v2(db.handle(), sql.c_str(), static_cast<int>(sql.size()), &out.stmt, nullptr) !=
          SQLITE_OK ||
      !out.stmt)
    return false;
  return bindValues(out.stmt, values);
}

// The type word's reading, or 0 when the word is unknown (exact, case-sensitive).
char readingOf(const std::string& word) {
  if (word == "text" || word == "TEXT") return 't';
  if (word == "blob" || word == "BLOB") return 'b';
  if (word == "integer" || word == "INTEGER") return 'i';
  if (word == "boolean" || word == "BOOLEAN") return 'o';
  if (word == "date" || word == "DATE") return 'd';
  return 0;
}

// Each row holds only keys from keyTypes. A null or missing column leaves a text, blob or date key
// out of the row, but gives 0 for an integer or boolean, so those two keys are present whatever
// the table holds.
SqlRows readRows(sqlite3_stmt* stmt, const SqlKeyTypes& keyTypes) {
  SqlRows rows;
  std::map<std::string, int> columns;
  bool mapped = false;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    // The columns are mapped after the first step because that step may recompile the statement
    // when the schema has changed. Of two columns with one name, the first is kept.
    if (!mapped) {
      for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c)
        if (const char* name = sqlite3_column_name(stmt, c)) columns.emplace(name, c);
      mapped = true;
    }
    SqlRow row;
    for (const auto& [key, word] : keyTypes) {
      char reading = readingOf(word);
      if (!reading) continue;
      auto it = columns.find(key);
      int c = it == columns.end() ? -1 : it->second;
      bool null = c < 0 || sqlite3_column_type(stmt, c) == SQLITE_NULL;
      switch (reading) {
        case 't':
          if (!null) {
            // The text must be fetched before its length, since fetching may convert the value and
            // change its size. Using the length keeps zero bytes inside the text.
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            int n = sqlite3_column_bytes(stmt, c);
            row[key] = std::string(text ? text : "", text ? static_cast<size_t>(n) : 0);
          }
          break;
        case 'b':
          if (!null) {
            auto data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, c));
            int n = sqlite3_column_bytes(stmt, c);
            row[key] = data ? SqlBlob(data, data + n) : SqlBlob();
          }
          break;
        case 'i':
          row[key] = int64_t(null ? 0 : sqlite3_column_int(stmt, c));
          break;
        case 'o':
          // The full 64-bit value is tested: 4294967296 has 32 zero low bits and would read as
          // false if cut to 32.
          row[key] = int64_t(null ? 0 : (sqlite3_column_int64(stmt, c) != 0 ? 1 : 0));
          break;
        case 'd':
          if (!null) row[key] = SqlDate{sqlite3_column_double(stmt, c)};
          break;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// SQLite's own check of every page and row: true when it answers the one row "ok". `damage` gets
// its first complaint otherwise.
bool quickCheck(sqlite3* h, std::string& damage) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(h, "PRAGMA quick_check(1)", -1, &stmt, nullptr) != SQLITE_OK) return false;
  bool ok = false;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    ok = text && std::strcmp(text, "ok") == 0;
    // The text belongs to the statement, so it is copied before the finalize below.
    if (!ok && text) damage = text;
  }
  sqlite3_finalize(stmt);
  return ok;
}

}  // namespace

SqliteDB::~SqliteDB() { close(); }

bool SqliteDB::open() {
  if (handle_) return true;
  // Make the file owner-only before SQLite sees it; SQLite gives its journal the file's mode.
  int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  ::close(fd);
  sqlite3* h = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &h,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::fprintf(stderr, "database: cannot open %s: %s\n", path_.c_str(),
                 h ? sqlite3_errmsg(h) : sqlite3_errstr(rc));
    // SQLite usually hands back a connection even when opening fails, and it must still be closed;
    // closing null does nothing.
    sqlite3_close(h);
    return false;
  }
  // Set before the checks below, so that they too wait for another process instead of failing at
  // once.
  sqlite3_busy_timeout(h, kBusyTimeoutMs);
  sqlite3_extended_result_codes(h, 1);
  // A file that is not a database fails here rather than on the first write; so does one with a
  // damaged page, which would otherwise read as fewer rows than it holds and take writes that
  // damage it further. The file is left as it is.
  std::string damage;
  // Opening alone does not read the file; counting the schema rows forces SQLite to read its
  // header and schema.
  if (sqlite3_exec(h, "PRAGMA synchronous=FULL; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                   nullptr) != SQLITE_OK) {
    damage = sqlite3_errmsg(h);
  } else if (!quickCheck(h, damage)) {
    // The check leaves no complaint when it could not run, so the connection's own message is
    // used. A non-empty `damage` is what marks the file as refused.
    if (damage.empty()) damage = sqlite3_errmsg(h);
  }
  if (!damage.empty()) {
    std::fprintf(stderr, "database: %s is not usable: %s\n", path_.c_str(), damage.c_str());
    sqlite3_close(h);
    return false;
  }
  // The handle is stored last, so a refused file leaves the object closed and a later call tries
  // again from the start.
  handle_ = h;
  return true;
}

void SqliteDB::close() {
  // The v2 close accepts statements that are not finalized yet; SQLite frees the connection after
  // the last of them goes.
  if (handle_) sqlite3_close_v2(handle_);
  handle_ = nullptr;
}

std::string SqliteDB::lastError() const { return handle_ ? sqlite3_errmsg(handle_) : "not open"; }

SqliteTool& SqliteTool::shareTool() {
  static SqliteTool tool;
  return tool;
}

// The folder is made first, because opening creates a missing file but not a missing folder.
std::shared_ptr<SqliteDB> SqliteTool::getDBWithDBName(const std::string& name) const {
  std::string folder = zo::folders::library();
  zo::folders::makePath(folder);
  return getDBWithPath(folder + "/" + name);
}

std::shared_ptr<SqliteDB> SqliteTool::getDBWithPath(const std::string& path) const {
  auto db = std::make_shared<SqliteDB>(path);
  if (!db->open()) return nullptr;
  return db;
}

bool SqliteTool::isOpenDatabese(SqliteDB& db) const {
  if (db.isOpen()) return true;
  // A failed open is tried once more before giving up.
  return db.open() || db.open();
}

bool SqliteTool::execute(SqliteDB& db, const std::string& sql, const std::vector<SqlValue>& values,
                         int64_t* rowsChanged) const {
  if (rowsChanged) *rowsChanged = 0;
  Statement st;
  if (!prepare(db, sql, values, st)) return false;
  int rc;
  // Rows are stepped over and dropped, because the statement has finished only when SQLite answers
  // SQLITE_DONE.
  while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return false;
  // SQLite counts the rows of the latest INSERT, UPDATE or DELETE on the connection. Other
  // statements leave that number unchanged, so it has meaning only after one of these three.
  if (rowsChanged) *rowsChanged = sqlite3_changes64(db.handle());
  return true;
}

// An empty list can mean a failed prepare as well as no matching row; callers that need the
// difference must ask in another way, as countRows does with its -1.
SqlRows SqliteTool::query(SqliteDB& db, const std::string& sql, const std::vector<SqlValue>& values,
                          const SqlKeyTypes& keyTypes) const {
  Statement st;
  if (!prepare(db, sql, values, st)) return {};
  return readRows(st.stmt, keyTypes);
}

// Adds the tests to `sql` and their values to `values` in the same order. A dev_uid of "A1" with a
// null regionName gives "dev_uid = ? AND regionName IS NULL" and one value, since "= NULL" is
// never true in SQL. An empty condition returns false, so no caller runs a statement meant for
// chosen rows on the whole table. After false, `sql` may be half built and must be dropped.
bool SqliteTool::appendCondition(std::string& sql, std::vector<SqlValue>& values, const SqlPairs& condition) {
  bool first = true;
  for (const auto& [key, value] : condition) {
    if (!isPlainIdentifier(key)) return false;
    sql += first ? "" : " AND ";
    first = false;
    if (std::holds_alternative<std::monostate>(value)) {
      sql += key + " IS NULL";
    } else {
      sql += key + " = ?";
      values.push_back(value);
    }
  }
  return !condition.empty();
}

// The table name is compared as a bound value here, not joined into the text, so it needs no
// identifier check.
bool SqliteTool::DHisExistTable(const std::string& table, SqliteDB& db) const {
  auto rows = query(db, "select count(*) as 'count' from sqlite_master where type ='table' and name = ?",
                    {table}, {{"count", "integer"}});
  return !rows.empty() && rowInteger(rows.front(), "count") != 0;
}

// The id column is added here and filled by SQLite on insert, so keyTypes must not name it again.
// At least one column is needed, because the text before the list ends in a comma. An existing
// table is left as it is, even with other columns, and still gives true.
bool SqliteTool::createTable(SqliteDB& db, const std::string& table, const SqlKeyTypes& keyTypes) const {
  if (!isOpenDatabese(db) || !isPlainIdentifier(table)) return false;
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (id integer primary key,";
  bool first = true;
  for (const auto& [column, word] : keyTypes) {
    // The type must be a single plain word; "varchar(20)" is refused.
    if (!isPlainIdentifier(column) || !isPlainIdentifier(word)) return false;
    sql += (first ? "" : ", ") + column + " " + word;
    first = false;
  }
  sql += ")";
  return execute(db, sql);
}

bool SqliteTool::insertKeyValues(SqliteDB& db, const SqlPairs& values, const std::string& table) const {
  if (!isOpenDatabese(db) || !isPlainIdentifier(table) || values.empty()) return false;
  std::string names, marks;
  std::vector<SqlValue> bound;
  for (const auto& [column, value] : values) {
    if (!isPlainIdentifier(column)) return false;
    // Names, marks and values grow together in one pass, so the nth mark belongs to the nth
    // column: two columns a and b give "a, b" and "?,?".
    names += (names.empty() ? "" : ", ") + column;
    marks += marks.empty() ? "?" : ",?";
    bound.push_back(value);
  }
  return execute(db, "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", bound);
}

bool SqliteTool::updateTable(SqliteDB& db, const std::string& table, const SqlPairs& changes,
                             const SqlPairs& condition, int64_t* rowsChanged) const {
  if (rowsChanged) *rowsChanged = 0;
  if (!isOpenDatabese(db) || !isPlainIdentifier(table) || changes.empty() || condition.empty()) return false;
  std::string sql = "UPDATE " + table + " SET ";
  // Marks are filled from left to right, so the new values must go in before those appendCondition
  // adds for the WHERE part. A null among the changes is bound like other values and sets the
  // column to NULL.
  std::vector<SqlValue> bound;
  bool first = true;
  for (const auto& [column, value] : changes) {
    if (!isPlainIdentifier(column)) return false;
    sql += (first ? "" : ", ") + column + " = ?";
    first = false;
    bound.push_back(value);
  }
  sql += " WHERE ";
  if (!appendCondition(sql, bound, condition)) return false;
  // One statement: every column changes on the rows the condition selected, or none does.
  return execute(db, sql, bound, rowsChanged);
}

SqlRows SqliteTool::AllInformationDataBase(SqliteDB& db, const SqlKeyTypes& keyTypes,
                                           const std::string& table) const {
  if (!isPlainIdentifier(table)) return {};
  return query(db, "SELECT * FROM " + table, {}, keyTypes);
}

SqlRows SqliteTool::AllInformationDataBase(SqliteDB& db, const SqlKeyTypes& keyTypes,
                                           const std::string& table, const SqlPairs& condition) const {
  if (!isOpenDatabese(db) || !isPlainIdentifier(table)) return {};
  std::string sql = "SELECT * FROM " + table + " WHERE ";
  std::vector<SqlValue> bound;
  if (!appendCondition(sql, bound, condition)) return {};
  return query(db, sql, bound, keyTypes);
}

// Matching no row is still a success; rowsChanged tells the two outcomes apart.
bool SqliteTool::deleteOneDataFormDatabase(SqliteDB& db, const std::string& table, const SqlPairs& condition,
                                           int64_t* rowsChanged) const {
  if (rowsChanged) *rowsChanged = 0;
  if (!isOpenDatabese(db) || !isPlainIdentifier(table)) return false;
  std::string sql = "DELETE FROM " + table + " WHERE ";
  std::vector<SqlValue> bound;
  if (!appendCondition(sql, bound, condition)) return false;
  return execute(db, sql, bound, rowsChanged);
}

bool SqliteTool::DHisExistObjectInDataBase(SqliteDB& db, const std::string& table,
                                           const SqlPairs& condition) const {
  if (!isOpenDatabese(db) || !isPlainIdentifier(table)) return false;
  std::string sql = "select count(1) from " + table + " where ";
  std::vector<SqlValue> bound;
  if (!appendCondition(sql, bound, condition)) return false;
  // The column has no alias, so SQLite names it after the expression; the key must be spelt as in
  // the SELECT, or the count would read as 0.
  auto rows = query(db, sql, bound, {{"count(1)", "integer"}});
  return !rows.empty() && rowInteger(rows.back(), "count(1)") > 0;
}

// -1 means the count could not be made, which keeps a failure apart from an empty table's 0.
int64_t SqliteTool::countRows(SqliteDB& db, const std::string& table) const {
  if (!isOpenDatabese(db) || !isPlainIdentifier(table)) return -1;
  auto rows = query(db, "select count(1) as n from " + table, {}, {{"n", "integer"}});
  return rows.empty() ? -1 : rowInteger(rows.front(), "n");
}
