/*
 * Value() and View() both find their column through Item(), which searches the kept names one by
 * one before asking the recordset.
 */
#include "addressdb/member_row.h"

namespace kestrova {

Result<dao::Field> MemberRow::Item(std::string_view column) const {
  for (const auto& [name, field] : fields_) {
    if (name == column) return field;
  }
  KESTROVA_ASSIGN_OR_RETURN(dao::Field field, recordset_.Fields().Item(column));
  // The name is copied, since the caller's string_view may not outlive this call.
  fields_.emplace_back(std::string(column), field);
  return field;
}

Result<FieldValue> MemberRow::Value(std::string_view column) const {
  KESTROVA_ASSIGN_OR_RETURN(dao::Field field, Item(column));
  return field.Value();
}

Result<FieldValueView> MemberRow::View(std::string_view column) const {
  KESTROVA_ASSIGN_OR_RETURN(dao::Field field, Item(column));
  return field.View();
}

}  // namespace kestrova
