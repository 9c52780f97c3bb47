// kestrova-read-count DATABASE OUTPUT: the export of kestrova-export (the
// same run, retries and all), with every read of the database counted
// where it meets the system: the ReadAt calls of its FileSource and the
// bytes they asked for. Prints one line to standard output:
//   calls N bytes B opens K runs R
// (K files opened, R runs made). Exit status as kestrova-export's: 0
// written, 1 a failure (NUMBER: description on standard error), 2 a bad
// command line. run_bench.py runs it once per table, untimed.

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "addressbook/address_book_writer.h"
#include "addressdb/address_database.h"
#include "engine/dao/dao.h"
#include "engine/jet/testing/counting_file_source.h"
#include "platform/system.h"
#include "run/write_address_book.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: kestrova-read-count DATABASE OUTPUT\n", stderr);
    return 2;
  }
  const std::string database = argv[1];
  const std::string output = argv[2];
  kestrova::jet::test::ReadCounts counts;
  kestrova::jet::OpenOptions options;
  options.open_file = kestrova::jet::test::CountingOpener(counts);
  kestrova::dao::DBEngine engine(std::move(options));
  std::unique_ptr<kestrova::System> system =
      kestrova::NewPlatformSystem("kestrova-read-count");
  int runs = 0;
  const kestrova::Status status =
      kestrova::ExportFromOneState(
          [&] { return kestrova::AddressDatabase::Open(engine, database); },
          [&] { return kestrova::AddressBookWriter::Create(*system, output); },
          {}, &runs)
          .status();
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.error().ToString().c_str());
    return 1;
  }
  std::printf("calls %" PRIu64 " bytes %" PRIu64 " opens %" PRIu64 " runs %d\n",
              counts.calls, counts.bytes, counts.opens, runs);
  return 0;
}
