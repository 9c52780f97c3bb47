// AddressDatabase: the Access database that holds the address list, read
// in two forward passes over the table ID_TABLE, first the distinct group
// names, then every row. It only reads.
//
// Each pass opens one recordset, hands every row to its handler before it
// fetches the next, and closes the recordset when it reaches the end, so
// at most one recordset is open at a time and no row is kept. Order of the
// rows, and which group names DISTINCT takes as the same, are the engine's.
// A failure of the engine or of a handler ends the pass with that failure.

#ifndef KESTROVA_ADDRESSDB_ADDRESS_DATABASE_H_
#define KESTROVA_ADDRESSDB_ADDRESS_DATABASE_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "addressdb/field_value.h"
#include "addressdb/member_row.h"
#include "base/error.h"
#include "engine/dao/dao.h"

namespace kestrova {

// The SQL of the two passes: the distinct group names in order, then
// every row ordered by group and, within a group, by name.
inline constexpr std::string_view GroupQuery =
    "SELECT DISTINCT グループ FROM ID_TABLE ORDER BY グループ";
inline constexpr std::string_view MemberQuery =
    "SELECT * FROM ID_TABLE ORDER BY グループ,氏名";

class AddressDatabase {
 public:
  // Opens the file at `path` through DBEngine.OpenDatabase with the path
  // alone (no connect string): the engine reads it, shared with other
  // programs, and never writes it. `engine` must outlive the database.
  static Result<AddressDatabase> Open(dao::DBEngine& engine,
                                      const std::string& path);

  // A database already opened behind the DAO surface.
  explicit AddressDatabase(std::unique_ptr<dao::Database> database)
      : database_(std::move(database)) {}

  // Runs GroupQuery and hands each row's column 0 to `handler`.
  Status ForEachGroup(const std::function<Status(const FieldValue&)>& handler);

  // Runs MemberQuery and hands each row to `handler`, which reads the
  // columns it needs while it runs.
  Status ForEachMember(const std::function<Status(const MemberRow&)>& handler);

 private:
  std::unique_ptr<dao::Database> database_;
};

}  // namespace kestrova

#endif  // KESTROVA_ADDRESSDB_ADDRESS_DATABASE_H_
