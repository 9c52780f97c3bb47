/*
 * Checks the two passes of AddressDatabase against a fake whose log shows the order of calls, and
 * the column lookups of MemberRow against plain Fields.Item. The fake answers both queries with
 * the same table, so sorting and DISTINCT are not tested; what counts is which SQL is sent and how
 * the rows are walked. Each log is made before the database that writes to it, since the database
 * keeps a pointer to it.
 */
#include "addressdb/address_database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "addressdb/testing/fake_database.h"
#include "testing/test_seed.h"

namespace kestrova {
namespace {

using test::FakeDatabase;
using test::FakeLog;
using test::FakeTable;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Column 0 is the group, which ForEachGroup reads by position. The second row's group is Null, so
// a Null has to reach the handler as a value and not be skipped or end the pass.
const FakeTable kTwoRows = {
    {"グループ", "氏名", "アドレス", "備考"},
    {{FieldValue::Text("G1"), FieldValue::Text("N1"), FieldValue::Text("a1"),
      FieldValue::Null()},
     {FieldValue::Null(), FieldValue::Text("N2"), FieldValue::Text("a2"),
      FieldValue::Text("x")}},
};

TEST(AddressDatabaseTest, PassesRunTheirQueryOneRowAtATimeAndClose) {
  FakeLog log;
  AddressDatabase database(std::make_unique<FakeDatabase>(kTwoRows, &log));
  std::vector<FieldValue> groups;
  ASSERT_TRUE(database
                  .ForEachGroup([&](const FieldValue& group) {
                    groups.push_back(group);
                    log.calls.push_back("handled");
                    return Status::Ok();
                  })
                  .ok());
  ASSERT_TRUE(
      database
          .ForEachMember([&](const MemberRow& row) -> Status {
            // Name before group, the reverse of the table's order, so the log shows reads made by
            // the handler and not by the pass.
            KESTROVA_ASSIGN_OR_RETURN(FieldValue name, row.Value("氏名"));
            KESTROVA_ASSIGN_OR_RETURN(FieldValue group, row.Value("グループ"));
            log.calls.push_back("handled " + name.text());
            return Status::Ok();
          })
          .ok());

  EXPECT_THAT(groups, ElementsAre(FieldValue::Text("G1"), FieldValue::Null()));
  // Two rows give two MoveNext, the second reaching the end; Close follows it, before the second
  // query opens. A pass that fetched ahead would log MoveNext before handled.
  EXPECT_THAT(
      log.calls,
      ElementsAreArray<std::string>({
          "Open SELECT DISTINCT グループ FROM ID_TABLE ORDER BY グループ",
          "Value グループ",
          "handled",
          "MoveNext",
          "Value グループ",
          "handled",
          "MoveNext",
          "Close",
          "Open SELECT * FROM ID_TABLE ORDER BY グループ,氏名",
          "Value 氏名",
          "Value グループ",
          "handled N1",
          "MoveNext",
          "Value 氏名",
          "Value グループ",
          "handled N2",
          "MoveNext",
          "Close",
      }));
  EXPECT_EQ(log.most_open_recordsets, 1);
  EXPECT_EQ(log.open_recordsets, 0);
}

// With columns but no rows the recordset is at its end from the start, so it is closed without a
// visit.
TEST(AddressDatabaseTest, EmptyTableHandsOnNothing) {
  FakeLog log;
  AddressDatabase database(
      std::make_unique<FakeDatabase>(FakeTable{kTwoRows.columns, {}}, &log));
  int handled = 0;
  EXPECT_TRUE(database
                  .ForEachGroup([&](const FieldValue&) {
                    return ++handled, Status::Ok();
                  })
                  .ok());
  EXPECT_TRUE(database
                  .ForEachMember(
                      [&](const MemberRow&) { return ++handled, Status::Ok(); })
                  .ok());
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(log.open_recordsets, 0);
}

TEST(AddressDatabaseTest, FailuresEndThePassAtOnce) {
  {  // the query itself
    FakeLog log;
    auto fake = std::make_unique<FakeDatabase>(kTwoRows, &log);
    // Matched by exact SQL text, so the query fails before any recordset exists.
    fake->failing_sql = std::string(GroupQuery);
    AddressDatabase database(std::move(fake));
    Status status =
        database.ForEachGroup([](const FieldValue&) { return Status::Ok(); });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().number(), 3078);
  }
  {  // a column the row lacks, asked for by the handler
    FakeLog log;
    AddressDatabase database(std::make_unique<FakeDatabase>(kTwoRows, &log));
    Status status = database.ForEachMember(
        [](const MemberRow& row) { return row.Value("住所").status(); });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().number(), 3265);
    // The first row's failure stops the pass before the next fetch. Walk() returns without
    // reaching its own Close(), and the recordset's destructor brings the open count back to 0.
    EXPECT_THAT(log.calls, ::testing::Not(::testing::Contains("MoveNext")));
    EXPECT_EQ(log.open_recordsets, 0);
  }
}

// The member pass hands one MemberRow to every row, which keeps the Field
// of each name it has looked up. Whatever names are asked, in whatever
// order, each answer (by Value and by View) must be the one Fields.Item
// by that name gives on the row at that moment, failures included.
TEST(AddressDatabaseTest, MemberRowAnswersAsFieldsItemOnEveryRow) {
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  // Gives 0 to n - 1; n must be at least 1, as 0 would wrap the upper bound.
  auto below = [&random](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  // Names differing only in letter case, a name with no column, and
  // spellings that only the folding comparison finds.
  const std::vector<std::string> columns = {"グループ", "氏名", "アドレス",
                                            "memo",     "MEMO", "Note"};
  // MemberRow keeps names by exact spelling, so a kept memo must not answer for MEMO, which is a
  // column of its own.
  const std::vector<std::string> asked = {
      "グループ", "氏名", "アドレス", "memo", "MEMO", "Memo",
      "note",     "NOTE", "住所",     "",     "氏名 "};
  for (int table = 0; table < 40; ++table) {
    FakeTable fake{columns, {}};
    // From 0 to 11 rows, so empty tables can occur too.
    const size_t rows = below(12);
    for (size_t r = 0; r < rows; ++r) {
      std::vector<FieldValue> row;
      for (size_t c = 0; c < columns.size(); ++c) {
        // About a quarter are Null; the others begin with their column's name, as in memo 42xxx,
        // so a value read from a wrong column shows.
        row.push_back(below(4) == 0
                          ? FieldValue::Null()
                          : FieldValue::Text(columns[c] + " " +
                                             std::to_string(below(100)) +
                                             std::string(below(30), 'x')));
      }
      fake.rows.push_back(std::move(row));
    }
    FakeLog log;
    AddressDatabase database(std::make_unique<FakeDatabase>(fake, &log));
    size_t checked = 0;
    ASSERT_TRUE(
        database
            .ForEachMember([&](const MemberRow& member) -> Status {
              // Eight draws from eleven names can repeat a name within a row and across rows, so
              // both first lookups and kept Fields are compared.
              for (int k = 0; k < 8; ++k) {
                const std::string& name = asked[below(asked.size())];
                SCOPED_TRACE("row " + std::to_string(checked) + ", " + name);
                // The reference answer, looked up anew and past the fields MemberRow has kept.
                Result<dao::Field> field =
                    member.recordset().Fields().Item(name);
                Result<FieldValue> value = member.Value(name);
                Result<FieldValueView> view = member.View(name);
                EXPECT_EQ(value.ok(), field.ok());
                EXPECT_EQ(view.ok(), field.ok());
                if (!field.ok()) {
                  EXPECT_EQ(value.error().number(), field.error().number());
                  EXPECT_EQ(view.error().number(), field.error().number());
                  continue;
                }
                Result<FieldValue> plain = field->Value();
                EXPECT_TRUE(plain.ok());
                EXPECT_EQ(*value, *plain);
                EXPECT_EQ(view->ToValue(), *plain);
              }
              ++checked;
              return Status::Ok();
            })
            .ok());
    // Shows that the handler ran once for each row, so no row went unchecked.
    EXPECT_EQ(checked, rows);
  }
}

}  // namespace
}  // namespace kestrova
