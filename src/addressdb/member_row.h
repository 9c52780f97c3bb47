// MemberRow: the current row of the member pass, as the address book
// writer reads it. Each Value() or View() call reads the named column of
// the row the recordset stands on at that moment, so what it gives is
// valid only until the pass moves to the next row.
//
// The member pass hands the same MemberRow to every row of its recordset.
// A column name is looked up with Fields.Item the first time it is asked
// for and its Field kept: the columns of a recordset do not change while
// it is open, and a Field reads whatever row the recordset stands on. A
// name the recordset does not have is looked up, and fails, every time.

#ifndef KESTROVA_ADDRESSDB_MEMBER_ROW_H_
#define KESTROVA_ADDRESSDB_MEMBER_ROW_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addressdb/field_value.h"
#include "base/error.h"
#include "engine/dao/dao.h"

namespace kestrova {

class MemberRow {
 public:
  explicit MemberRow(const dao::Recordset& recordset) : recordset_(recordset) {}

  MemberRow(const MemberRow&) = delete;
  MemberRow& operator=(const MemberRow&) = delete;

  // Fields.Item(column).Value; 3265 when the row has no such column.
  Result<FieldValue> Value(std::string_view column) const;

  // The same value seen in place (Field::View): valid until the pass moves
  // to the next row or the same column is read again.
  Result<FieldValueView> View(std::string_view column) const;

  // The recordset whose current row this is.
  const dao::Recordset& recordset() const { return recordset_; }

 private:
  Result<dao::Field> Item(std::string_view column) const;

  const dao::Recordset& recordset_;
  // The names asked for so far, with their fields.
  mutable std::vector<std::pair<std::string, dao::Field>> fields_;
};

}  // namespace kestrova

#endif  // KESTROVA_ADDRESSDB_MEMBER_ROW_H_
