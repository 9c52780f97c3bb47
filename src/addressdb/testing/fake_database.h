// FakeDatabase: an in-memory database behind the DAO surface, for tests
// of what is built on it. Every SQL text answers with the same table; the
// log records each call in order ("Open <sql>", "Value <column>",
// "MoveNext", "Close"; a View reads through Value). A query can be made to
// fail (3078); a column left out of the table fails as a missing one
// (3265).

#ifndef KESTROVA_ADDRESSDB_TESTING_FAKE_DATABASE_H_
#define KESTROVA_ADDRESSDB_TESTING_FAKE_DATABASE_H_

#include <memory>
#include <string>
#include <vector>

#include "addressdb/field_value.h"
#include "engine/dao/dao.h"

namespace kestrova::test {

struct FakeTable {
  std::vector<std::string> columns;
  std::vector<std::vector<FieldValue>> rows;
};

struct FakeLog {
  std::vector<std::string> calls;
  int open_recordsets = 0;
  int most_open_recordsets = 0;
};

class FakeDatabase final : public dao::Database {
 public:
  FakeDatabase(FakeTable table, FakeLog* log)
      : table_(std::move(table)), log_(log) {}

  // OpenRecordset of this SQL text fails with 3078.
  std::string failing_sql;

  Result<std::unique_ptr<dao::Recordset>> OpenRecordset(
      std::string_view sql) override;

 private:
  FakeTable table_;
  FakeLog* log_;
};

// A recordset standing on one row of the given columns.
std::unique_ptr<dao::Recordset> OneRowRecordset(FakeTable table, FakeLog* log);

}  // namespace kestrova::test

#endif  // KESTROVA_ADDRESSDB_TESTING_FAKE_DATABASE_H_
