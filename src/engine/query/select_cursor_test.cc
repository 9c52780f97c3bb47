#include "engine/query/select_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/query/row_check.h"
#include "engine/query/sql_parser.h"
#include "engine/query/testing/memory_spill_file.h"
#include "engine/query/testing/memory_table.h"

namespace kestrova::query {
namespace {

constexpr const char* kNull = "<Null>";

Value T(std::string s) { return Value::Text(std::move(s)); }
Value N() { return Value::Null(); }
Value I(int64_t i) { return Value::Integer(Value::Kind::kInteger, i); }
Value Real(Value::Kind kind, double d) { return Value::Real(kind, d); }
Value B(bool b) { return Value::Integer(Value::Kind::kBoolean, b ? 1 : 0); }

std::string Show(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kNull:
      return kNull;
    case Value::Kind::kText:
      return v.text;
    case Value::Kind::kBoolean:
    case Value::Kind::kInteger:
    case Value::Kind::kCurrency:
      return std::to_string(v.integer);
    default:
      return std::to_string(v.real);
  }
}

// The table of the address list: グループ, 氏名, アドレス, and a
// column the queries never read.
std::vector<Column> AddressColumns() {
  return {{"グループ"}, {"氏名"}, {"アドレス"}, {"メモ", ColumnType::kMemo}};
}

struct QueryRun {
  std::vector<std::vector<std::string>> rows;
  MemoryTable::Counters counters;
};

Result<std::unique_ptr<SelectCursor>> OpenOn(const std::string& sql,
                                             const MemoryTable& table,
                                             int sort_order,
                                             const QueryOptions& options) {
  KESTROVA_ASSIGN_OR_RETURN(SelectStatement statement, ParseSelect(sql));
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<Collator> collator,
                            Collator::ForSortOrder(sort_order));
  return SelectCursor::Open(statement, std::make_unique<MemoryTable>(table),
                            *collator, options);
}

Result<std::unique_ptr<SelectCursor>> OpenOn(const std::string& sql,
                                             const MemoryTable& table,
                                             int sort_order,
                                             size_t batch_rows = 0) {
  QueryOptions options;
  options.batch_rows = batch_rows;
  return OpenOn(sql, table, sort_order, options);
}

// Options under which every row copy is spilled (to a file in memory) and
// read back in batches of `batch_rows` (0: as the cursor chooses), each
// pass over the copies counted in `*passes`.
QueryOptions SpilledCopies(size_t batch_rows, int* passes) {
  QueryOptions options;
  options.batch_rows = batch_rows;
  options.copy_memory_bytes = 1;
  options.open_spill = [] {
    return Result<std::unique_ptr<SpillFile>>(MemorySpillFile());
  };
  options.before_reread = [passes] { ++*passes; };
  return options;
}

// The current row's value at `position`, shown.
std::string ShowAt(SelectCursor& rs, size_t position) {
  Result<const Value*> value = rs.ReadValue(position);
  return value.ok() ? Show(**value) : "<" + value.error().ToString() + ">";
}

// Runs `sql` and collects every row, as the address database walks it.
QueryRun RunQuery(const std::string& sql, const MemoryTable& table,
                  int sort_order = kSortOrderJapanese) {
  QueryRun run;
  Result<std::unique_ptr<SelectCursor>> rs = OpenOn(sql, table, sort_order);
  EXPECT_TRUE(rs.ok()) << sql << ": " << rs.error().ToString();
  if (!rs.ok()) return run;
  while (!(*rs)->eof()) {
    std::vector<std::string> row;
    for (size_t i = 0; i < (*rs)->column_count(); ++i)
      row.push_back(ShowAt(**rs, i));
    run.rows.push_back(row);
    Status moved = (*rs)->MoveNext();
    EXPECT_TRUE(moved.ok()) << moved.ToString();
    if (!moved.ok()) break;
  }
  run.counters = *table.counters();
  return run;
}

std::vector<std::string> Column0(const QueryRun& run) {
  std::vector<std::string> out;
  for (const auto& row : run.rows) out.push_back(row[0]);
  return out;
}

TEST(SelectCursorTest, GroupQueryFoldsLikeJetAndKeepsTheFirstSpelling) {
  MemoryTable table("ID_TABLE", AddressColumns(),
                    {
                        {T("サクラ"), T("a"), T("1"), N()},
                        {N(), T("b"), T("2"), N()},
                        {T("さくら"), T("c"), T("3"), N()},
                        {T("ｻｸﾗ"), T("d"), T("4"), N()},
                        {T("桜"), T("e"), T("5"), N()},
                        {T("ABC "), T("f"), T("6"), N()},
                        {T("abc"), T("g"), T("7"), N()},
                        {N(), T("h"), T("8"), N()},
                        {T("ざくら"), T("i"), T("9"), N()},
                        {T("さっき"), T("j"), T("10"), N()},
                        {T("さつき"), T("k"), T("11"), N()},
                    });
  const std::vector<std::string> expected = {
      kNull, "ABC ", "サクラ", "ざくら", "さっき", "さつき", "桜"};
  for (int sort_order : {kSortOrderJapanese, kSortOrderGeneral}) {
    QueryRun run =
        RunQuery("SELECT DISTINCT グループ FROM ID_TABLE ORDER BY グループ",
                 table, sort_order);
    EXPECT_EQ(Column0(run), expected) << sort_order;
    // The key scan keeps every group's first spelling: nothing is read
    // back.
    EXPECT_EQ(run.counters.scans, 1);
    EXPECT_EQ(run.counters.reads, 0);
    *table.counters() = {};
  }
}

// DISTINCT of a column interned in several runs, each value met again in
// later runs in other spellings of it: each value is delivered once, in
// the spelling of its first row in table order, as from one run.
TEST(SelectCursorTest, DistinctOverSeveralRunsKeepsTheFirstRowOfEachValue) {
  constexpr int kValues = 200;
  const char* const kSpellingsByPass[] = {"ｖ", "v", "V"};
  std::vector<std::vector<Value>> rows;
  std::vector<std::string> first;
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = 0; i < kValues; ++i) {
      const int n = (i * 37 + pass * 11) % kValues;
      const std::string text = kSpellingsByPass[pass] + std::to_string(n);
      if (pass == 0) first.push_back(text);
      rows.push_back({T(text), T("x"), T(std::to_string(rows.size())), N()});
    }
  }
  MemoryTable table("ID_TABLE", AddressColumns(), rows);
  Result<std::unique_ptr<Collator>> collator =
      Collator::ForSortOrder(kSortOrderJapanese);
  ASSERT_TRUE(collator.ok());
  Result<SelectStatement> statement =
      ParseSelect("SELECT DISTINCT グループ FROM ID_TABLE ORDER BY グループ");
  ASSERT_TRUE(statement.ok());
  std::vector<std::string> delivered[2];
  for (int runs = 0; runs < 2; ++runs) {
    QueryOptions options;
    if (runs) {
      options.dictionary_run_bytes = 1500;
      options.open_spill = [] {
        return Result<std::unique_ptr<SpillFile>>(MemorySpillFile());
      };
    }
    Result<std::unique_ptr<SelectCursor>> rs = SelectCursor::Open(
        *statement, std::make_unique<MemoryTable>(table), **collator, options);
    ASSERT_TRUE(rs.ok()) << rs.error().ToString();
    while (!(*rs)->eof()) {
      delivered[runs].push_back(ShowAt(**rs, 0));
      ASSERT_TRUE((*rs)->MoveNext().ok());
    }
  }
  std::sort(first.begin(), first.end(),
            [&](const std::string& a, const std::string& b) {
              return (*collator)->Compare(a, b) < 0;
            });
  EXPECT_EQ(delivered[0], first);
  EXPECT_EQ(delivered[1], first);
}

// Under DISTINCT a column keeps its values only when a batch holds as many
// rows; one of more values is delivered from the copies of the rows that
// may be delivered, the first of each value, and the table is scanned once
// either way.
TEST(SelectCursorTest, DistinctReadsBackOnlyWhatItCannotKeep) {
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < 30; ++i)
    rows.push_back({T("g" + std::to_string(i % 5)), T(std::to_string(i % 9)),
                    I(i % 4), N()});
  MemoryTable table("t", {{"g"}, {"n"}, {"num", ColumnType::kLong}, {"m"}},
                    rows);
  struct {
    const char* sql;
    size_t batch_rows;
    std::vector<std::vector<std::string>> want;
    int passes;  // over the spilled copies
  } cases[] = {
      {"SELECT DISTINCT g FROM t ORDER BY g DESC",
       5,
       {{"g4"}, {"g3"}, {"g2"}, {"g1"}, {"g0"}},
       0},
      // Five groups, batches of four rows: the copies sorted into two
      // batches, then each batch's read.
      {"SELECT DISTINCT g FROM t ORDER BY g DESC",
       4,
       {{"g4"}, {"g3"}, {"g2"}, {"g1"}, {"g0"}},
       3},
      // Numbers keep no values: read back, one batch.
      {"SELECT DISTINCT num FROM t", 0, {{"0"}, {"1"}, {"2"}, {"3"}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " in batches of " +
                 std::to_string(c.batch_rows));
    *table.counters() = {};
    int passes = 0;
    Result<std::unique_ptr<SelectCursor>> rs = OpenOn(
        c.sql, table, kSortOrderJapanese, SpilledCopies(c.batch_rows, &passes));
    ASSERT_TRUE(rs.ok()) << rs.error().ToString();
    std::vector<std::vector<std::string>> got;
    while (!(*rs)->eof()) {
      got.push_back({ShowAt(**rs, 0)});
      ASSERT_TRUE((*rs)->MoveNext().ok());
    }
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(table.counters()->scans, 1);
    EXPECT_EQ(table.counters()->reads, 0);
    EXPECT_EQ(passes, c.passes);
  }
}

TEST(SelectCursorTest,
     MemberQueryOrdersByGroupThenNameAndKeepsTableOrderInTies) {
  MemoryTable table("ID_TABLE", AddressColumns(),
                    {
                        {T("営業"), T("宇野"), T("u1@x"), T("memo")},
                        {T("総務"), T("伊藤"), T("i1@x"), N()},
                        {N(), T("江川"), T("e1@x"), N()},
                        {T("えいぎょう"), T("亜希"), T("a1@x"), N()},
                        {T("営業"), T("伊藤"), T("i2@x"), N()},
                        {T("営業"), T("宇野 "), T("u2@x"), N()},
                        {T("エイギョウ"), T("亜希"), T("a2@x"), N()},
                        {N(), N(), T("n1@x"), N()},
                    });
  QueryRun run =
      RunQuery("SELECT * FROM ID_TABLE ORDER BY グループ,氏名", table);
  std::vector<std::string> addresses;
  for (const auto& row : run.rows) {
    ASSERT_EQ(row.size(), 4u);
    addresses.push_back(row[2]);
  }
  // Null groups first (a Null name before 江川); えいぎょう and エイギョウ are
  // one group, its two 亜希 rows in table order; 宇野 and "宇野 " tie.
  EXPECT_EQ(addresses,
            (std::vector<std::string>{"n1@x", "e1@x", "a1@x", "a2@x", "i2@x",
                                      "u1@x", "u2@x", "i1@x"}));
  EXPECT_EQ(run.rows[0],
            (std::vector<std::string>{kNull, kNull, "n1@x", kNull}));
  EXPECT_EQ(run.rows[5][3], "memo");
}

TEST(SelectCursorTest, DescendingReversesOrderAndPutsNullLast) {
  MemoryTable table("t", {{"k"}, {"n", ColumnType::kLong}},
                    {{T("b"), I(1)},
                     {N(), I(2)},
                     {T("a"), I(3)},
                     {T("B"), I(4)},
                     {T("c"), I(5)},
                     {N(), I(6)}});
  struct {
    const char* sql;
    std::vector<std::string> n;
  } cases[] = {
      {"SELECT n FROM t ORDER BY k", {"2", "6", "3", "1", "4", "5"}},
      {"SELECT n FROM t ORDER BY k DESC", {"5", "1", "4", "3", "2", "6"}},
      {"SELECT n FROM t ORDER BY k DESC, n DESC",
       {"5", "4", "1", "3", "6", "2"}},
      {"SELECT n FROM t ORDER BY k ASC, n DESC",
       {"6", "2", "3", "4", "1", "5"}},
      {"SELECT n FROM t ORDER BY n DESC", {"6", "5", "4", "3", "2", "1"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Column0(RunQuery(c.sql, table)), c.n) << c.sql;
}

TEST(SelectCursorTest, NonTextColumnsCompareByValue) {
  MemoryTable table("t",
                    {{"id", ColumnType::kLong},
                     {"l", ColumnType::kLong},
                     {"d", ColumnType::kDouble},
                     {"when", ColumnType::kDateTime},
                     {"yes", ColumnType::kBoolean}},
                    {
                        {I(1), I(10), Real(Value::Kind::kDouble, 2.5),
                         Real(Value::Kind::kDateTime, -1.0), B(false)},
                        {I(2), I(-3), Real(Value::Kind::kDouble, -0.5),
                         Real(Value::Kind::kDateTime, 45000.5), B(true)},
                        {I(3), I(2), Real(Value::Kind::kDouble, 1e20),
                         Real(Value::Kind::kDateTime, -1.25), B(false)},
                        {I(4), N(), Real(Value::Kind::kDouble, -1e20),
                         Real(Value::Kind::kDateTime, 0.0), B(true)},
                        {I(5), I(0), N(), N(), B(false)},
                    });
  struct {
    const char* sql;
    std::vector<std::string> ids;
  } cases[] = {
      {"SELECT id FROM t ORDER BY l", {"4", "2", "5", "3", "1"}},
      {"SELECT id FROM t ORDER BY d", {"5", "4", "2", "1", "3"}},
      // -1.25 is 1899-12-29 06:00, after -1.0 (1899-12-29 00:00).
      {"SELECT id FROM t ORDER BY when", {"5", "1", "3", "4", "2"}},
      // Yes is -1.
      {"SELECT id FROM t ORDER BY yes, id DESC", {"4", "2", "5", "3", "1"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Column0(RunQuery(c.sql, table)), c.ids) << c.sql;
}

TEST(SelectCursorTest, SortOrderDecidesKanjiOrder) {
  MemoryTable table("t", {{"k"}}, {{T("弌")}, {T("腕")}, {T("亜")}, {T("伊")}});
  EXPECT_EQ(Column0(RunQuery("SELECT k FROM t ORDER BY k", table,
                             kSortOrderJapanese)),
            (std::vector<std::string>{"亜", "伊", "腕", "弌"}));
  EXPECT_EQ(
      Column0(RunQuery("SELECT k FROM t ORDER BY k", table, kSortOrderGeneral)),
      (std::vector<std::string>{"亜", "伊", "弌", "腕"}));
}

TEST(SelectCursorTest, DistinctOverSeveralColumnsAndWithoutOrderBy) {
  MemoryTable table("t", {{"a"}, {"b"}},
                    {{T("x"), T("2")},
                     {T("X"), T("2")},
                     {T("x"), N()},
                     {T("w"), T("9")},
                     {T("x"), T("1")},
                     {T("x "), N()}});
  QueryRun run = RunQuery("SELECT DISTINCT a, b FROM t", table);
  // Ascending by the selected columns, first spelling kept.
  EXPECT_EQ(run.rows, (std::vector<std::vector<std::string>>{
                          {"w", "9"}, {"x", kNull}, {"x", "1"}, {"x", "2"}}));
  run = RunQuery("SELECT DISTINCT b, a FROM t ORDER BY a DESC", table);
  EXPECT_EQ(run.rows, (std::vector<std::vector<std::string>>{
                          {kNull, "x"}, {"1", "x"}, {"2", "x"}, {"9", "w"}}));
  run = RunQuery("SELECT DISTINCT * FROM t ORDER BY b", table);
  EXPECT_EQ(run.rows.size(), 4u);
}

TEST(SelectCursorTest, WithoutOrderByRowsStreamFromTheScan) {
  MemoryTable table("ID_TABLE", AddressColumns(),
                    {{T("b"), T("1"), N(), N()}, {T("a"), T("2"), N(), N()}});
  QueryRun run = RunQuery("SELECT 氏名, グループ FROM ID_TABLE", table);
  EXPECT_EQ(run.rows,
            (std::vector<std::vector<std::string>>{{"1", "b"}, {"2", "a"}}));
  EXPECT_EQ(run.counters.scans, 1);
  EXPECT_EQ(run.counters.reads, 0);
}

// Repeated keys are given from their distinct values, across batches, each
// row with its own spelling; the other columns come from the row images.
TEST(SelectCursorTest, RepeatedKeysKeepEachRowsOwnSpellingAcrossBatches) {
  const char* const spellings[] = {"サクラ", "ｻｸﾗ", "さくら", "桜"};
  std::vector<std::vector<Value>> rows;
  std::vector<std::vector<std::string>> want_kana, want_kanji;
  for (int i = 0; i < 40; ++i) {
    const std::string group = spellings[i % 4];
    rows.push_back({T(group), T("n"), T(std::to_string(i)), N()});
    (group == "桜" ? want_kanji : want_kana)
        .push_back({group, std::to_string(i)});
  }
  std::vector<std::vector<std::string>> want = want_kana;
  want.insert(want.end(), want_kanji.begin(), want_kanji.end());
  MemoryTable table("ID_TABLE", AddressColumns(), rows);
  Result<std::unique_ptr<SelectCursor>> rs =
      OpenOn("SELECT グループ, アドレス FROM ID_TABLE ORDER BY グループ", table,
             kSortOrderJapanese, /*batch_rows=*/7);
  ASSERT_TRUE(rs.ok()) << rs.error().ToString();
  std::vector<std::vector<std::string>> got;
  while (!(*rs)->eof()) {
    got.push_back({ShowAt(**rs, 0), ShowAt(**rs, 1)});
    ASSERT_TRUE((*rs)->MoveNext().ok());
  }
  EXPECT_EQ(got, want);
}

TEST(SelectCursorTest, SpilledCopiesAreReadInBatchesEachOnce) {
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < 10; ++i)
    rows.push_back({T(std::string(1, char('j' - i))), I(i)});
  MemoryTable table("t", {{"k"}, {"n", ColumnType::kLong}}, rows);
  int passes = 0;
  Result<std::unique_ptr<SelectCursor>> rs = OpenOn(
      "SELECT n FROM t ORDER BY k", table, 1041, SpilledCopies(4, &passes));
  ASSERT_TRUE(rs.ok()) << rs.error().ToString();
  // One scan of the table; then, when the first row is asked, a pass that
  // sorts the copies into their batches, and a read of each batch's own
  // copies when its first row is asked.
  std::vector<std::string> seen;
  std::vector<int> seen_passes;
  while (!(*rs)->eof()) {
    seen.push_back(ShowAt(**rs, 0));
    seen_passes.push_back(passes);
    ASSERT_TRUE((*rs)->MoveNext().ok());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"9", "8", "7", "6", "5", "4", "3",
                                            "2", "1", "0"}));
  EXPECT_EQ(seen_passes, (std::vector<int>{2, 2, 2, 2, 3, 3, 3, 3, 4, 4}));
  EXPECT_EQ(table.counters()->scans, 1);
  EXPECT_EQ(table.counters()->reads, 0);
  (*rs)->Close();
  EXPECT_TRUE((*rs)->eof());
  EXPECT_TRUE((*rs)->MoveNext().ok());
  EXPECT_TRUE((*rs)->eof());
}

// Up to RowBatches::kMaxSortedBatches batches, one pass sorts the spilled
// copies into them and each batch then reads its own; past that, each
// batch passes over all the copies. Both give every row its own values.
TEST(SelectCursorTest, FewBatchesAreSortedFirstAndManyPassOverAllCopies) {
  constexpr int kRows = 600;
  std::vector<std::vector<Value>> rows;
  std::vector<std::string> want;
  for (int i = 0; i < kRows; ++i) {
    // Keys in another order than the table's: i * 7 mod 600 is a
    // permutation.
    const int key = i * 7 % kRows;
    char text[8];
    std::snprintf(text, sizeof text, "%04d", key);
    rows.push_back({T(text), I(i)});
  }
  for (int key = 0; key < kRows; ++key) {
    // The row of key k is the i with i * 7 = k (mod 600), 7 * 343 = 2401.
    want.push_back(std::to_string(key * 343 % kRows));
  }
  MemoryTable table("t", {{"k"}, {"n", ColumnType::kLong}}, rows);
  for (size_t batch_rows : {size_t{3}, size_t{1}}) {
    SCOPED_TRACE("batches of " + std::to_string(batch_rows));
    int passes = 0;
    Result<std::unique_ptr<SelectCursor>> rs =
        OpenOn("SELECT n FROM t ORDER BY k", table, 1041,
               SpilledCopies(batch_rows, &passes));
    ASSERT_TRUE(rs.ok()) << rs.error().ToString();
    std::vector<std::string> seen;
    while (!(*rs)->eof()) {
      seen.push_back(ShowAt(**rs, 0));
      ASSERT_TRUE((*rs)->MoveNext().ok());
    }
    EXPECT_EQ(seen, want);
    const size_t batches = kRows / batch_rows;
    ASSERT_EQ(batches > RowBatches::kMaxSortedBatches, batch_rows == 1);
    EXPECT_EQ(static_cast<size_t>(passes),
              batches > RowBatches::kMaxSortedBatches ? batches : 1 + batches);
  }
}

// Batches are sized by bytes: a copy of the stored bytes of the selected
// columns is smaller than a whole image, so the same budget holds more
// rows and fewer passes read them.
TEST(SelectCursorTest, CopiesOfTheSelectedColumnsTakeFewerPasses) {
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < 200; ++i) {
    rows.push_back({T("g" + std::to_string(i % 3)), T("n"),
                    T(std::to_string(i)), T(std::string(200, 'm'))});
  }
  std::vector<int> passes;
  for (bool stored : {false, true}) {
    MemoryTable table("ID_TABLE", AddressColumns(), rows);
    table.set_gives_stored_values(stored);
    passes.push_back(0);
    QueryOptions options = SpilledCopies(0, &passes.back());
    options.batch_bytes = 20000;
    Result<std::unique_ptr<SelectCursor>> rs =
        OpenOn("SELECT グループ, アドレス FROM ID_TABLE ORDER BY グループ",
               table, kSortOrderJapanese, options);
    ASSERT_TRUE(rs.ok()) << rs.error().ToString();
    std::vector<std::string> addresses;
    while (!(*rs)->eof()) {
      addresses.push_back(ShowAt(**rs, 1));
      ASSERT_TRUE((*rs)->MoveNext().ok());
    }
    ASSERT_EQ(addresses.size(), rows.size());
    EXPECT_EQ(addresses[0], "0");
    EXPECT_EQ(addresses[1], "3");
    EXPECT_EQ(addresses.back(), "197");
  }
  // Whole images of about 300 bytes: some 70 rows a batch; the group and
  // the address alone, some 40 bytes: every row in one.
  EXPECT_GE(passes[0], 3);
  EXPECT_EQ(passes[1], 1);
}

TEST(SelectCursorTest, EmptyTableIsAtEofInEveryMode) {
  MemoryTable table("ID_TABLE", AddressColumns(), {});
  for (const char* sql :
       {"SELECT * FROM ID_TABLE",
        "SELECT * FROM ID_TABLE ORDER BY グループ,氏名",
        "SELECT DISTINCT グループ FROM ID_TABLE ORDER BY グループ"}) {
    Result<std::unique_ptr<SelectCursor>> rs =
        OpenOn(sql, table, kSortOrderJapanese);
    ASSERT_TRUE(rs.ok()) << sql << ": " << rs.error().ToString();
    EXPECT_TRUE((*rs)->eof()) << sql;
  }
}

TEST(SelectCursorTest, ColumnsResolveIgnoringCaseAndMissingOnesFail) {
  MemoryTable table("t", {{"Name"}, {"Group"}}, {{T("a"), T("b")}});
  Result<std::unique_ptr<SelectCursor>> rs =
      OpenOn("SELECT name, GROUP FROM t", table, 1033);
  // GROUP is reserved: bracket it.
  EXPECT_FALSE(rs.ok());
  rs = OpenOn("SELECT name, [GROUP] FROM t ORDER BY [group] DESC", table, 1033);
  ASSERT_TRUE(rs.ok()) << rs.error().ToString();
  EXPECT_EQ((*rs)->column(0).name, "Name");
  EXPECT_EQ((*rs)->column(1).name, "Group");

  struct {
    const char* sql;
    ErrorNumber number;
    const char* detail;
  } cases[] = {
      {"SELECT missing FROM t", ErrorNumber::kTooFewParameters, "'missing'"},
      {"SELECT Name, 氏名 FROM t", ErrorNumber::kTooFewParameters, "'氏名'"},
      {"SELECT * FROM t ORDER BY Name, nope", ErrorNumber::kTooFewParameters,
       "'nope'"},
      {"SELECT DISTINCT Name FROM t ORDER BY nope",
       ErrorNumber::kTooFewParameters, "'nope'"},
      {"SELECT DISTINCT Name FROM t ORDER BY [Group]",
       ErrorNumber::kOrderByConflictsWithDistinct, "(Group)"},
  };
  for (const auto& c : cases) {
    rs = OpenOn(c.sql, table, 1033);
    ASSERT_FALSE(rs.ok()) << c.sql;
    EXPECT_EQ(rs.error().number(), static_cast<int>(c.number)) << c.sql;
    EXPECT_NE(rs.error().description().find(c.detail), std::string::npos)
        << c.sql << ": " << rs.error().description();
  }
}

TEST(SelectCursorTest, TableErrorsReachTheCaller) {
  MemoryTable table("t", {{"k"}}, {{T("a")}, {T("b")}});
  *table.fail_read = MakeError(ErrorNumber::kDatabaseDamaged, "read");
  // The key scan reads every row's image.
  Result<std::unique_ptr<SelectCursor>> rs =
      OpenOn("SELECT * FROM t ORDER BY k", table, 1041);
  ASSERT_FALSE(rs.ok());
  EXPECT_EQ(rs.error().number(), 3049);

  *table.fail_read = Status::Ok();
  *table.fail_scan = MakeError(ErrorNumber::kDiskOrNetwork, "scan");
  for (const char* sql : {"SELECT * FROM t", "SELECT * FROM t ORDER BY k"}) {
    rs = OpenOn(sql, table, 1041);
    ASSERT_FALSE(rs.ok()) << sql;
    EXPECT_EQ(rs.error().number(), 3043) << sql;
  }
}

// The rows are delivered from the copies the key scan made of them, never
// read from the table again: a change another program makes after the key
// scan, while the copies are read back, is not seen, and the rows keep the
// state the keys were taken in, whether the copies stay in memory or are
// spilled and read back in several batches.
TEST(SelectCursorTest, TableChangedAfterKeyScanIsNotSeen) {
  using Rows = std::vector<std::vector<Value>>;
  const Rows original = {{T("B"), T("b1"), T("b1@x"), N()},
                         {T("A"), T("a1"), T("a1@x"), N()},
                         {T("B"), T("b2"), T("b2@x"), N()},
                         {T("A"), T("a2"), T("a2@x"), N()},
                         {T("C"), T("c1"), T("c1@x"), N()}};
  const struct {
    const char* what;
    std::function<void(Rows*)> change;
  } cases[] = {
      {"nothing changed", [](Rows*) {}},
      {"a row added in front",
       [](Rows* rows) { rows->insert(rows->begin(), rows->back()); }},
      {"the first row deleted", [](Rows* rows) { rows->erase(rows->begin()); }},
      {"the last row deleted", [](Rows* rows) { rows->pop_back(); }},
      {"an address changed in place",
       [](Rows* rows) { (*rows)[2][2] = T("zz@x"); }},
      {"two rows swapped",
       [](Rows* rows) { std::swap((*rows)[0], (*rows)[2]); }},
      {"a memo filled in", [](Rows* rows) { (*rows)[2][3] = T("memo"); }},
  };
  for (const auto& c : cases) {
    for (bool stored : {false, true}) {
      for (size_t memory : {kDefaultCopyMemoryBytes, size_t{1}}) {
        SCOPED_TRACE(std::string(c.what) + (stored ? ", stored values" : "") +
                     (memory == 1 ? ", spilled" : ""));
        MemoryTable table("ID_TABLE", AddressColumns(), original);
        table.set_gives_stored_values(stored);
        Result<SelectStatement> statement =
            ParseSelect("SELECT * FROM ID_TABLE ORDER BY グループ,氏名");
        ASSERT_TRUE(statement.ok());
        Result<std::unique_ptr<Collator>> collator =
            Collator::ForSortOrder(kSortOrderJapanese);
        ASSERT_TRUE(collator.ok());
        int passes = 0;
        QueryOptions options;
        options.batch_rows = 2;
        options.copy_memory_bytes = memory;
        options.open_spill = [] {
          return Result<std::unique_ptr<SpillFile>>(MemorySpillFile());
        };
        options.before_reread = [&] {
          if (passes++ == 1) c.change(table.rows().get());
        };
        Result<std::unique_ptr<SelectCursor>> rs =
            SelectCursor::Open(*statement, std::make_unique<MemoryTable>(table),
                               **collator, options);
        ASSERT_TRUE(rs.ok()) << rs.error().ToString();
        c.change(table.rows().get());
        std::vector<std::string> rows;
        while (!(*rs)->eof()) {
          rows.push_back(ShowAt(**rs, 2) + " " + ShowAt(**rs, 3));
          ASSERT_TRUE((*rs)->MoveNext().ok());
        }
        const std::string null = kNull;
        EXPECT_EQ(rows, (std::vector<std::string>{
                            "a1@x " + null, "a2@x " + null, "b1@x " + null,
                            "b2@x " + null, "c1@x " + null}));
        // Spilled in batches of two rows: the copies sorted into three
        // batches, and each batch's read.
        EXPECT_EQ(passes, memory == 1 ? 4 : 0);
      }
    }
  }
}

}  // namespace
}  // namespace kestrova::query
