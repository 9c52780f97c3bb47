/*
 * Turns the chain of pages that describes a table into a TableDef. The pages are first joined into
 * one buffer, so that an entry or name split across two pages can be read in one piece.
 * ReadTableDef then walks that buffer in stored order: fixed fields, index statistics, column
 * entries, names. Where each section starts depends on the counts and lengths before it. A failed
 * read or check at any step returns its error, and no partial definition gets out.
 */
#include "engine/jet/table_def.h"

#include <algorithm>
#include <unordered_set>

#include "engine/jet/corruption.h"
#include "engine/jet/text.h"

namespace kestrova::jet {
namespace {

// These offsets are the same in Jet3 and Jet4; those that differ between the versions come from
// Format.
constexpr size_t kNextPageOffset = 4;
constexpr size_t kPageHeaderSize = 8;
constexpr size_t kColumnTypeOffset = 0;
constexpr size_t kPrecisionOffset = 0;  // within the misc field
constexpr size_t kScaleOffset = 1;

// The definition's bytes: its first page, then each continuation page
// without its header.
Result<std::vector<uint8_t>> ReadDefinitionBytes(PageFile& pages,
                                                 uint32_t first) {
  std::vector<uint8_t> bytes;
  std::unordered_set<uint32_t> seen;
  uint32_t number = first;
  // The test for empty bytes makes the first pass run even when `first` is 0, so page 0 is judged
  // by its type byte instead of yielding an empty definition.
  while (number != 0 || bytes.empty()) {
    // Each page may appear once, which bounds the loop: a chain 5, 9, 5 stops at the second 5.
    if (!seen.insert(number).second) {
      return Corruption("ページ " + std::to_string(first) +
                        " のテーブル定義がページ " + std::to_string(number) +
                        " で循環しています。");
    }
    KESTROVA_ASSIGN_OR_RETURN(PageRef page, pages.Read(number));
    const ByteView view = page->view();
    KESTROVA_ASSIGN_OR_RETURN(uint8_t type, view.U8(kPageTypeOffset));
    if (type != static_cast<uint8_t>(PageType::kTableDefinition)) {
      return Corruption("ページ " + std::to_string(number) +
                        " はテーブル定義ではありません (種類 " +
                        std::to_string(type) + ")。");
    }
    // The first page keeps its header because the Format offsets count from the start of that
    // page.
    KESTROVA_ASSIGN_OR_RETURN(ByteView body,
                              view.From(bytes.empty() ? 0 : kPageHeaderSize));
    bytes.insert(bytes.end(), body.chars().begin(), body.chars().end());
    KESTROVA_ASSIGN_OR_RETURN(number, view.U32(kNextPageOffset));
  }
  return bytes;
}

// Leaves the name empty; ReadTableDef fills it in from the list after the entries.
Result<ColumnDef> ReadColumnEntry(const Format& format, ByteView entry) {
  ColumnDef def;
  KESTROVA_ASSIGN_OR_RETURN(uint8_t type, entry.U8(kColumnTypeOffset));
  def.column.type = static_cast<ColumnType>(type);
  KESTROVA_ASSIGN_OR_RETURN(def.number, entry.U16(format.column_number_offset));
  KESTROVA_ASSIGN_OR_RETURN(def.var_index,
                            entry.U16(format.column_var_index_offset));
  KESTROVA_ASSIGN_OR_RETURN(
      uint8_t precision,
      entry.U8(format.column_misc_offset + kPrecisionOffset));
  KESTROVA_ASSIGN_OR_RETURN(uint8_t scale,
                            entry.U8(format.column_misc_offset + kScaleOffset));
  KESTROVA_ASSIGN_OR_RETURN(uint8_t flags,
                            entry.U8(format.column_flags_offset));
  KESTROVA_ASSIGN_OR_RETURN(def.fixed_offset,
                            entry.U16(format.column_fixed_offset_offset));
  KESTROVA_ASSIGN_OR_RETURN(uint16_t length,
                            entry.U16(format.column_length_offset));
  def.fixed = (flags & kFixedColumn) != 0;
  // A yes/no value lives in the null mask and takes no bytes, whatever
  // length the entry gives it.
  def.column.size = def.column.type == ColumnType::kBoolean ? 0 : length;
  // Other types keep Column's own precision and scale, whatever these two bytes hold.
  if (def.column.type == ColumnType::kNumeric) {
    def.column.precision = precision;
    def.column.scale = scale;
  }
  return def;
}

}  // namespace

Result<TableDef> ReadTableDef(PageFile& pages, const Format& format,
                              int code_page, uint32_t page) {
  KESTROVA_ASSIGN_OR_RETURN(std::vector<uint8_t> bytes,
                            ReadDefinitionBytes(pages, page));
  const ByteView definition(bytes);

  TableDef def;
  def.page = page;
  KESTROVA_ASSIGN_OR_RETURN(
      def.var_column_slots,
      definition.U16(format.tdef_var_column_count_offset));
  KESTROVA_ASSIGN_OR_RETURN(uint16_t column_count,
                            definition.U16(format.tdef_column_count_offset));
  KESTROVA_ASSIGN_OR_RETURN(
      uint32_t real_index_count,
      definition.U32(format.tdef_real_index_count_offset));
  KESTROVA_ASSIGN_OR_RETURN(uint32_t usage_map,
                            definition.U32(format.tdef_usage_map_offset));
  def.usage_map = DecodeRowPointer(usage_map);

  // Worked out in 64 bits because the index count comes from the file: 0x15555556 entries of 12
  // bytes would wrap to 8 in 32 bits. In Jet4 with two indexes the columns start at 63 + 2 * 12 =
  // 87.
  const uint64_t columns_at =
      format.tdef_columns_offset +
      uint64_t{real_index_count} * format.tdef_real_index_entry_size;
  const uint64_t entries_size =
      uint64_t{column_count} * format.column_entry_size;
  // Checked before the reserve and the cast below, so that columns_at is known to fit in size_t.
  if (columns_at + entries_size > definition.size()) {
    return Corruption("ページ " + std::to_string(page) +
                      " のテーブルの列が定義に収まりません。");
  }
  def.columns.reserve(column_count);
  size_t offset = static_cast<size_t>(columns_at);
  for (uint16_t i = 0; i < column_count; ++i) {
    KESTROVA_ASSIGN_OR_RETURN(ByteView entry,
                              definition.Sub(offset, format.column_entry_size));
    KESTROVA_ASSIGN_OR_RETURN(ColumnDef column, ReadColumnEntry(format, entry));
    def.columns.push_back(std::move(column));
    offset += format.column_entry_size;
  }
  // `offset` now stands just past the last entry, where the names begin in the same order as the
  // entries. This pass must therefore come before the sort, or names would land on the wrong
  // columns.
  for (ColumnDef& column : def.columns) {
    KESTROVA_ASSIGN_OR_RETURN(
        uint32_t length,
        definition.Uint(offset, format.column_name_length_size));
    offset += format.column_name_length_size;
    // The length counts bytes, not characters: "ID" in Jet4 has length 4 and moves `offset` by 2 +
    // 4.
    KESTROVA_ASSIGN_OR_RETURN(ByteView name, definition.Sub(offset, length));
    offset += length;
    KESTROVA_ASSIGN_OR_RETURN(column.column.name,
                              DecodeName(format.text, code_page, name));
  }
  // Columns that share a number keep their stored order. Numbers may have gaps, so a column's
  // position here is not its null mask bit.
  std::stable_sort(def.columns.begin(), def.columns.end(),
                   [](const ColumnDef& a, const ColumnDef& b) {
                     return a.number < b.number;
                   });
  return def;
}

}  // namespace kestrova::jet
