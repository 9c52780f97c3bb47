/*
 * Lays out a table's definition as one growing byte stream, then cuts it into linked pages.
 * EncodeTableDefinition fills a zeroed fixed block and appends column blocks, names and usage map
 * pointers. DefinitionPageCount turns the stream's size into a page count, and
 * SplitTableDefinition needs that many page numbers to place the whole stream.
 */
#include "tools/mdbwrite/table_definition.h"

#include "text/utf8.h"
#include "tools/mdbwrite/text_encoding.h"

namespace kestrova::fixture {
namespace {

constexpr size_t kPageHeaderSize = 8;
constexpr size_t kNextPageOffset = 4;
constexpr size_t kLengthOffset = 8;
constexpr size_t kJet4TagOffset = 12;
constexpr size_t kJet4AutonumberFlagOffset = 24;
constexpr uint32_t kStructureTag = 1625;
constexpr size_t kJet4ColumnTagOffset = 1;
constexpr size_t kJet3ColumnConstantOffset = 7;
constexpr uint16_t kEndOfList = 0xFFFF;

}  // namespace

// Row count and page pointers have fixed widths, so their values don't change the stream's size;
// the columns, the format, the code page and the number of long_value_maps entries do.
Result<std::string> EncodeTableDefinition(const FormatLayout& layout,
                                          const TableLayout& table,
                                          const DefinitionFacts& facts) {
  const bool jet4 = layout.format == Format::kJet4;
  const uint16_t columns = static_cast<uint16_t>(table.columns.size());
  std::string def(layout.tdef_block_size, '\0');
  Put8(def, 0, kPageTableDefinition);
  Put8(def, 1, 0x01);
  if (jet4) {
    Put32(def, kJet4TagOffset, kStructureTag);
    Put8(def, kJet4AutonumberFlagOffset, 0x01);
  } else {
    // In Jet4 these two bytes hold the page's free space, which SplitTableDefinition fills in.
    def[2] = 'V';
    def[3] = 'C';
  }
  Put32(def, layout.tdef_row_count, facts.row_count);
  Put8(def, layout.tdef_table_type, table.system ? kTableSystem : kTableUser);
  Put16(def, layout.tdef_max_columns, columns);
  Put16(def, layout.tdef_var_columns, static_cast<uint16_t>(table.var_count));
  Put16(def, layout.tdef_columns, columns);
  Put32(def, layout.tdef_used_pages, facts.used_pages);
  Put32(def, layout.tdef_free_pages, facts.free_pages);

  for (const ColumnLayout& column : table.columns) {
    std::string block(layout.tdef_column_size, '\0');
    Put8(block, layout.col_type, column.type);
    if (jet4) {
      Put32(block, kJet4ColumnTagOffset, kStructureTag);
    } else {
      Put16(block, kJet3ColumnConstantOffset, 0x0001);
      Put16(block, layout.col_code_page,
            static_cast<uint16_t>(facts.code_page));
    }
    Put16(block, layout.col_number, static_cast<uint16_t>(column.number));
    // A column has either a variable slot or a fixed offset; the one that doesn't apply is stored
    // as 0.
    Put16(block, layout.col_var_offset,
          static_cast<uint16_t>(column.fixed() ? 0 : column.var_index));
    Put16(block, layout.col_id, static_cast<uint16_t>(column.number));
    Put16(block, layout.col_sort_order,
          static_cast<uint16_t>(facts.sort_order));
    Put8(block, layout.col_flags, column.flags);
    if (jet4 && column.compression != Compression::kNone) {
      Put8(block, layout.col_extra_flags, kColumnCompressed);
    }
    Put16(block, layout.col_fixed_offset,
          static_cast<uint16_t>(column.fixed() ? column.fixed_offset : 0));
    Put16(block, layout.col_length, static_cast<uint16_t>(column.length));
    def += block;
  }
  for (const ColumnLayout& column : table.columns) {
    std::string name;
    if (jet4) {
      name = EncodeJet4Text(Utf8ToUtf16(column.name), Compression::kNone);
      // The length counts bytes, not characters: a two-letter name records 4.
      Append16(def, static_cast<uint16_t>(name.size()));
    } else {
      KESTROVA_ASSIGN_OR_RETURN(name,
                                EncodeJet3Text(facts.code_page, column.name));
      // The one-byte length counts code page bytes, so a name in a double-byte code page can reach
      // the limit with fewer characters.
      if (name.size() > 255) {
        return MakeError(ErrorNumber::kInternalFault,
                         "column name too long: " + column.name);
      }
      Append8(def, static_cast<uint8_t>(name.size()));
    }
    def += name;
  }
  for (const DefinitionFacts::LongValueMaps& maps : facts.long_value_maps) {
    Append16(def, static_cast<uint16_t>(maps.column));
    Append32(def, maps.used_pages);
    Append32(def, maps.free_pages);
  }
  // Written even when there are no long value maps; it then follows the names directly.
  Append16(def, kEndOfList);
  // Comes last because only now is the size final; a 5000-byte stream records 4992.
  Put32(def, kLengthOffset,
        static_cast<uint32_t>(def.size() - kPageHeaderSize));
  return def;
}

int DefinitionPageCount(const FormatLayout& layout, size_t size) {
  const size_t per_page = layout.page_size - kPageHeaderSize;
  // Rounds up, leaving out the first header: with 4096-byte pages, which carry 4088 bytes each, a
  // 5000-byte stream gives 9079 / 4088 = 2 pages.
  return static_cast<int>((size - kPageHeaderSize + per_page - 1) / per_page);
}

std::vector<std::string> SplitTableDefinition(
    const FormatLayout& layout, const std::string& stream,
    const std::vector<uint32_t>& pages) {
  const size_t per_page = layout.page_size - kPageHeaderSize;
  std::vector<std::string> out;
  size_t at = kPageHeaderSize;
  for (size_t i = 0; i < pages.size(); ++i) {
    std::string page(layout.page_size, '\0');
    // Each page starts from the stream's own header, which brings the type bytes and Jet3's "VC";
    // the next-page link is set below.
    page.replace(0, kPageHeaderSize, stream, 0, kPageHeaderSize);
    // In the 5000-byte example the first page takes 4088 bytes and the second 904, so Jet4 records
    // 3184 free bytes there.
    const size_t n = std::min(per_page, stream.size() - at);
    page.replace(kPageHeaderSize, n, stream, at, n);
    at += n;
    if (layout.format == Format::kJet4) {
      Put16(page, 2, static_cast<uint16_t>(per_page - n));
    }
    Put32(page, kNextPageOffset, i + 1 < pages.size() ? pages[i + 1] : 0);
    out.push_back(std::move(page));
  }
  return out;
}

}  // namespace kestrova::fixture
