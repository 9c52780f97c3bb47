// A table as it is laid out on disk: each column's type code, flags, and
// place in a row (fixed columns at a byte offset after the column count,
// variable ones by their index in the row's offset table).

#ifndef KESTROVA_TOOLS_MDBWRITE_TABLE_LAYOUT_H_
#define KESTROVA_TOOLS_MDBWRITE_TABLE_LAYOUT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "tools/mdbwrite/format.h"
#include "tools/mdbwrite/mdb_writer.h"

namespace kestrova::fixture {

struct ColumnLayout {
  std::string name;  // UTF-8
  uint8_t type = kTypeText;
  uint8_t flags = kColumnUpdatable;
  Compression compression = Compression::kNone;  // Jet4 text and memo
  int number = 0;        // position in the table, from 0
  int var_index = 0;     // variable columns: slot in the offset table
  int fixed_offset = 0;  // fixed columns: bytes after the column count
  int fixed_size = 0;    // fixed columns: bytes of the value (else 0)
  int length = 0;        // declared length in bytes (0 for memo / OLE)

  bool fixed() const { return (flags & kColumnFixed) != 0; }
  bool long_value() const { return type == kTypeMemo || type == kTypeOle; }
  bool textual() const { return type == kTypeText || type == kTypeMemo; }
};

struct TableLayout {
  std::string name;  // UTF-8
  bool system = false;
  uint32_t definition_page = 0;  // first TDEF page
  std::vector<ColumnLayout> columns;
  int fixed_size = 0;  // bytes of all fixed columns
  int var_count = 0;   // variable columns
};

// Assigns places to `columns` (their type, flags, lengths and names set),
// in order: fixed columns get consecutive offsets, variable columns
// consecutive slots.
void PlaceColumns(TableLayout& table);

// The layout of a user table. Fails (3000) for an empty or duplicate
// column name, a name over 64 characters, no columns or over 255, or a
// text length outside 1..255.
Result<TableLayout> LayOutUserTable(const FormatLayout& layout,
                                    const TableModel& model);

// The layout of the catalog MSysObjects, with its columns in Access's
// order.
TableLayout CatalogLayout(const FormatLayout& layout);

// Indices of the catalog columns in CatalogLayout().columns.
enum CatalogColumn {
  kCatalogId = 0,
  kCatalogParentId,
  kCatalogName,
  kCatalogType,
  kCatalogDateCreate,
  kCatalogDateUpdate,
  kCatalogOwner,
  kCatalogFlags,
  kCatalogDatabase,
  kCatalogConnect,
  kCatalogForeignName,
  kCatalogRmtInfoShort,
  kCatalogRmtInfoLong,
  kCatalogLv,
  kCatalogLvProp,
  kCatalogLvModule,
  kCatalogLvExtra,
  kCatalogColumnCount
};

}  // namespace kestrova::fixture

#endif  // KESTROVA_TOOLS_MDBWRITE_TABLE_LAYOUT_H_
