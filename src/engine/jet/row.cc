#include "engine/jet/row.h"

#include "engine/jet/column_value.h"
#include "engine/jet/corruption.h"
#include "engine/jet/long_value.h"

namespace kestrova::jet {
namespace {

constexpr size_t kColumnCountOffset = 0;
constexpr size_t kJumpSegment = 256;
constexpr uint8_t kUnusedJump = 0xFF;

}  // namespace

// The layout of one row: where its parts are.
struct RowDecoder::Layout {
  uint32_t column_count = 0;
  const uint8_t* null_mask = nullptr;  // (column_count + 7) / 8 bytes
  uint32_t var_count = 0;
  size_t var_table_end = 0;  // offset just after the entry of variable column 0
  ByteView jumps;            // Jet3 jump table
  size_t data_end = 0;       // first byte after the row's data area
};

namespace {

using RowLayout = RowDecoder::Layout;

// Whether column `number`'s null mask bit is set; a column the row has no
// bit for (added after the row was written) is not.
bool Present(const RowLayout& layout, uint16_t number) {
  if (number >= layout.column_count) return false;
  return (layout.null_mask[number / 8] >> (number % 8)) & 1;
}

// A little-endian field of `width` (1 or 2) bytes at `p`, whose bounds the
// caller has checked.
uint32_t Field(const uint8_t* p, size_t width) {
  return width == 1 ? p[0] : static_cast<uint32_t>(p[0] | (p[1] << 8));
}

// Every row is read through here (several times per row by the queries),
// so the bounds are checked once per part and the fields read directly.
Status ReadLayout(const Format& format, const TableDef& def, ByteView row,
                  RowLayout* layout) {
  const size_t field = format.row_field_size;
  const size_t size = row.size();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row.chars().data());
  if (field != 1 && field != 2)
    return Corruption("フィールドの幅が正しくありません。");
  if (size < field) return Corruption("行が列数の欄より短くなっています。");
  layout->column_count = Field(bytes + kColumnCountOffset, field);
  const size_t mask_size = (size_t{layout->column_count} + 7) / 8;
  if (size < field + mask_size)
    return Corruption("行が Null の印の欄より短くなっています。");
  layout->null_mask = bytes + size - mask_size;
  layout->data_end = size - mask_size;
  if (def.var_column_slots == 0) return Status::Ok();

  if (layout->data_end < 2 * field)
    return Corruption("行が可変長の列数の欄より短くなっています。");
  const size_t count_at = layout->data_end - field;
  layout->var_count = Field(bytes + count_at, field);
  size_t table_end = count_at;
  if (format.row_has_jump_table) {
    const size_t jump_count = (size - 1) / kJumpSegment;
    if (table_end < field + jump_count)
      return Corruption("行がジャンプ表より短くなっています。");
    table_end -= jump_count;
    layout->jumps = ByteView(bytes + table_end, jump_count);
  }
  // The offsets of v columns and the end of data, after the column count.
  const uint64_t table_size = (uint64_t{layout->var_count} + 1) * field;
  if (table_end < field + table_size) {
    return Corruption("行が可変長の列の位置表より短くなっています。");
  }
  layout->var_table_end = table_end;
  layout->data_end = static_cast<size_t>(table_end - table_size);
  return Status::Ok();
}

// Entry `index` (at most var_count, which ReadLayout() has checked to lie
// inside the row) of the variable offset table; entry var_count is the end
// of the variable data.
size_t VarOffset(const Format& format, const RowLayout& layout, ByteView row,
                 uint32_t index) {
  const size_t field = format.row_field_size;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row.chars().data());
  size_t result =
      Field(bytes + layout.var_table_end - field * (size_t{index} + 1), field);
  const std::string_view jumps = layout.jumps.chars();
  for (char c : jumps) {
    const uint8_t jump = static_cast<uint8_t>(c);
    if (jump != kUnusedJump && jump <= index) result += kJumpSegment;
  }
  return result;
}

}  // namespace

RowDecoder::RowDecoder(PageFile& pages, const Format& format, int code_page,
                       const TableDef& def)
    : pages_(&pages), format_(&format), code_page_(code_page), def_(&def) {
  places_.reserve(def.columns.size());
  for (const ColumnDef& column : def.columns) {
    const ColumnType type = column.column.type;
    Place place;
    place.number = column.number;
    place.boolean = type == ColumnType::kBoolean;
    place.fixed = column.fixed;
    place.start = format.row_field_size + column.fixed_offset;
    place.size =
        FixedSizeOf(type).value_or(static_cast<size_t>(column.column.size));
    place.var_index = column.var_index;
    places_.push_back(place);
  }
}

Status RowDecoder::Decode(ByteView row, std::vector<Value>* values) const {
  RowLayout layout;
  KESTROVA_RETURN_IF_ERROR(ReadLayout(*format_, *def_, row, &layout));
  values->resize(def_->columns.size());
  for (size_t i = 0; i < def_->columns.size(); ++i) {
    KESTROVA_RETURN_IF_ERROR(DecodeWith(layout, row, i, &(*values)[i]));
  }
  return Status::Ok();
}

Status RowDecoder::DecodeColumns(ByteView row,
                                 const std::vector<size_t>& positions,
                                 std::vector<Value>* values) const {
  RowLayout layout;
  KESTROVA_RETURN_IF_ERROR(ReadLayout(*format_, *def_, row, &layout));
  values->resize(def_->columns.size());
  for (size_t i : positions) {
    if (i >= def_->columns.size()) continue;
    KESTROVA_RETURN_IF_ERROR(DecodeWith(layout, row, i, &(*values)[i]));
  }
  return Status::Ok();
}

Status RowDecoder::StoredValues(
    ByteView row, const std::vector<size_t>& positions,
    std::vector<std::optional<std::string_view>>* stored) const {
  RowLayout layout;
  KESTROVA_RETURN_IF_ERROR(ReadLayout(*format_, *def_, row, &layout));
  stored->resize(positions.size());
  for (size_t k = 0; k < positions.size(); ++k) {
    std::optional<std::string_view>& bytes = (*stored)[k];
    bytes.reset();
    if (positions[k] >= def_->columns.size()) continue;
    bool present = false;
    ByteView found;
    KESTROVA_RETURN_IF_ERROR(
        Locate(layout, row, positions[k], &present, &found));
    if (present) bytes = found.chars();
  }
  return Status::Ok();
}

Status RowDecoder::Locate(const Layout& layout, ByteView row, size_t position,
                          bool* present, ByteView* bytes) const {
  const Place& place = places_[position];
  const uint8_t* data = reinterpret_cast<const uint8_t*>(row.chars().data());
  *present = Present(layout, place.number);
  if (!*present || place.boolean) return Status::Ok();
  if (place.fixed) {
    if (place.start + place.size > layout.data_end) return OutsideRow(position);
    *bytes = ByteView(data + place.start, place.size);
    return Status::Ok();
  }
  if (place.var_index >= layout.var_count) {
    *present = false;  // a column added after the row was written
    return Status::Ok();
  }
  const size_t start = VarOffset(*format_, layout, row, place.var_index);
  const size_t end = VarOffset(*format_, layout, row, place.var_index + 1);
  if (start < format_->row_field_size || start > end || end > layout.data_end) {
    return OutsideRow(position);
  }
  *bytes = ByteView(data + start, end - start);
  return Status::Ok();
}

Error RowDecoder::OutsideRow(size_t position) const {
  const ColumnDef& column = def_->columns[position];
  return Corruption((column.fixed ? "固定長の列 '" : "可変長の列 '") +
                    column.column.name + "' が行の外にあります。");
}

Status RowDecoder::DecodeWith(const Layout& layout, ByteView row,
                              size_t position, Value* value) const {
  const ColumnDef& column = def_->columns[position];
  const ColumnType type = column.column.type;
  bool present = false;
  ByteView bytes;
  KESTROVA_RETURN_IF_ERROR(Locate(layout, row, position, &present, &bytes));
  if (type == ColumnType::kBoolean) {
    // The value is its bit in the null mask; a yes/no column stored in the
    // row is never Null: a clear bit is No.
    value->Reset(Value::Kind::kNull);
    if (present || column.number < layout.column_count) {
      value->kind = Value::Kind::kBoolean;
      value->integer = present ? 1 : 0;
    }
    return Status::Ok();
  }
  if (!present) {
    value->Reset(Value::Kind::kNull);
    return Status::Ok();
  }
  return DecodeStored(position, bytes, value);
}

Status RowDecoder::DecodeStored(size_t position, ByteView bytes,
                                Value* value) const {
  const ColumnType type = def_->columns[position].column.type;
  if ((type == ColumnType::kMemo || type == ColumnType::kOle) &&
      !bytes.empty()) {
    KESTROVA_ASSIGN_OR_RETURN(std::string data,
                              ReadLongValue(*pages_, *format_, bytes));
    return DecodeColumnValue(type, format_->text, code_page_,
                             ByteView(std::string_view(data)), value);
  }
  return DecodeColumnValue(type, format_->text, code_page_, bytes, value);
}

}  // namespace kestrova::jet
