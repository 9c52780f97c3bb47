// A table definition (TDEF): the columns of a table and where its rows
// are. It starts on the page that the catalog names and may continue over
// further pages; the definition is the first page followed by each later
// page without its 8-byte page header.
//
// Page header of every definition page:
//
//   OFFSET  SIZE  FIELD
//   0       1     page type 0x02
//   1       1     0x01
//   2       2     Jet3 "VC"; Jet4 free space
//   4       4     next definition page, 0 for none
//
// Definition block (offsets from the start of the definition):
//
//   OFFSET (Jet3 / Jet4)  SIZE  FIELD
//   8 / 8                 4     length of the definition
//   12 / 16               4     row count (kept loosely)
//   21 / 41               2     most columns a row holds (with deleted ones)
//   23 / 43               2     variable column slots (with deleted ones)
//   25 / 45               2     column count
//   27 / 47               4     logical index count
//   31 / 51               4     physical index count (n)
//   35 / 55               4     row pointer to the usage map of owned pages
//   43 / 63               8n / 12n  physical index statistics
//   then                  18 / 25 per column: column entries
//   then                  per column: name length (1 / 2 bytes), name
//                         (Jet3: code page text; Jet4: UCS-2)
//   then                  index definitions (not read)
//
// Column entry (offsets from the start of the entry):
//
//   OFFSET (Jet3 / Jet4)  SIZE  FIELD
//   0 / 0                 1     column type (value.h)
//   1 / 5                 2     column number: its bit in the null mask, and
//                               its order in the table; a deleted column
//                               leaves a gap
//   3 / 7                 2     place in the row's variable offset table
//   11 / 11               1     numeric precision
//   12 / 12               1     numeric scale
//   13 / 15               1     flags: kFixedColumn ...
//   14 / 21               2     offset of its data among the fixed columns
//   16 / 23               2     length in bytes (0 for memo and OLE)

#ifndef KESTROVA_ENGINE_JET_TABLE_DEF_H_
#define KESTROVA_ENGINE_JET_TABLE_DEF_H_

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "engine/jet/data_page.h"
#include "engine/jet/format.h"
#include "engine/jet/page_file.h"
#include "engine/jet/table.h"

namespace kestrova::jet {

inline constexpr uint8_t kFixedColumn = 0x01;

struct ColumnDef {
  Column column;
  uint16_t number = 0;        // bit in the null mask
  uint16_t var_index = 0;     // entry in the variable offset table
  uint16_t fixed_offset = 0;  // data offset among the fixed columns
  bool fixed = false;
};

struct TableDef {
  uint32_t page = 0;               // first definition page
  uint16_t var_column_slots = 0;   // 0: rows carry no variable offset table
  std::vector<ColumnDef> columns;  // by column number
  RowPointer usage_map;
};

// Reads the definition that starts at `page`. A page that is not a table
// definition, a continuation chain that loops or leaves the file, and
// entries that do not fit in the definition are 3049.
Result<TableDef> ReadTableDef(PageFile& pages, const Format& format,
                              int code_page, uint32_t page);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_TABLE_DEF_H_
