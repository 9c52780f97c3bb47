// MemberRow: the current row of the member pass, as the address book
// writer reads it. Each Value() call reads the named column of the row the
// recordset stands on at that moment, so a MemberRow is valid only until
// the pass moves to the next row.

#ifndef KESTROVA_ADDRESSDB_MEMBER_ROW_H_
#define KESTROVA_ADDRESSDB_MEMBER_ROW_H_

#include <string_view>

#include "platform/dao/dao.h"
#include "platform/dao/field_value.h"
#include "platform/error.h"

namespace kestrova {

class MemberRow {
 public:
  explicit MemberRow(const dao::Recordset& recordset) : recordset_(recordset) {}

  // Fields.Item(column).Value; 3265 when the row has no such column.
  Result<FieldValue> Value(std::string_view column) const;

 private:
  const dao::Recordset& recordset_;
};

}  // namespace kestrova

#endif  // KESTROVA_ADDRESSDB_MEMBER_ROW_H_
