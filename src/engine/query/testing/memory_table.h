// A Table held in memory, for tests of the query layer and of what sits
// on it. Rows get locators as if they were stored three to a data page,
// from page 100 on; the cursor reuses one buffer for the current row, as
// a real scan does, so a caller that keeps references into it across
// Next() sees them change. It counts its scans and its cursors' CopyRow
// calls, and can be told to fail scans, or reads of row images. Its rows may be
// changed between scans (rows()), as another program changes a file. It can be
// told to give stored values (gives_stored_values()): each value's bytes
// are its kind, its number and its text.

#ifndef KESTROVA_ENGINE_QUERY_TESTING_MEMORY_TABLE_H_
#define KESTROVA_ENGINE_QUERY_TESTING_MEMORY_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "engine/jet/table.h"

namespace kestrova::query {

using jet::Column;
using jet::ColumnType;
using jet::RowCursor;
using jet::RowLocator;
using jet::Table;
using jet::Value;

class MemoryTable : public Table {
 public:
  static constexpr uint32_t kFirstPage = 100;
  static constexpr size_t kRowsPerPage = 3;

  struct Counters {
    int scans = 0;
    int reads = 0;  // RowCursor::CopyRow calls
  };

  MemoryTable(std::string name, std::vector<Column> columns,
              std::vector<std::vector<Value>> rows)
      : name_(std::move(name)),
        columns_(std::move(columns)),
        rows_(
            std::make_shared<std::vector<std::vector<Value>>>(std::move(rows))),
        counters_(std::make_shared<Counters>()) {}

  // Shared with copies, so that a test can keep watching a table it has
  // handed over.
  std::shared_ptr<Counters> counters() const { return counters_; }
  std::shared_ptr<std::vector<std::vector<Value>>> rows() const {
    return rows_;
  }
  std::shared_ptr<Status> fail_scan = std::make_shared<Status>();
  std::shared_ptr<Status> fail_read = std::make_shared<Status>();

  const std::string& name() const override { return name_; }
  const std::vector<Column>& columns() const override { return columns_; }

  void set_gives_stored_values(bool gives) { gives_stored_values_ = gives; }
  bool gives_stored_values() const override { return gives_stored_values_; }
  Status DecodeStoredValue(size_t position, std::string_view stored,
                           Value* value) override {
    constexpr size_t kHead = 1 + sizeof value->integer + sizeof value->real;
    if (position >= columns_.size() || stored.size() < kHead) {
      return MakeError(ErrorNumber::kInternalFault, {},
                       "格納された値ではありません。");
    }
    *value = Value();
    value->kind = static_cast<Value::Kind>(stored[0]);
    std::memcpy(&value->integer, stored.data() + 1, sizeof value->integer);
    std::memcpy(&value->real, stored.data() + 1 + sizeof value->integer,
                sizeof value->real);
    value->text = std::string(stored.substr(kHead));
    return Status::Ok();
  }
  static void AppendStored(const Value& value, std::string* out) {
    out->push_back(static_cast<char>(value.kind));
    out->append(reinterpret_cast<const char*>(&value.integer),
                sizeof value.integer);
    out->append(reinterpret_cast<const char*>(&value.real), sizeof value.real);
    out->append(value.text);
  }

  Result<std::unique_ptr<RowCursor>> Scan() override {
    ++counters_->scans;
    if (!fail_scan->ok()) return fail_scan->error();
    return std::unique_ptr<RowCursor>(
        std::make_unique<Cursor>(rows_, counters_, fail_read));
  }

  // Reads the values back out of the image alone, as a real table decodes
  // its rows, so that a change to the rows after the image was taken does
  // not show in what it decodes.
  Status DecodeValues(std::string_view image,
                      const std::vector<size_t>& positions,
                      std::vector<Value>* values) override {
    const Error broken = MakeError(ErrorNumber::kDatabaseDamaged, {},
                                   "その行のイメージではありません。");
    uint64_t index = 0;
    uint32_t count = 0;
    if (image.size() < sizeof index + sizeof count) return broken;
    std::memcpy(&index, image.data(), sizeof index);
    std::memcpy(&count, image.data() + sizeof index, sizeof count);
    image.remove_prefix(sizeof index + sizeof count);
    std::vector<Value> row;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t length = 0;
      if (image.size() < sizeof length) return broken;
      std::memcpy(&length, image.data(), sizeof length);
      image.remove_prefix(sizeof length);
      if (image.size() < length) return broken;
      row.emplace_back();
      KESTROVA_RETURN_IF_ERROR(
          DecodeStoredValue(0, image.substr(0, length), &row.back()));
      image.remove_prefix(length);
    }
    if (!image.empty()) return broken;
    values->resize(columns_.size());
    for (size_t position : positions) {
      if (position < values->size()) {
        (*values)[position] =
            position < row.size() ? row[position] : Value::Null();
      }
    }
    return Status::Ok();
  }

  static RowLocator LocatorOf(size_t index) {
    return RowLocator{static_cast<uint32_t>(kFirstPage + index / kRowsPerPage),
                      static_cast<uint16_t>(index % kRowsPerPage)};
  }

 private:
  class Cursor : public RowCursor {
   public:
    Cursor(std::shared_ptr<const std::vector<std::vector<Value>>> rows,
           std::shared_ptr<Counters> counters,
           std::shared_ptr<Status> fail_read)
        : rows_(std::move(rows)),
          counters_(std::move(counters)),
          fail_read_(std::move(fail_read)) {}
    Result<bool> Next() override {
      if (next_ >= rows_->size()) {
        current_.assign(current_.size(), Value::Null());
        return false;
      }
      current_ = (*rows_)[next_];
      locator_ = LocatorOf(next_);
      ++next_;
      return true;
    }
    RowLocator locator() const override { return locator_; }
    const std::vector<Value>& values() const override { return current_; }
    // An image is the row's index, as eight bytes, then its values (so
    // that a changed row has another image).
    Status CopyRow(std::string* images) override {
      ++counters_->reads;
      if (!fail_read_->ok()) return *fail_read_;
      AppendImage(images);
      return Status::Ok();
    }
    Result<std::string_view> RowImage() override {
      if (!fail_read_->ok()) return fail_read_->error();
      image_.clear();
      AppendImage(&image_);
      return std::string_view(image_);
    }
    Status StoredValues(
        const std::vector<size_t>& positions,
        std::vector<std::optional<std::string_view>>* stored) override {
      stored_.resize(positions.size());
      stored->assign(positions.size(), std::nullopt);
      for (size_t k = 0; k < positions.size(); ++k) {
        const size_t position = positions[k];
        if (position >= current_.size() || current_[position].is_null())
          continue;
        stored_[k].clear();
        AppendStored(current_[position], &stored_[k]);
        (*stored)[k] = std::string_view(stored_[k]);
      }
      return Status::Ok();
    }

   private:
    void AppendImage(std::string* out) const {
      const uint64_t index = next_ - 1;
      out->append(reinterpret_cast<const char*>(&index), sizeof index);
      const auto count = static_cast<uint32_t>(current_.size());
      out->append(reinterpret_cast<const char*>(&count), sizeof count);
      std::string stored;
      for (const Value& value : current_) {
        stored.clear();
        AppendStored(value, &stored);
        const auto length = static_cast<uint32_t>(stored.size());
        out->append(reinterpret_cast<const char*>(&length), sizeof length);
        out->append(stored);
      }
    }

    std::string image_;
    std::vector<std::string> stored_;
    std::shared_ptr<const std::vector<std::vector<Value>>> rows_;
    std::shared_ptr<Counters> counters_;
    std::shared_ptr<Status> fail_read_;
    size_t next_ = 0;
    RowLocator locator_;
    std::vector<Value> current_;
  };

  std::string name_;
  std::vector<Column> columns_;
  std::shared_ptr<std::vector<std::vector<Value>>> rows_;
  std::shared_ptr<Counters> counters_;
  bool gives_stored_values_ = false;
};

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_TESTING_MEMORY_TABLE_H_
