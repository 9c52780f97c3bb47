// mdbdump FILE         lists the user tables of a Jet database, one a line.
// mdbdump FILE TABLE   prints every row of TABLE (dump_format.h), in the
//                      order the engine scans them.
// A failure prints its error number and description on stderr and exits
// with status 1; wrong arguments exit with status 2.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/jet/jet_file.h"
#include "tools/mdbdump/binary_stdout.h"
#include "tools/mdbdump/dump_format.h"

namespace {

using kestrova::Error;
using kestrova::Status;

void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

Status ListTables(kestrova::jet::JetFile& file) {
  KESTROVA_ASSIGN_OR_RETURN(std::vector<std::string> names,
                            file.UserTableNames());
  for (const std::string& name : names) Write(name + "\n");
  return Status::Ok();
}

Status DumpTable(kestrova::jet::JetFile& file, const std::string& name) {
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<kestrova::jet::Table> table,
                            file.OpenTable(name));
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<kestrova::jet::RowCursor> cursor,
                            table->Scan());
  while (true) {
    KESTROVA_ASSIGN_OR_RETURN(bool more, cursor->Next());
    if (!more) break;
    Write(kestrova::dump::FormatRow(cursor->values()));
  }
  return Status::Ok();
}

Status Run(const std::vector<std::string>& args) {
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<kestrova::jet::JetFile> file,
                            kestrova::jet::JetFile::Open(args[0]));
  return args.size() == 1 ? ListTables(*file) : DumpTable(*file, args[1]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: mdbdump FILE [TABLE]\n");
    return 2;
  }
  kestrova::dump::SetBinaryStdout();
  const Status status = Run(std::vector<std::string>(argv + 1, argv + argc));
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "mdbdump: cannot write the output\n");
    return 1;
  }
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.error().ToString().c_str());
    return 1;
  }
  return 0;
}
