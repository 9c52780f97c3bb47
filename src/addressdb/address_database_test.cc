#include "addressdb/address_database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "addressdb/testing/fake_database.h"

namespace kestrova {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeDatabase;
using testing::FakeLog;
using testing::FakeTable;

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
            KESTROVA_ASSIGN_OR_RETURN(FieldValue name, row.Value("氏名"));
            KESTROVA_ASSIGN_OR_RETURN(FieldValue group, row.Value("グループ"));
            log.calls.push_back("handled " + name.text());
            return Status::Ok();
          })
          .ok());

  EXPECT_THAT(groups, ElementsAre(FieldValue::Text("G1"), FieldValue::Null()));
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
    EXPECT_THAT(log.calls, ::testing::Not(::testing::Contains("MoveNext")));
    EXPECT_EQ(log.open_recordsets, 0);
  }
}

}  // namespace
}  // namespace kestrova
