#include "run/write_address_book.h"

namespace kestrova {

Status WriteAddressBook(AddressDatabase& database, AddressBookWriter& book) {
  KESTROVA_RETURN_IF_ERROR(
      database.ForEachGroup([&book](const FieldValue& group) {
        return book.WriteGroupRecord(group);
      }));
  KESTROVA_RETURN_IF_ERROR(
      database.ForEachMember([&book](const MemberRow& member) {
        return book.WriteMemberRecord(member);
      }));
  return book.Close();
}

}  // namespace kestrova
