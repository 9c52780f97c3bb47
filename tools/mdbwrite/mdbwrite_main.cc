// mdbwrite: writes a Jet database (.mdb) from tab-separated text, for
// tests, demos and benchmarks.
//
//   mdbwrite [--jet3|--jet4] [--code-page N] [--sort-order N]
//            [--password P] [--compression access|mixed|none]
//            [--link NAME DATABASE FOREIGN [--connect TEXT]]
//            [--odbc-link NAME CONNECT FOREIGN]
//            OUT.mdb [TABLE[=ROWS.tsv] ...]
//
// Each TABLE argument adds one user table; its rows come from ROWS.tsv, or
// from standard input when no file is given (at most one table may read
// standard input). Defaults: --jet4, code page 1252, sort order 1033 (1041
// is Japanese), no password, Access's Unicode compression.
//
// --link adds a table linked to the table FOREIGN of the database file
// DATABASE (a catalog row of type 6, stored as given); --connect gives the
// previous link's Connect text (";PWD=..." or a driver such as
// "Excel 8.0;"). --odbc-link adds an ODBC link (type 4). A file with
// links needs no table of its own.
//
// Input (UTF-8): the first line names the columns, separated by TAB, each
// as name:type[:length] with type text (length 1..255, default 255),
// memo, long or datetime. Every further line is one row, its fields
// separated by TAB: \N alone is Null; in text \\ \t \r \n stand for a
// backslash, TAB, CR and LF (an empty field is an empty string, not Null);
// long is a decimal 32-bit integer; datetime is YYYY-MM-DD HH:MM:SS or
// YYYY-MM-DD. A CR before the LF that ends a line is dropped.
//
// -h or --help prints the usage on stdout. Exit status: 0 written; 1 bad
// input or a write failure (the file is then removed); 2 bad command line
// (an unknown option among them, named on stderr).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/jet/date_time.h"
#include "fixture/mdb_writer.h"
#include "tools/mdbdump/command_line.h"

namespace kestrova::fixture {
namespace {

constexpr char kUsage[] =
    "usage: mdbwrite [--jet3|--jet4] [--code-page N] [--sort-order N]\n"
    "                [--password P] [--compression access|mixed|none]\n"
    "                [--link NAME DATABASE FOREIGN [--connect TEXT]]\n"
    "                [--odbc-link NAME CONNECT FOREIGN]\n"
    "                OUT.mdb [TABLE[=ROWS.tsv] ...]\n"
    "       mdbwrite -h | --help\n"
    "Writes OUT.mdb with a table for each TABLE=ROWS.tsv (a TABLE without\n"
    "a file reads standard input); see tools/mdbwrite/README.md for the\n"
    "form of ROWS.tsv. Exit status: 0 written, 1 a failure, 2 wrong\n"
    "arguments.\n";

// The options that take values, for telling a missing or bad value from
// an unknown option.
bool IsKnownOption(const std::string& arg) {
  for (const char* known :
       {"--code-page", "--sort-order", "--password", "--link", "--connect",
        "--odbc-link", "--compression"}) {
    if (arg == known) return true;
  }
  return false;
}

struct InputError {
  std::string message;
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

bool Unescape(const std::string& field, std::string* out) {
  out->clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out->push_back(field[i]);
      continue;
    }
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\':
        out->push_back('\\');
        break;
      case 't':
        out->push_back('\t');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case 'n':
        out->push_back('\n');
        break;
      default:
        return false;
    }
  }
  return true;
}

bool ParseInt(const std::string& text, long long low, long long high,
              long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

bool ParseDateTime(const std::string& text, double* out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char rest = 0;
  int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d,
                      &h, &mi, &s, &rest);
  if (!(n == 6 && text.size() == 19) && !(n == 3 && text.size() == 10))
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 ||
      h < 0 || mi < 0 || s < 0) {
    return false;
  }
  const int64_t days = jet::DaysFromCivil(y, mo, d);
  *out = jet::JoinDateTime(days + jet::kDay0To1970, h * 3600 + mi * 60 + s);
  // Reject dates such as 2001-02-30 by checking the day exists.
  const int64_t next_month = mo == 12 ? jet::DaysFromCivil(y + 1, 1, 1)
                                      : jet::DaysFromCivil(y, mo + 1, 1);
  return days < next_month;
}

// A column from its header field; nullopt if the field is malformed.
std::optional<ColumnModel> ParseColumn(const std::string& text,
                                       Compression compression) {
  const std::vector<std::string> parts = [&] {
    std::vector<std::string> p;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ':')) p.push_back(part);
    return p;
  }();
  auto fail = [] { return std::optional<ColumnModel>(); };
  if (parts.size() < 2 || parts.size() > 3 || parts[0].empty()) return fail();
  ColumnModel column;
  column.name = parts[0];
  column.compression = compression;
  const std::string& type = parts[1];
  if (type == "text") {
    column.kind = Kind::kText;
    if (parts.size() == 3) {
      long long length = 0;
      if (!ParseInt(parts[2], 1, 255, &length)) return fail();
      column.text_length = static_cast<int>(length);
    }
    return column;
  }
  if (parts.size() == 3) return fail();
  if (type == "memo") {
    column.kind = Kind::kMemo;
  } else if (type == "long") {
    column.kind = Kind::kLong;
  } else if (type == "datetime") {
    column.kind = Kind::kDateTime;
  } else {
    return fail();
  }
  return column;
}

// Reads one table's input; on failure sets `error` to "source:line: what".
std::optional<TableModel> ReadTable(const std::string& name, std::istream& in,
                                    const std::string& source,
                                    Compression compression,
                                    std::string* error) {
  TableModel table;
  table.name = name;
  std::string line;
  int64_t line_number = 0;
  auto fail = [&](const std::string& what) {
    *error = source + ":" + std::to_string(line_number) + ": " + what;
    return std::optional<TableModel>();
  };
  auto next_line = [&] {
    if (!std::getline(in, line)) return false;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  if (!next_line()) return fail("no header line");
  for (const std::string& field : SplitTabs(line)) {
    auto column = ParseColumn(field, compression);
    if (!column) {
      return fail(
          "bad column '" + field +
          "' (want name:text[:length], name:memo, name:long or name:datetime)");
    }
    table.columns.push_back(std::move(*column));
  }
  while (next_line()) {
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() != table.columns.size()) {
      return fail(std::to_string(fields.size()) + " fields for " +
                  std::to_string(table.columns.size()) + " columns");
    }
    Row row(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      const ColumnModel& column = table.columns[i];
      if (fields[i] == "\\N") continue;  // Null
      switch (column.kind) {
        case Kind::kText:
        case Kind::kMemo: {
          std::string text;
          if (!Unescape(fields[i], &text)) {
            return fail("bad escape in column " + column.name);
          }
          row[i] = std::move(text);
          break;
        }
        case Kind::kLong: {
          long long v = 0;
          if (!ParseInt(fields[i], INT32_MIN, INT32_MAX, &v)) {
            return fail("bad long in column " + column.name + ": " + fields[i]);
          }
          row[i] = static_cast<int32_t>(v);
          break;
        }
        case Kind::kDateTime: {
          double v = 0;
          if (!ParseDateTime(fields[i], &v)) {
            return fail("bad date/time in column " + column.name + ": " +
                        fields[i]);
          }
          row[i] = v;
          break;
        }
      }
    }
    table.rows.push_back(std::move(row));
  }
  if (in.bad()) return fail("read error");
  return table;
}

int Run(int argc, char** argv) {
  DatabaseModel model;
  Compression compression = Compression::kAccess;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](long long low, long long high, long long* out) {
      return i + 1 < argc && ParseInt(argv[++i], low, high, out);
    };
    long long n = 0;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--jet3") {
      model.format = Format::kJet3;
    } else if (arg == "--jet4") {
      model.format = Format::kJet4;
    } else if (arg == "--code-page" && value(1, 65535, &n)) {
      model.code_page = static_cast<int>(n);
    } else if (arg == "--sort-order" && value(1, 65535, &n)) {
      model.sort_order = static_cast<int>(n);
    } else if (arg == "--password" && i + 1 < argc) {
      model.password = argv[++i];
    } else if (arg == "--link" && i + 3 < argc) {
      LinkModel link;
      link.name = argv[++i];
      link.database = argv[++i];
      link.foreign_name = argv[++i];
      model.links.push_back(std::move(link));
    } else if (arg == "--connect" && i + 1 < argc && !model.links.empty() &&
               model.links.back().kind == LinkModel::Kind::kAccess) {
      model.links.back().connect = argv[++i];
    } else if (arg == "--odbc-link" && i + 3 < argc) {
      LinkModel link;
      link.kind = LinkModel::Kind::kOdbc;
      link.name = argv[++i];
      link.connect = argv[++i];
      link.foreign_name = argv[++i];
      model.links.push_back(std::move(link));
    } else if (arg == "--compression" && i + 1 < argc) {
      const std::string c = argv[++i];
      if (c == "access") {
        compression = Compression::kAccess;
      } else if (c == "mixed") {
        compression = Compression::kMixed;
      } else if (c == "none") {
        compression = Compression::kNone;
      } else {
        std::cerr << kUsage;
        return 2;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      if (IsKnownOption(arg)) {
        std::cerr << "mdbwrite: " << arg << ": a value is missing or wrong\n";
      } else {
        std::cerr << "mdbwrite: unknown option " << arg << "\n";
      }
      std::cerr << kUsage;
      return 2;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty() || (positional.size() < 2 && model.links.empty())) {
    std::cerr << kUsage;
    return 2;
  }
  bool used_stdin = false;
  for (size_t i = 1; i < positional.size(); ++i) {
    const std::string& arg = positional[i];
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    std::optional<TableModel> table;
    std::string error;
    if (eq == std::string::npos) {
      if (used_stdin) {
        std::cerr << "mdbwrite: only one table can read standard input\n";
        return 2;
      }
      used_stdin = true;
      table = ReadTable(name, std::cin, "<stdin>", compression, &error);
    } else {
      const std::string path = arg.substr(eq + 1);
      std::ifstream in(
          std::filesystem::path(std::u8string(path.begin(), path.end())),
          std::ios::binary);
      if (!in) {
        std::cerr << "mdbwrite: cannot read " << path << "\n";
        return 1;
      }
      table = ReadTable(name, in, path, compression, &error);
    }
    if (!table) {
      std::cerr << "mdbwrite: " << error << "\n";
      return 1;
    }
    model.tables.push_back(std::move(*table));
  }
  const Status status = WriteDatabase(model, positional[0]);
  if (!status.ok()) {
    std::cerr << "mdbwrite: " << status.error().ToString() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace kestrova::fixture

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // On Windows the arguments are taken as UTF-16 and made UTF-8, as every
  // text of the writer is (argv holds them in the ANSI code page).
  std::vector<std::string> arguments =
      kestrova::dump::CommandLineArguments(argc, argv);
  std::vector<char*> utf8_argv = {argv[0]};
  for (std::string& argument : arguments) utf8_argv.push_back(argument.data());
  utf8_argv.push_back(nullptr);
  return kestrova::fixture::Run(static_cast<int>(utf8_argv.size() - 1),
                                utf8_argv.data());
}
