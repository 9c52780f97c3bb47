// A writer of small and large Jet databases, for tests and benchmarks.
//
// It writes a fresh file holding the system catalog and the given user
// tables, in the layout Access itself writes (Jet3: 2 KiB pages, text in
// the header's code page; Jet4: 4 KiB pages, UCS-2 text with Unicode
// compression where it fits), so that mdbtools and mdb-reader read it
// as they read a file Access saved. It is no part of the program.

#ifndef KESTROVA_TOOLS_MDBWRITE_MDB_WRITER_H_
#define KESTROVA_TOOLS_MDBWRITE_MDB_WRITER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"

namespace kestrova::fixture {

enum class Format { kJet3, kJet4 };

enum class Kind { kText, kMemo, kLong, kDateTime };

// How Jet4 text and memo values are stored. kAccess is what Access does
// with Unicode compression on: a value whose characters all fit in one
// byte is stored compressed, any other as UCS-2. kMixed also compresses
// values that mix one-byte and two-byte characters, switching between the
// two forms inside the value (readers must accept it; Access seldom
// writes it). kNone leaves the column uncompressed. Jet3 ignores it.
enum class Compression { kAccess, kMixed, kNone };

struct ColumnModel {
  std::string name;  // UTF-8
  Kind kind = Kind::kText;
  // For kText, 1..255: characters in Jet4; in Jet3, bytes in the code
  // page (a Shift_JIS double-byte character takes two), as Access 97
  // counts a field size.
  int text_length = 255;
  Compression compression = Compression::kAccess;
};

// One cell: Null (monostate), text/memo (UTF-8 string), long (int32_t),
// date/time (double: days since 1899-12-30, Jet's form).
using Cell = std::variant<std::monostate, std::string, int32_t, double>;
using Row = std::vector<Cell>;

struct TableModel {
  std::string name;  // UTF-8
  std::vector<ColumnModel> columns;
  // Either the rows themselves ...
  std::vector<Row> rows;
  // ... or, for large tables, a count and a generator called once per row
  // in order (used when row_count > 0).
  int64_t row_count = 0;
  std::function<Row(int64_t index)> row_at;
  // Rows (by index) left as a file that has been edited holds them. A
  // deleted row is written in its place and its slot flagged deleted, its
  // bytes left there as Access leaves them; readers skip it, and the
  // table's row count leaves it out. An overflow row's slot holds only a
  // pointer to the row (followed by stale bytes, as when a row grows and
  // moves), and the row itself is stored on another data page of the
  // table (one kept for moved rows, allocated after the first pointer's
  // page), flagged so that it is reached only through the pointer. A row
  // may not be both.
  std::set<int64_t> deleted_rows;
  std::set<int64_t> overflow_rows;
};

// A table that lives elsewhere: a catalog row and nothing more, as Access
// writes it when a table is linked. kAccess (catalog type 6) names another
// database file in `database` (or, with a driver named at the start of
// `connect`, a file of another kind); kOdbc (type 4) names an ODBC source
// in `connect`. `foreign_name` is the table's name there. Absent columns
// are Null.
struct LinkModel {
  enum class Kind { kAccess, kOdbc };
  std::string name;  // UTF-8, the name in this file
  Kind kind = Kind::kAccess;
  std::optional<std::string> database;
  std::optional<std::string> connect;
  std::optional<std::string> foreign_name;
};

struct DatabaseModel {
  Format format = Format::kJet4;
  int code_page = 1252;   // Jet3 text code page (932 or 1252)
  int sort_order = 1033;  // locale id: 1033 General, 1041 Japanese
  std::optional<std::string> password;  // a database password, if any
  std::vector<TableModel> tables;
  std::vector<LinkModel> links;  // after the tables, in catalog order
  // The largest file to write, in bytes: the format's own limit (1 GiB
  // for Jet3, 2 GiB for Jet4) unless a smaller one is given. A model
  // whose file would be larger fails as soon as the writer gets there.
  std::optional<int64_t> max_file_size;
};

// Writes `model` to `path`, replacing any file there.
Status WriteDatabase(const DatabaseModel& model, const std::string& path);

}  // namespace kestrova::fixture

#endif  // KESTROVA_TOOLS_MDBWRITE_MDB_WRITER_H_
