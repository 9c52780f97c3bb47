/*
 * Puts a cursor over query rows behind the DAO recordset interface. The constructor copies the
 * column descriptions, so names and the count still answer after Close(), while values need a
 * current row. A value is read from the cursor and rendered by VariantOf(), or seen in place by
 * ColumnView(). Errors from the cursor pass through the file's ChangeOrDamage() before the caller
 * gets them.
 */
#include "engine/dao/jet_recordset.h"

#include <utility>

#include "engine/dao/value_text.h"
#include "engine/query/select_cursor.h"

namespace kestrova::dao {

JetRecordset::JetRecordset(std::unique_ptr<query::SelectCursor> cursor,
                           std::shared_ptr<jet::JetFile> file)
    : cursor_(std::move(cursor)), file_(std::move(file)) {
  for (size_t i = 0; i < cursor_->column_count(); ++i)
    columns_.push_back(cursor_->column(i));
  rendered_.resize(columns_.size());
}

// Defined here because the header only forward-declares SelectCursor, and unique_ptr needs the
// complete type to delete it.
JetRecordset::~JetRecordset() = default;

bool JetRecordset::Eof() const { return cursor_ == nullptr || cursor_->eof(); }

Status JetRecordset::MoveNext() {
  // Eof() is also true after Close(), so this test keeps the reset cursor_ and file_ from being
  // dereferenced below.
  if (Eof()) return MakeError(ErrorNumber::kNoCurrentRecord);
  Status moved = cursor_->MoveNext();
  if (!moved.ok()) return file_->ChangeOrDamage(moved.error());
  return moved;
}

void JetRecordset::Close() {
  if (cursor_ != nullptr) cursor_->Close();
  cursor_.reset();
  file_.reset();
}

int16_t JetRecordset::ColumnCount() const {
  return static_cast<int16_t>(columns_.size());
}

std::string_view JetRecordset::ColumnName(int16_t position) const {
  if (position < 0 || position >= ColumnCount()) return {};
  return columns_[static_cast<size_t>(position)].name;
}

Result<Variant> JetRecordset::ColumnValue(int16_t position) const {
  // The position is tested before the row, so a bad position gives kItemNotFound even after
  // Close().
  if (position < 0 || position >= ColumnCount())
    return MakeError(ErrorNumber::kItemNotFound);
  if (Eof()) return MakeError(ErrorNumber::kNoCurrentRecord);
  size_t p = static_cast<size_t>(position);
  Result<const jet::Value*> value = cursor_->ReadValue(p);
  if (!value.ok()) return file_->ChangeOrDamage(value.error());
  return VariantOf(**value, columns_[p]);
}

Result<VariantView> JetRecordset::ColumnView(int16_t position) const {
  if (position < 0 || position >= ColumnCount())
    return MakeError(ErrorNumber::kItemNotFound);
  if (Eof()) return MakeError(ErrorNumber::kNoCurrentRecord);
  const size_t p = static_cast<size_t>(position);
  Result<const jet::Value*> found = cursor_->ReadValue(p);
  if (!found.ok()) return file_->ChangeOrDamage(found.error());
  const jet::Value* value = *found;
  if (value->kind == jet::Value::Kind::kNull) return VariantView::Null();
  if (value->kind == jet::Value::Kind::kText)
    return VariantView::Text(value->text);
  // Overwrites the text rendered earlier for this position, which ends any view of it.
  rendered_[p] = VariantOf(*value, columns_[p]).text();
  return VariantView::Text(rendered_[p]);
}

}  // namespace kestrova::dao
