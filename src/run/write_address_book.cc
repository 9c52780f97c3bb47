#include "run/write_address_book.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

namespace kestrova {
namespace {

bool IsChange(const Error& error) {
  return error.number() == static_cast<int>(ErrorNumber::kDataChanged);
}

// One run: a fresh open of the database, a new book, both passes.
Result<AddressDatabase> ExportOnce(
    const std::function<Result<AddressDatabase>()>& open_database,
    const std::function<Result<AddressBookWriter>()>& create_book) {
  KESTROVA_ASSIGN_OR_RETURN(AddressDatabase database, open_database());
  KESTROVA_ASSIGN_OR_RETURN(AddressBookWriter book, create_book());
  KESTROVA_RETURN_IF_ERROR(WriteAddressBook(database, book));
  return database;
}

// ExportOnce, where memory running out (an allocation refused, or an
// array asked to grow past what the address space holds) ends the run
// with 7 instead of ending the process unannounced. The run's database
// and book are let go of as the failure unwinds, so the earlier book is
// kept and no temporary book stays.
Result<AddressDatabase> ExportOnceWithinMemory(
    const std::function<Result<AddressDatabase>()>& open_database,
    const std::function<Result<AddressBookWriter>()>& create_book) {
  try {
    return ExportOnce(open_database, create_book);
  } catch (const std::bad_alloc&) {
    return MakeError(ErrorNumber::kOutOfMemory);
  } catch (const std::length_error&) {
    return MakeError(ErrorNumber::kOutOfMemory);
  }
}

}  // namespace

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

Result<AddressDatabase> ExportFromOneState(
    const std::function<Result<AddressDatabase>()>& open_database,
    const std::function<Result<AddressBookWriter>()>& create_book,
    const RetryPolicy& policy, int* runs_made) {
  int run = 1;
  while (true) {
    if (runs_made != nullptr) *runs_made = run;
    Result<AddressDatabase> exported =
        ExportOnceWithinMemory(open_database, create_book);
    // The failed run's database and book are gone by now: the next run
    // opens the file afresh, and no temporary book stays.
    if (exported.ok() || !IsChange(exported.error()) || run >= policy.runs)
      return exported;
    ++run;
    const std::chrono::milliseconds pause = policy.PauseBefore(run);
    if (policy.wait)
      policy.wait(pause);
    else
      std::this_thread::sleep_for(pause);
  }
}

std::chrono::milliseconds RetryPolicy::PauseBefore(int run) const {
  std::chrono::milliseconds pause = this->pause;
  for (int i = 2; i < run && pause < longest_pause; ++i) pause *= 2;
  return std::min(pause, std::max(this->pause, longest_pause));
}

}  // namespace kestrova
