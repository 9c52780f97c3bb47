/*
 * Turns the stored bytes of one table row into typed values. Decode, DecodeColumns and
 * DecodeColumn each start with ReadLayout, which works from the row's end towards its front (null
 * mask, variable count, jump table, variable offset table) and checks each part against the row's
 * size. DecodeWith then takes one column, settles Null and yes/no from the mask, and finds other
 * values at a fixed offset or through VarOffset. Its unchecked reads rely on a layout made from
 * the same row.
 */
#include "platform/jet/row.h"

#include "platform/jet/column_value.h"
#include "platform/jet/corruption.h"
#include "platform/jet/long_value.h"

namespace kestrova::jet {
namespace {

constexpr size_t kColumnCountOffset = 0;
constexpr size_t kJumpSegment = 256;
constexpr uint8_t kUnusedJump = 0xFF;

}  // namespace

// The layout of one row: where its parts are.
struct RowDecoder::Layout {
  // The count stored in the row itself; Present() treats a column numbered at or above it as
  // absent.
  uint32_t column_count = 0;
  ByteView null_mask;
  uint32_t var_count = 0;
  size_t var_table_end = 0;  // offset just after the entry of variable column 0
  ByteView jumps;            // Jet3 jump table
  size_t data_end = 0;       // first byte after the row's data area
};

namespace {

using RowLayout = RowDecoder::Layout;

bool Present(const RowLayout& layout, uint16_t number) {
  if (number >= layout.column_count) return false;
  // Bits count from the lowest: column 10 is bit 2 of byte 1. The test above keeps this read
  // inside the mask, which has a bit for each counted column.
  const uint8_t byte = *layout.null_mask.U8(number / 8);
  return (byte >> (number % 8)) & 1;
}

Result<RowLayout> ReadLayout(const Format& format, const TableDef& def,
                             ByteView row) {
  const size_t field = format.row_field_size;
  RowLayout layout;
  KESTROVA_ASSIGN_OR_RETURN(layout.column_count,
                            row.Uint(kColumnCountOffset, field));
  const size_t mask_size = (size_t{layout.column_count} + 7) / 8;
  if (row.size() < field + mask_size)
    return Corruption("row shorter than its null mask");
  layout.null_mask = *row.Sub(row.size() - mask_size, mask_size);
  layout.data_end = row.size() - mask_size;
  // var_count stays 0 here, so a variable column would read as Null, and the data area runs up to
  // the mask.
  if (def.var_column_slots == 0) return layout;

  // Both counts must fit, or the subtraction below would wrap or land inside the column count.
  if (layout.data_end < 2 * field)
    return Corruption("row shorter than its variable count");
  const size_t count_at = layout.data_end - field;
  KESTROVA_ASSIGN_OR_RETURN(layout.var_count, row.Uint(count_at, field));
  size_t table_end = count_at;
  if (format.row_has_jump_table) {
    // One entry for each full 256 bytes before the row's last byte: a row of 256 bytes has none,
    // one of 257 has one.
    const size_t jump_count = (row.size() - 1) / kJumpSegment;
    if (table_end < field + jump_count)
      return Corruption("row shorter than its jump table");
    table_end -= jump_count;
    KESTROVA_ASSIGN_OR_RETURN(layout.jumps, row.Sub(table_end, jump_count));
  }
  // The offsets of v columns and the end of data, after the column count.
  const uint64_t table_size = (uint64_t{layout.var_count} + 1) * field;
  // The sum is made in 64 bits, so a huge stored count fails here instead of wrapping to a small
  // table.
  if (table_end < field + table_size) {
    return Corruption("row shorter than its variable offset table");
  }
  layout.var_table_end = table_end;
  layout.data_end = static_cast<size_t>(table_end - table_size);
  return layout;
}

// Entry `index` of the variable offset table (index var_count: the end of
// the variable data).
Result<size_t> VarOffset(const Format& format, const RowLayout& layout,
                         ByteView row, uint32_t index) {
  const size_t field = format.row_field_size;
  // The table runs backwards: with two-byte fields and var_table_end 40, entry 0 is at 38 and
  // entry 1 at 36.
  KESTROVA_ASSIGN_OR_RETURN(
      uint32_t offset,
      row.Uint(layout.var_table_end - field * (size_t{index} + 1), field));
  size_t result = offset;
  // A jump names the first entry that lies a segment further on, and jumps add up: with jumps 2
  // and 5, a stored 10 means 10 for entry 1, 266 for entry 3 and 522 for entry 5. The unused mark
  // needs its own test because 0xFF would also pass as a jump for index 255 and above.
  for (size_t j = 0; j < layout.jumps.size(); ++j) {
    const uint8_t jump = *layout.jumps.U8(j);
    if (jump != kUnusedJump && jump <= index) result += kJumpSegment;
  }
  return result;
}

}  // namespace

Status RowDecoder::Decode(ByteView row, std::vector<Value>* values) const {
  KESTROVA_ASSIGN_OR_RETURN(RowLayout layout, ReadLayout(*format_, *def_, row));
  values->resize(def_->columns.size());
  for (size_t i = 0; i < def_->columns.size(); ++i) {
    KESTROVA_RETURN_IF_ERROR(DecodeWith(layout, row, i, &(*values)[i]));
  }
  return Status::Ok();
}

// `values` is as wide as the table, indexed by column position. Positions not asked for keep what
// the vector already held there, so a reused vector can carry values of an earlier row.
Status RowDecoder::DecodeColumns(ByteView row,
                                 const std::vector<size_t>& positions,
                                 std::vector<Value>* values) const {
  KESTROVA_ASSIGN_OR_RETURN(RowLayout layout, ReadLayout(*format_, *def_, row));
  values->resize(def_->columns.size());
  for (size_t i : positions) {
    if (i >= def_->columns.size()) continue;
    KESTROVA_RETURN_IF_ERROR(DecodeWith(layout, row, i, &(*values)[i]));
  }
  return Status::Ok();
}

// The layout is read before the position is tested, so a corrupt row fails even for a position the
// table lacks.
Status RowDecoder::DecodeColumn(ByteView row, size_t position,
                                Value* value) const {
  KESTROVA_ASSIGN_OR_RETURN(RowLayout layout, ReadLayout(*format_, *def_, row));
  if (position >= def_->columns.size()) {
    *value = Value::Null();
    return Status::Ok();
  }
  return DecodeWith(layout, row, position, value);
}

Status RowDecoder::DecodeWith(const Layout& layout, ByteView row,
                              size_t position, Value* value) const {
  const size_t fixed_start = format_->row_field_size;
  const ColumnDef& column = def_->columns[position];
  const ColumnType type = column.column.type;
  if (!Present(layout, column.number)) {
    // A yes/no column stored in the row is never Null: a clear bit is No.
    *value = Value::Null();
    // The count tells a stored No from a column the row does not have, which stays Null.
    if (type == ColumnType::kBoolean && column.number < layout.column_count) {
      value->kind = Value::Kind::kBoolean;
      value->integer = 0;
    }
    return Status::Ok();
  }
  // The mask bit is the whole value of a yes/no column, so no data bytes are looked up.
  if (type == ColumnType::kBoolean) {
    *value = Value::Null();
    value->kind = Value::Kind::kBoolean;
    value->integer = 1;
    return Status::Ok();
  }

  ByteView bytes;
  if (column.fixed) {
    const size_t size =
        FixedSizeOf(type).value_or(static_cast<size_t>(column.column.size));
    const size_t start = fixed_start + column.fixed_offset;
    if (start + size > layout.data_end) {
      return Corruption("fixed column " + column.column.name +
                        " lies outside its row");
    }
    bytes = *row.Sub(start, size);
  } else {
    // Passing this test also means that entry var_index + 1 exists, since the table has var_count
    // + 1 entries.
    if (column.var_index >= layout.var_count) {
      *value = Value::Null();  // a column added after the row was written
      return Status::Ok();
    }
    KESTROVA_ASSIGN_OR_RETURN(
        size_t start, VarOffset(*format_, layout, row, column.var_index));
    KESTROVA_ASSIGN_OR_RETURN(
        size_t end, VarOffset(*format_, layout, row, column.var_index + 1));
    // Equal offsets are allowed and give an empty value; the other bounds keep the bytes out of
    // the column count and the offset table, and make the Sub() below valid.
    if (start < fixed_start || start > end || end > layout.data_end) {
      return Corruption("variable column " + column.column.name +
                        " lies outside its row");
    }
    bytes = *row.Sub(start, end - start);
  }

  // For these types the row's bytes only lead to the value, which ReadLongValue fetches; an empty
  // entry has nothing to follow and is decoded as it is.
  if ((type == ColumnType::kMemo || type == ColumnType::kOle) &&
      !bytes.empty()) {
    KESTROVA_ASSIGN_OR_RETURN(std::string data,
                              ReadLongValue(*pages_, *format_, bytes));
    KESTROVA_ASSIGN_OR_RETURN(
        *value, DecodeColumnValue(type, format_->text, code_page_,
                                  ByteView(std::string_view(data))));
  } else {
    KESTROVA_ASSIGN_OR_RETURN(
        *value, DecodeColumnValue(type, format_->text, code_page_, bytes));
  }
  return Status::Ok();
}

}  // namespace kestrova::jet
