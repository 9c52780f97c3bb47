/*
 * Both passes share Walk(), which owns the recordset and the loop; the public methods choose the
 * SQL and turn the current row into what the handler takes.
 */
#include "addressdb/address_database.h"

#include <optional>

namespace kestrova {
namespace {

// Opens `sql`, visits every row front to back, closes the recordset.
Status Walk(dao::Database& database, std::string_view sql,
            const std::function<Status(const dao::Recordset&)>& visit) {
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<dao::Recordset> recordset,
                            database.OpenRecordset(sql));
  while (!recordset->Eof()) {
    // A failure returns past Close() below; the recordset is then destroyed with its unique_ptr.
    KESTROVA_RETURN_IF_ERROR(visit(*recordset));
    KESTROVA_RETURN_IF_ERROR(recordset->MoveNext());
  }
  recordset->Close();
  return Status::Ok();
}

}  // namespace

Result<AddressDatabase> AddressDatabase::Open(dao::DBEngine& engine,
                                              const std::string& path) {
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<dao::Database> database,
                            engine.OpenDatabase(path));
  return AddressDatabase(std::move(database));
}

Status AddressDatabase::ForEachGroup(
    const std::function<Status(const FieldValue&)>& handler) {
  return Walk(*database_, GroupQuery,
              [&handler](const dao::Recordset& row) -> Status {
                // Read by position: GroupQuery selects a single column, so its value is at 0.
                KESTROVA_ASSIGN_OR_RETURN(dao::Field group,
                                          row.Fields().Item(int16_t{0}));
                KESTROVA_ASSIGN_OR_RETURN(FieldValue value, group.Value());
                return handler(value);
              });
}

Status AddressDatabase::ForEachMember(
    const std::function<Status(const MemberRow&)>& handler) {
  // One MemberRow for the whole pass, so that it looks each column up
  // once (member_row.h).
  std::optional<MemberRow> member;
  return Walk(*database_, MemberQuery,
              [&handler, &member](const dao::Recordset& row) -> Status {
                // MemberRow needs the recordset, which exists only once Walk() has opened it, so
                // the first row creates it. It refers to that recordset and must not be used after
                // Walk() returns.
                if (!member) member.emplace(row);
                return handler(*member);
              });
}

}  // namespace kestrova
