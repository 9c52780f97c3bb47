/*
 * Turns a column list into a row layout, taken either from a caller's table model or from the
 * built-in catalog columns. Both paths create columns with MakeColumn, which decides whether a
 * column is fixed or variable, and call PlaceColumns once the list is complete, since each place
 * depends on the columns before it. The model path checks names, counts and text lengths as it
 * goes and returns an error at the first violation.
 */
#include "tools/mdbwrite/table_layout.h"

#include <set>

#include "text/utf8.h"

namespace kestrova::fixture {
namespace {

constexpr int kMaxColumns = 255;
constexpr int kMaxNameChars = 64;
constexpr int kMaxTextLength = 255;

// A result of 0 marks a variable-length type. MakeColumn derives kColumnFixed from it, so a new
// fixed-width type needs its size here.
int FixedSize(uint8_t type) {
  switch (type) {
    case kTypeInteger:
      return 2;
    case kTypeLong:
      return 4;
    case kTypeDateTime:
      return 8;
    default:
      return 0;
  }
}

ColumnLayout MakeColumn(std::string name, uint8_t type, int length,
                        uint8_t extra_flags) {
  ColumnLayout column;
  column.name = std::move(name);
  column.type = type;
  column.fixed_size = FixedSize(type);
  column.flags =
      static_cast<uint8_t>(kColumnUpdatable | extra_flags |
                           (column.fixed_size > 0 ? kColumnFixed : 0));
  // The length argument is ignored for fixed types, so callers pass 0: a kTypeLong column ends up
  // with length 4.
  column.length = column.fixed_size > 0 ? column.fixed_size : length;
  return column;
}

}  // namespace

// Both totals restart at 0, so a repeated call gives the same result. Long, text, date and memo
// columns in that order get offset 0, slot 0, offset 4 and slot 1, with fixed_size 12.
void PlaceColumns(TableLayout& table) {
  table.fixed_size = 0;
  table.var_count = 0;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    ColumnLayout& column = table.columns[i];
    column.number = static_cast<int>(i);
    if (column.fixed()) {
      column.fixed_offset = table.fixed_size;
      table.fixed_size += column.fixed_size;
    } else {
      column.var_index = table.var_count++;
    }
  }
}

Result<TableLayout> LayOutUserTable(const FormatLayout& layout,
                                    const TableModel& model) {
  auto fail = [&](const std::string& what) {
    return MakeError(ErrorNumber::kInternalFault,
                     "table " + model.name + ": " + what);
  };
  // The limit counts UTF-16 units, so a character stored as a surrogate pair uses two of the 64.
  if (model.name.empty() || Utf8ToUtf16(model.name).size() > kMaxNameChars) {
    return fail("a table name has 1 to 64 characters");
  }
  if (model.columns.empty() || model.columns.size() > kMaxColumns) {
    return fail("a table has 1 to 255 columns");
  }
  TableLayout table;
  table.name = model.name;
  std::set<std::u16string> seen;
  for (const ColumnModel& c : model.columns) {
    const std::u16string name16 = Utf8ToUtf16(c.name);
    if (name16.empty() || name16.size() > kMaxNameChars) {
      return fail("a column name has 1 to 64 characters: '" + c.name + "'");
    }
    // Only ASCII letters are folded: "Id" and "ID" collide, but names differing in the case of an
    // accented letter do not. The column keeps its original spelling.
    std::u16string folded = name16;
    for (char16_t& ch : folded) {
      if (ch >= u'a' && ch <= u'z')
        ch = static_cast<char16_t>(ch - u'a' + u'A');
    }
    if (!seen.insert(folded).second) return fail("duplicate column " + c.name);
    ColumnLayout column;
    switch (c.kind) {
      case Kind::kText:
        if (c.text_length < 1 || c.text_length > kMaxTextLength) {
          return fail("column " + c.name + ": text length must be 1..255");
        }
        // The model counts characters and the layout counts bytes: 50 characters at two bytes each
        // give length 100.
        column = MakeColumn(c.name, kTypeText,
                            c.text_length * layout.text_bytes_per_char, 0);
        break;
      case Kind::kMemo:
        column = MakeColumn(c.name, kTypeMemo, 0, 0);
        break;
      case Kind::kLong:
        column = MakeColumn(c.name, kTypeLong, 0, 0);
        break;
      case Kind::kDateTime:
        column = MakeColumn(c.name, kTypeDateTime, 0, 0);
        break;
    }
    // In other formats, and for columns that are not textual, a requested compression is dropped
    // and kNone stays.
    if (layout.format == Format::kJet4 && column.textual()) {
      column.compression = c.compression;
    }
    table.columns.push_back(std::move(column));
  }
  PlaceColumns(table);
  return table;
}

TableLayout CatalogLayout(const FormatLayout& layout) {
  const int text = 255 * layout.text_bytes_per_char;
  const int binary = layout.format == Format::kJet3 ? 255 : 510;
  TableLayout table;
  table.name = "MSysObjects";
  table.system = true;
  table.definition_page = 2;
  // The order must match CatalogColumn, whose values index this list, and it also sets the
  // offsets: Id 0, ParentId 4, Type 8, DateCreate 10, DateUpdate 18, Flags 26.
  table.columns = {
      MakeColumn("Id", kTypeLong, 0, kColumnHidden),
      MakeColumn("ParentId", kTypeLong, 0, kColumnHidden),
      MakeColumn("Name", kTypeText, text, kColumnHidden),
      MakeColumn("Type", kTypeInteger, 0, kColumnHidden),
      MakeColumn("DateCreate", kTypeDateTime, 0, kColumnHidden),
      MakeColumn("DateUpdate", kTypeDateTime, 0, kColumnHidden),
      MakeColumn("Owner", kTypeBinary, binary, kColumnHidden | kColumnSid),
      MakeColumn("Flags", kTypeLong, 0, kColumnHidden),
      MakeColumn("Database", kTypeMemo, 0, kColumnHidden),
      MakeColumn("Connect", kTypeMemo, 0, kColumnHidden),
      MakeColumn("ForeignName", kTypeText, text, kColumnHidden),
      MakeColumn("RmtInfoShort", kTypeBinary, binary, kColumnHidden),
      MakeColumn("RmtInfoLong", kTypeOle, 0, kColumnHidden),
      MakeColumn("Lv", kTypeOle, 0, kColumnHidden),
      MakeColumn("LvProp", kTypeOle, 0, kColumnHidden),
      MakeColumn("LvModule", kTypeOle, 0, kColumnHidden),
      MakeColumn("LvExtra", kTypeOle, 0, kColumnHidden),
  };
  PlaceColumns(table);
  return table;
}

}  // namespace kestrova::fixture
