/*
 * Plays a FakeTable as a DAO recordset, one row at a time, and records value reads, moves, opens
 * and closes in a FakeLog that has to outlive it, since the destructor can still write there.
 */
#include "addressdb/testing/fake_database.h"

#include <algorithm>

namespace kestrova::test {
namespace {

class FakeRecordset final : public dao::Recordset {
 public:
  FakeRecordset(const FakeTable& table, FakeLog* log)
      : table_(table), log_(log) {
    // The count goes up first, so the recordset being opened is part of the peak.
    log_->most_open_recordsets =
        std::max(log_->most_open_recordsets, ++log_->open_recordsets);
  }
  ~FakeRecordset() override { Close(); }

  bool Eof() const override { return closed_ || row_ >= table_.rows.size(); }

  Status MoveNext() override {
    log_->calls.push_back("MoveNext");
    ++row_;
    return Status::Ok();
  }

  void Close() override {
    // The destructor closes again after an explicit Close(); the second call must neither log nor
    // lower the count.
    if (closed_) return;
    closed_ = true;
    --log_->open_recordsets;
    log_->calls.push_back("Close");
  }

  int16_t ColumnCount() const override {
    return static_cast<int16_t>(table_.columns.size());
  }
  std::string_view ColumnName(int16_t position) const override {
    return table_.columns[static_cast<size_t>(position)];
  }
  Result<FieldValue> ColumnValue(int16_t position) const override {
    log_->calls.push_back("Value " +
                          table_.columns[static_cast<size_t>(position)]);
    // Valid only while Eof() is false, as row_ indexes the table unchecked.
    return table_.rows[row_][static_cast<size_t>(position)];
  }

 private:
  FakeTable table_;
  FakeLog* log_;
  size_t row_ = 0;
  bool closed_ = false;
};

}  // namespace

Result<std::unique_ptr<dao::Recordset>> FakeDatabase::OpenRecordset(
    std::string_view sql) {
  // Logged before the failure test, so a failing query still leaves its Open entry.
  log_->calls.push_back("Open " + std::string(sql));
  if (sql == failing_sql) return MakeError(ErrorNumber::kInputTableNotFound);
  return std::unique_ptr<dao::Recordset>(
      std::make_unique<FakeRecordset>(table_, log_));
}

std::unique_ptr<dao::Recordset> OneRowRecordset(FakeTable table, FakeLog* log) {
  return std::make_unique<FakeRecordset>(std::move(table), log);
}

}  // namespace kestrova::test
