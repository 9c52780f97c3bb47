// mdbdump FILE               lists the user tables of a Jet database, one a
//                            line: the local ones, then the linked ones as
//                            NAME TAB KIND TAB SOURCE TAB FOREIGN-NAME, KIND
//                            being access, driver or odbc and SOURCE the
//                            file's path, the driver's or the data
//                            source's name (never a password).
// mdbdump FILE TABLE         prints every row of TABLE (dump_format.h), in
//                            the order the engine scans them.
// mdbdump FILE --sql SELECT  prints the rows of a query as the program reads
//                            them, through the DAO surface: in the query's
//                            order, every field a text or \N.
// --link-map PREFIX=DIR (before FILE, may be repeated) reads the files of
// links whose stored path begins with PREFIX (say Z:\data) in DIR.
// --help (or -h) prints the usage on stdout. A failure prints its error
// number and description on stderr and exits with status 1; wrong
// arguments (an unknown option among them) exit with status 2. Arguments
// are UTF-8 (on Windows they are read from the UTF-16 command line).

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "engine/dao/dao.h"
#include "engine/dao/jet_database.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/link.h"
#include "engine/jet/table.h"
#include "tools/mdbdump/binary_stdout.h"
#include "tools/mdbdump/command_line.h"
#include "tools/mdbdump/dump_format.h"

namespace {

using kestrova::Error;
using kestrova::Status;
using kestrova::dao::Variant;

constexpr char kSqlOption[] = "--sql";
constexpr char kLinkMapOption[] = "--link-map";
constexpr char kUsage[] =
    "usage: mdbdump [--link-map PREFIX=DIR ...] FILE [TABLE | --sql SELECT]\n"
    "  FILE                 lists the user tables: the local ones, then the\n"
    "                       links as NAME TAB access|driver|odbc TAB SOURCE\n"
    "                       TAB FOREIGN-NAME\n"
    "  FILE TABLE           prints every row of TABLE, in scan order\n"
    "  FILE --sql SELECT    prints the rows of a query as the program reads\n"
    "                       them\n"
    "  --link-map PREFIX=DIR  reads the files of links stored under PREFIX\n"
    "                       (say Z:\\data) in DIR; may be repeated\n"
    "  -h, --help           prints this\n"
    "Exit status: 0 done, 1 a failure (its error on stderr), 2 wrong\n"
    "arguments.\n";

void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string KindName(kestrova::jet::LinkKind kind) {
  switch (kind) {
    case kestrova::jet::LinkKind::kAccess:
      return "access";
    case kestrova::jet::LinkKind::kDriver:
      return "driver";
    case kestrova::jet::LinkKind::kOdbc:
      return "odbc";
  }
  return "?";
}

Status ListTables(kestrova::jet::JetFile& file) {
  KESTROVA_ASSIGN_OR_RETURN(std::vector<std::string> names,
                            file.UserTableNames());
  for (const std::string& name : names) Write(name + "\n");
  KESTROVA_ASSIGN_OR_RETURN(std::vector<kestrova::jet::LinkedTable> links,
                            file.LinkedTables());
  for (const kestrova::jet::LinkedTable& link : links) {
    Write(link.name + "\t" + KindName(link.kind) + "\t" + link.source + "\t" +
          link.foreign_name + "\n");
  }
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

Status DumpQuery(const std::string& path, const std::string& sql,
                 const kestrova::jet::OpenOptions& options) {
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<kestrova::jet::JetFile> file,
                            kestrova::jet::JetFile::Open(path, options));
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<kestrova::dao::Database> database,
                            kestrova::dao::JetDatabase::Over(std::move(file)));
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<kestrova::dao::Recordset> rows,
                            database->OpenRecordset(sql));
  const kestrova::dao::Fields fields = rows->Fields();
  std::vector<Variant> values;
  while (!rows->Eof()) {
    values.clear();
    for (int16_t i = 0; i < fields.Count(); ++i) {
      KESTROVA_ASSIGN_OR_RETURN(kestrova::dao::Field field, fields.Item(i));
      KESTROVA_ASSIGN_OR_RETURN(Variant value, field.Value());
      values.push_back(std::move(value));
    }
    Write(kestrova::dump::FormatRow(values));
    KESTROVA_RETURN_IF_ERROR(rows->MoveNext());
  }
  rows->Close();
  return Status::Ok();
}

Status Run(const std::vector<std::string>& args,
           const kestrova::jet::OpenOptions& options) {
  if (args.size() == 3) return DumpQuery(args[0], args[2], options);
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<kestrova::jet::JetFile> file,
                            kestrova::jet::JetFile::Open(args[0], options));
  return args.size() == 1 ? ListTables(*file) : DumpTable(*file, args[1]);
}

bool ArgumentsFit(const std::vector<std::string>& args) {
  if (args.size() == 3) return args[1] == kSqlOption;
  return args.size() == 1 || args.size() == 2;
}

}  // namespace

// Takes the --link-map options off the front of `args`; false for a bad
// one.
bool TakeLinkMaps(std::vector<std::string>* args,
                  kestrova::jet::OpenOptions* options) {
  kestrova::jet::LinkPrefixMap maps;
  while (!args->empty() && (*args)[0] == kLinkMapOption) {
    if (args->size() < 2) return false;
    const std::string& map = (*args)[1];
    const size_t equals = map.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    maps.emplace_back(map.substr(0, equals), map.substr(equals + 1));
    args->erase(args->begin(), args->begin() + 2);
  }
  if (!maps.empty())
    options->link_path = kestrova::jet::MapLinkPrefixes(std::move(maps));
  return true;
}

bool IsOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-';
}

int main(int argc, char** argv) {
  std::vector<std::string> args =
      kestrova::dump::CommandLineArguments(argc, argv);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  kestrova::jet::OpenOptions options;
  const bool maps_ok = TakeLinkMaps(&args, &options);
  // Options come before FILE; what follows it (a table, a query) is taken
  // as it is.
  if (maps_ok && !args.empty() && IsOption(args[0])) {
    std::fprintf(stderr, "mdbdump: unknown option %s\n%s", args[0].c_str(),
                 kUsage);
    return 2;
  }
  if (!maps_ok || !ArgumentsFit(args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  kestrova::dump::SetBinaryStdout();
  const Status status = Run(args, options);
  // A write refused on the way leaves the stream's error flag set, and
  // the buffer may be empty by the end: both are asked.
  const bool flushed = std::fflush(stdout) == 0;
  if (!flushed || std::ferror(stdout)) {
    std::fprintf(stderr, "mdbdump: cannot write the output\n");
    if (!status.ok())
      std::fprintf(stderr, "%s\n", status.error().ToString().c_str());
    return 1;
  }
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.error().ToString().c_str());
    return 1;
  }
  return 0;
}
