// The non-virtual parts of the DAO surface: Fields and Field on any
// Recordset (the engine's entry, DBEngine, is db_engine.cc).

#include "engine/dao/dao.h"

#include "text/collation.h"

namespace kestrova::dao {

std::string_view Field::Name() const {
  return recordset_->ColumnName(position_);
}

Result<Variant> Field::Value() const {
  return recordset_->ColumnValue(position_);
}

Result<VariantView> Field::View() const {
  return recordset_->ColumnView(position_);
}

int16_t Fields::Count() const { return recordset_->ColumnCount(); }

Result<Field> Fields::Item(int16_t position) const {
  if (position < 0 || position >= recordset_->ColumnCount()) {
    return MakeError(ErrorNumber::kItemNotFound, std::to_string(position));
  }
  return Field(recordset_, position);
}

Result<Field> Fields::Item(std::string_view name) const {
  // Names within a table differ in more than case, so a name spelled
  // exactly as asked is the one; the folding comparison is for the rest.
  for (int16_t i = 0; i < recordset_->ColumnCount(); ++i) {
    if (recordset_->ColumnName(i) == name) return Field(recordset_, i);
  }
  for (int16_t i = 0; i < recordset_->ColumnCount(); ++i) {
    if (NamesMatch(recordset_->ColumnName(i), name))
      return Field(recordset_, i);
  }
  return MakeError(ErrorNumber::kItemNotFound, name);
}

Result<VariantView> Recordset::ColumnView(int16_t position) const {
  if (position < 0) return MakeError(ErrorNumber::kItemNotFound);
  KESTROVA_ASSIGN_OR_RETURN(Variant value, ColumnValue(position));
  const size_t at = static_cast<size_t>(position);
  // A deque, so that growing it leaves the views of other positions valid.
  if (viewed_.size() <= at) viewed_.resize(at + 1, Variant::Null());
  viewed_[at] = std::move(value);
  return VariantView::Of(viewed_[at]);
}

}  // namespace kestrova::dao
