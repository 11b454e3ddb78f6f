/*
 * Checks the SQLite wrapper against real files: opening, creating tables, inserting, reading with
 * type words, updating and deleting. Most tests share a fixture that opens a new file and creates
 * one table with a text, an integer and a boolean column. Several results are read again through
 * the sqlite shell, so that a mistake in the wrapper's own reading cannot hide a mistake in its
 * writing. The last test needs no file and checks how single values read as numbers and booleans.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/model/SqliteTool.h"
#include "tests/app/model/test_util.h"

using namespace zo::model;

namespace {

class SqliteToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name goes into the folder, so tests do not see each other's rows.
    path =
        testutil::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/t.sqlite";
    db = tool.getDBWithPath(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(tool.createTable(*db, "t", types));
  }
  SqliteTool& tool = SqliteTool::shareTool();
  std::string path;
  std::shared_ptr<SqliteDB> db;
  // A list of pairs whose order becomes the column order in the CREATE statement.
  SqlKeyTypes types = {{"a", "TEXT"}, {"b", "INTEGER"}, {"c", "boolean"}};
};

TEST_F(SqliteToolTest, CreateWritesTheStatementAndSucceedsTwice) {
  EXPECT_EQ(testutil::sqliteShell(path, "select sql from sqlite_master where name='t'"),
            "CREATE TABLE t (id integer primary key,a TEXT, b INTEGER, c boolean)\n");
  EXPECT_TRUE(tool.DHisExistTable("t", *db));
  EXPECT_FALSE(tool.DHisExistTable("nope", *db));
  EXPECT_TRUE(tool.createTable(*db, "t", types));  // exists already: succeeds, changes nothing
  // Table and column names cannot be bound as SQL parameters, so one that is not a plain name is
  // refused before it reaches a statement. The last check shows that t is still there.
  EXPECT_FALSE(tool.createTable(*db, "t; DROP TABLE t", types));
  EXPECT_FALSE(tool.createTable(*db, "u", {{"x y", "TEXT"}}));
  EXPECT_TRUE(tool.DHisExistTable("t", *db));
}

TEST_F(SqliteToolTest, TypedReadsAndAffinity) {
  // SQLite gives a column declared boolean numeric affinity, so the text "1" is stored as the
  // integer 1 and reads back as one.
  ASSERT_TRUE(
      tool.insertKeyValues(*db, {{"a", std::string("x")}, {"b", int64_t(7)}, {"c", std::string("1")}}, "t"));
  ASSERT_TRUE(tool.insertKeyValues(*db, {{"a", SqlValue()}, {"b", std::string("42")}}, "t"));
  // The type words match in either case, and an unknown column is left out instead of failing the
  // read. b is asked for twice, and its integer reading stands although Text comes later.
  auto rows = tool.AllInformationDataBase(
      *db, {{"a", "TEXT"}, {"b", "integer"}, {"c", "BOOLEAN"}, {"missing", "TEXT"}, {"b", "Text"}}, "t");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rowText(rows[0], "a"), "x");
  EXPECT_EQ(std::get<int64_t>(rows[0].at("b")), 7);
  EXPECT_EQ(std::get<int64_t>(rows[0].at("c")), 1);
  EXPECT_FALSE(rows[0].count("missing"));
  EXPECT_FALSE(rows[1].count("a"));                   // NULL text: no entry
  EXPECT_EQ(std::get<int64_t>(rows[1].at("b")), 42);  // digits stored as an integer
  EXPECT_EQ(std::get<int64_t>(rows[1].at("c")), 0);   // NULL boolean reads NO
  // The digits read back as text through the TEXT word; stored as integer by affinity.
  auto asText = tool.AllInformationDataBase(*db, {{"b", "TEXT"}}, "t");
  EXPECT_EQ(rowText(asText[1], "b"), "42");
  EXPECT_EQ(testutil::sqliteShell(path, "select typeof(b) from t order by id"), "integer\ninteger\n");
}

TEST_F(SqliteToolTest, ValuesWithQuotesAreBoundNotPasted) {
  // Pasted between quotes, this text would turn the condition into one that is true for every row.
  // Bound, it matches only the row that holds exactly this text, so the delete below takes one of
  // four rows and leaves three.
  const std::string evil = "x' OR '1'='1";
  for (const char* name : {"keep1", "x' OR '1'='1", "keep2", "it's"})
    ASSERT_TRUE(tool.insertKeyValues(*db, {{"a", std::string(name)}, {"b", int64_t(1)}}, "t"));
  EXPECT_TRUE(tool.DHisExistObjectInDataBase(*db, "t", {{"a", evil}}));
  EXPECT_TRUE(tool.DHisExistObjectInDataBase(*db, "t", {{"a", std::string("it's")}}));
  ASSERT_TRUE(tool.deleteOneDataFormDatabase(*db, "t", {{"a", evil}}));
  EXPECT_EQ(tool.countRows(*db, "t"), 3);
  EXPECT_FALSE(tool.DHisExistObjectInDataBase(*db, "t", {{"a", evil}}));
  // No row matches: succeeds, removes nothing. No condition at all: refused.
  EXPECT_TRUE(tool.deleteOneDataFormDatabase(*db, "t", {{"a", std::string("none")}}));
  EXPECT_FALSE(tool.deleteOneDataFormDatabase(*db, "t", {}));
  EXPECT_EQ(tool.countRows(*db, "t"), 3);
}

TEST_F(SqliteToolTest, ExistenceNeedsEveryPair) {
  ASSERT_TRUE(tool.insertKeyValues(*db, {{"a", std::string("p")}, {"b", int64_t(1)}}, "t"));
  ASSERT_TRUE(tool.insertKeyValues(*db, {{"a", std::string("q")}, {"b", int64_t(2)}}, "t"));
  EXPECT_TRUE(tool.DHisExistObjectInDataBase(*db, "t", {{"a", std::string("p")}, {"b", std::string("1")}}));
  // Both values exist, but in different rows; the pairs must hold together in one row. Above, the
  // text "1" still matches the stored integer 1.
  EXPECT_FALSE(tool.DHisExistObjectInDataBase(*db, "t", {{"a", std::string("p")}, {"b", int64_t(2)}}));
}

TEST_F(SqliteToolTest, UpdateKeepsEveryChangeOnTheMatchedRow) {
  ASSERT_TRUE(
      tool.insertKeyValues(*db, {{"a", std::string("OLD")}, {"b", int64_t(1)}, {"c", int64_t(0)}}, "t"));
  ASSERT_TRUE(
      tool.insertKeyValues(*db, {{"a", std::string("OTHER")}, {"b", int64_t(1)}, {"c", int64_t(0)}}, "t"));
  // The condition names a column that the same call changes.
  ASSERT_TRUE(tool.updateTable(*db, "t", {{"a", std::string("NEW")}, {"b", int64_t(9)}, {"c", int64_t(1)}},
                               {{"a", std::string("OLD")}, {"b", std::string("1")}}));
  EXPECT_EQ(testutil::sqliteShell(path, "select a,b,c from t order by id"), "NEW|9|1\nOTHER|1|0\n");
  EXPECT_FALSE(tool.updateTable(*db, "t", {}, {{"a", std::string("NEW")}}));
  EXPECT_FALSE(tool.updateTable(*db, "t", {{"a", std::string("Z")}}, {}));  // no condition: refused
  // Pasted in, this name would comment out the rest of the statement, condition included, and
  // change every row. It is refused, and the rows stay as they were.
  EXPECT_FALSE(tool.updateTable(*db, "t", {{"a = 1 --", std::string("Z")}}, {{"a", std::string("NEW")}}));
  EXPECT_EQ(testutil::sqliteShell(path, "select a from t order by id"), "NEW\nOTHER\n");
}

TEST(SqliteToolOpen, FailedOpenIsReportedAndFileIsOwnerOnly) {
  auto& tool = SqliteTool::shareTool();
  auto dir = testutil::scratchDir("open");
  EXPECT_FALSE(tool.getDBWithPath(dir + "/missing-folder/x.sqlite"));
  EXPECT_FALSE(tool.getDBWithPath(dir));  // a folder is not a database file
  // A file that is not a database is refused rather than reported open.
  {
    FILE* f = std::fopen((dir + "/junk.sqlite").c_str(), "w");
    std::fputs("this is not a database file, just text that is long enough to be read", f);
    std::fclose(f);
  }
  // SQLite opens a file without reading it and notices a wrong header only on first use, so a
  // successful open call alone does not prove that this is a database.
  EXPECT_FALSE(tool.getDBWithPath(dir + "/junk.sqlite"));

  ::umask(022);
  auto db = tool.getDBWithPath(dir + "/ok.sqlite");
  ASSERT_TRUE(db);
  ASSERT_TRUE(tool.isOpenDatabese(*db));
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/ok.sqlite").c_str(), &st), 0);
  // Under umask 022 SQLite's default would be 0644, so owner-only access has to come from the tool
  // itself.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  db->close();
  EXPECT_TRUE(tool.isOpenDatabese(*db));  // opens a closed connection again
}

TEST(SqliteToolValues, TextAndNumberReadings) {
  // Integers are read from the leading part of a text: "12abc" gives 12, "  -3" gives -3 and "abc"
  // gives 0. The boolean is not just that number compared with 0, since "YES" and "true" read as 0
  // yet count as true. An empty value is 0 and false.
  struct Case {
    SqlValue v;
    int64_t integer;
    bool boolean;
  } cases[] = {
      {std::string("12abc"), 12, true}, {std::string("  -3"), -3, true}, {std::string("abc"), 0, false},
      {std::string("YES"), 0, true},    {std::string("true"), 0, true},  {std::string("0"), 0, false},
      {std::string("007"), 7, true},    {int64_t(5), 5, true},           {int64_t(0), 0, false},
      {SqlValue(), 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valueInteger(c.v), c.integer) << valueText(c.v);
    EXPECT_EQ(valueBool(c.v), c.boolean) << valueText(c.v);
  }
}

}  // namespace
