/*
 * Builds a row front to back in one string, so a variable column's offset is simply the row's
 * length when its data is appended. Offsets, jump table and variable count follow the data, once
 * their values are known, and the null mask gathered in the first pass closes the row. A row that
 * doesn't fit gives an error instead of bytes.
 */
#include "tools/mdbwrite/row.h"

#include <cassert>

namespace kestrova::fixture {
namespace {

constexpr int kJumpSpan = 256;
constexpr uint8_t kUnusedJump = 0xFF;

Error TooLong(const TableLayout& table, size_t size, int max) {
  return MakeError(ErrorNumber::kInternalFault,
                   "row of table " + table.name + " is " +
                       std::to_string(size) + " bytes, more than the " +
                       std::to_string(max) + " a data page holds");
}

}  // namespace

Result<std::string> EncodeRow(const FormatLayout& layout,
                              const TableLayout& table,
                              const std::vector<StoredValue>& values) {
  assert(values.size() == table.columns.size());
  const int columns = static_cast<int>(table.columns.size());
  const int null_mask_size = (columns + 7) / 8;
  const int count_size = layout.row_count_size;

  std::string row;
  if (count_size == 1) {
    Append8(row, static_cast<uint8_t>(columns));
  } else {
    Append16(row, static_cast<uint16_t>(columns));
  }
  row.append(table.fixed_size, '\0');
  std::string null_mask(null_mask_size, '\0');
  for (int i = 0; i < columns; ++i) {
    const ColumnLayout& column = table.columns[i];
    if (!values[i].has_value()) continue;
    // With 10 columns the mask has 2 bytes, and column 9 sets bit 1 of the second.
    null_mask[i / 8] = static_cast<char>(null_mask[i / 8] | (1 << (i % 8)));
    if (column.fixed()) {
      assert(static_cast<int>(values[i]->size()) == column.fixed_size);
      row.replace(count_size + column.fixed_offset, column.fixed_size,
                  *values[i]);
    }
  }

  if (table.var_count > 0) {
    // offsets[k]: start of variable column k; offsets[var_count]: eod.
    std::vector<size_t> offsets(table.var_count + 1);
    for (const ColumnLayout& column : table.columns) {
      if (column.fixed()) continue;
      offsets[column.var_index] = row.size();
      // The first loop pairs values with columns by position, this one by column.number, so the
      // two must agree.
      if (values[column.number].has_value()) row += *values[column.number];
    }
    offsets[table.var_count] = row.size();
    const size_t eod = row.size();

    if (layout.row_offset_size == 2) {
      if (eod > static_cast<size_t>(layout.max_row_size())) {
        return TooLong(table, eod, layout.max_row_size());
      }
      for (int k = table.var_count; k >= 0; --k) {
        Append16(row, static_cast<uint16_t>(offsets[k]));
      }
      Append16(row, static_cast<uint16_t>(table.var_count));
    } else {
      // The jump table's size depends on the row's length, which includes
      // the jump table.
      const size_t fixed_tail = 1 + table.var_count + 1 + null_mask_size;
      size_t jumps = 0;
      // Starts from no entries and grows until the count matches the length it adds to: with eod
      // 252 and a fixed tail of 5, 256 / 256 asks for one entry, and 257 / 256 still gives one.
      while ((eod + fixed_tail + jumps - 1) / kJumpSpan != jumps) {
        jumps = (eod + fixed_tail + jumps - 1) / kJumpSpan;
      }
      // Readers drop at most one entry that lies past eod.
      if (jumps > 0 && eod / kJumpSpan + 1 < jumps) {
        return MakeError(ErrorNumber::kInternalFault,
                         "row of table " + table.name +
                             " has too many columns for its Jet3 jump table");
      }
      for (int k = table.var_count; k >= 0; --k) {
        Append8(row, static_cast<uint8_t>(offsets[k] & 0xFF));
      }
      std::vector<uint8_t> jump(jumps, kUnusedJump);
      for (size_t j = 0; j < jumps; ++j) {
        for (int k = 0; k <= table.var_count; ++k) {
          // Taking the first hit relies on offsets rising with k, so var_index must follow column
          // order. When even eod is below the multiple, as with eod 252 and one entry, kUnusedJump
          // stays.
          if (offsets[k] >= kJumpSpan * (j + 1)) {
            jump[j] = static_cast<uint8_t>(k);
            break;
          }
        }
      }
      for (size_t j = jumps; j-- > 0;) Append8(row, jump[j]);
      Append8(row, static_cast<uint8_t>(table.var_count));
    }
  }
  row += null_mask;
  // The Jet4 test above saw only eod; this one also counts the offsets, variable count and mask,
  // and covers Jet3 and tables without variable columns.
  if (row.size() > static_cast<size_t>(layout.max_row_size())) {
    return TooLong(table, row.size(), layout.max_row_size());
  }
  return row;
}

}  // namespace kestrova::fixture
