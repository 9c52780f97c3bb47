#include "addressdb/member_row.h"

namespace kestrova {

Result<FieldValue> MemberRow::Value(std::string_view column) const {
  KESTROVA_ASSIGN_OR_RETURN(dao::Field field, recordset_.Fields().Item(column));
  return field.Value();
}

}  // namespace kestrova
