// The rows of a table in stored order, straight from its scan (row_source.h).

#ifndef KESTROVA_ENGINE_QUERY_STREAMED_ROWS_H_
#define KESTROVA_ENGINE_QUERY_STREAMED_ROWS_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "base/error.h"
#include "engine/jet/table.h"
#include "engine/query/row_source.h"

namespace kestrova::query {

class StreamedRows : public RowSource {
 public:
  // Stands on the scan's first row: fails with the error of its read.
  static Result<std::unique_ptr<StreamedRows>> Start(
      std::unique_ptr<jet::RowCursor> scan, size_t column_count);

  bool at_end() const override { return current_ == nullptr; }
  Status Next() override;
  Result<const jet::Value*> Value(size_t column) override;

 private:
  StreamedRows(std::unique_ptr<jet::RowCursor> scan, size_t column_count)
      : scan_(std::move(scan)), column_count_(column_count) {}

  std::unique_ptr<jet::RowCursor> scan_;
  size_t column_count_;
  const std::vector<jet::Value>* current_ = nullptr;
  std::vector<jet::Value> padded_;
};

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_STREAMED_ROWS_H_
