// The export itself, once the database is open and the book created: the
// group pass, the member pass and the closing of the book. The program's
// run and the export command share it, and the run of it again from a
// fresh open when another program changed the table meanwhile.

#ifndef KESTROVA_RUN_WRITE_ADDRESS_BOOK_H_
#define KESTROVA_RUN_WRITE_ADDRESS_BOOK_H_

#include <chrono>
#include <functional>

#include "addressbook/address_book_writer.h"
#include "addressdb/address_database.h"
#include "base/error.h"

namespace kestrova {

// One group record per row of the group pass, then one member record per
// row of the member pass, then the book is put in place. The first failure
// ends it; the book is then not put in place.
Status WriteAddressBook(AddressDatabase& database, AddressBookWriter& book);

// How often an export that found the table changed is made again, and
// after what pauses. The pauses double from `pause` up to
// `longest_pause`, so that the runs are spread over the time a save on a
// slow share takes (the default: 7 pauses, 7.1 seconds in all, before the
// eighth and last run) while a short save costs a short wait.
struct RetryPolicy {
  RetryPolicy() = default;
  // `runs` in all, the first pause `pause` (tests: none).
  RetryPolicy(int runs, std::chrono::milliseconds pause)
      : runs(runs), pause(pause) {}

  int runs = 8;                          // in all
  std::chrono::milliseconds pause{100};  // before the second run
  std::chrono::milliseconds longest_pause{2000};
  // How a pause is waited; empty: the thread sleeps. Tests pass their own.
  std::function<void(std::chrono::milliseconds)> wait;

  // The pause before run `run` (from 2).
  std::chrono::milliseconds PauseBefore(int run) const;
};

// The export from one state of the table: opens the database, creates the
// book, and writes it (WriteAddressBook). Both queries of a run read one
// open file, which checks that they see the same rows; a run that finds
// the table changed by another program (3197) puts no book in place and
// lets go of the database, and after a pause the export is made again
// from a fresh open, `policy.runs` runs in all. A file that seemed damaged
// has been looked at again by then (the engine's second look): what stays
// 3049 is damage, which no later run would mend. The result is the database
// of the run that wrote the book (held until the caller is done), or the
// first failure that is not a change (7 when memory ran out), or the last
// run's 3197 when every run found one. `runs_made`, when given, is set to the
// runs made.
Result<AddressDatabase> ExportFromOneState(
    const std::function<Result<AddressDatabase>()>& open_database,
    const std::function<Result<AddressBookWriter>()>& create_book,
    const RetryPolicy& policy = {}, int* runs_made = nullptr);

}  // namespace kestrova

#endif  // KESTROVA_RUN_WRITE_ADDRESS_BOOK_H_
