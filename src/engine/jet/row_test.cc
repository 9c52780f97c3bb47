// Rows assembled byte by byte in the documented layout, for the cases the
// real and written files do not hold: Jet3 offsets past 255 with and
// without an unused jump entry, rows stored before columns were added,
// yes/no values, zero-length values.

#include "engine/jet/row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/jet/testing/jet_testing.h"

namespace kestrova::jet {
namespace {

using test::Le;

// A row of `column_count` columns: `fixed` after the count, then the
// variable values, then the trailer; bit k of the null mask set for the
// numbers in `present`.
std::string BuildRow(const Format& format, uint32_t column_count,
                     const std::string& fixed,
                     const std::vector<std::string>& vars,
                     const std::vector<int>& present,
                     bool with_var_table = true) {
  const size_t field = format.row_field_size;
  std::string body = Le(column_count, field) + fixed;
  std::vector<size_t> offsets;
  for (const std::string& var : vars) {
    offsets.push_back(body.size());
    body += var;
  }
  offsets.push_back(body.size());  // end of data
  std::string mask((column_count + 7) / 8, '\0');
  for (int number : present)
    mask[number / 8] |= static_cast<char>(1 << (number % 8));
  if (!with_var_table) return body + mask;

  const size_t fixed_part = (vars.size() + 1) * field + field + mask.size();
  size_t jumps = 0;
  if (format.row_has_jump_table) {
    while ((body.size() + fixed_part + jumps - 1) / 256 > jumps) ++jumps;
  }
  std::string trailer;
  for (size_t i = offsets.size(); i-- > 0;)
    trailer += Le(offsets[i] & (field == 1 ? 0xFF : 0xFFFF), field);
  std::string jump_table;
  for (size_t k = 0; k < jumps; ++k) {
    uint8_t first = 0xFF;
    for (size_t i = 0; i < offsets.size(); ++i) {
      if (offsets[i] >= 256 * (k + 1)) {
        first = static_cast<uint8_t>(i);
        break;
      }
    }
    jump_table.insert(jump_table.begin(), static_cast<char>(first));
  }
  return body + trailer + jump_table + Le(vars.size(), field) + mask;
}

ColumnDef Fixed(ColumnType type, uint16_t number, uint16_t offset,
                int size = 0) {
  ColumnDef def;
  def.column.name = "f" + std::to_string(number);
  def.column.type = type;
  def.column.size = size;
  def.number = number;
  def.fixed = true;
  def.fixed_offset = offset;
  return def;
}

ColumnDef Var(ColumnType type, uint16_t number, uint16_t var_index) {
  ColumnDef def;
  def.column.name = "v" + std::to_string(number);
  def.column.type = type;
  def.number = number;
  def.var_index = var_index;
  return def;
}

// A text as `format` stores it (Jet4: UCS-2).
std::string Stored(const Format& format, const std::string& ascii) {
  if (format.text == TextEncoding::kCodePage) return ascii;
  std::string bytes;
  for (char c : ascii) bytes += {c, '\0'};
  return bytes;
}

Value Integer(int64_t v, Value::Kind kind = Value::Kind::kInteger) {
  Value value;
  value.kind = kind;
  value.integer = v;
  return value;
}

Result<std::vector<Value>> Decode(const Format& format, const TableDef& def,
                                  const std::string& row) {
  PageFile pages(MemoryFile(""), format.page_size, 0);
  RowDecoder decoder(pages, format, 1252, def);
  std::vector<Value> values;
  KESTROVA_RETURN_IF_ERROR(
      decoder.Decode(ByteView(std::string_view(row)), &values));
  return values;
}

int ErrorOfDecode(const Format& format, const TableDef& def,
                  const std::string& row) {
  return test::ErrorOf(Decode(format, def, row));
}

TEST(RowTest, Jet3OffsetsPastEachBoundary) {
  const Format& format = FormatFor(JetVersion::kJet3);
  TableDef def;
  def.var_column_slots = 4;
  def.columns = {Fixed(ColumnType::kLong, 0, 0), Var(ColumnType::kText, 1, 0),
                 Var(ColumnType::kText, 2, 1), Var(ColumnType::kText, 3, 2),
                 Var(ColumnType::kText, 4, 3)};
  const struct {
    const char* what;
    std::vector<size_t> lengths;  // of the four texts
  } kCases[] = {
      {"all short", {5, 6, 7, 8}},
      {"one boundary", {200, 100, 7, 8}},
      {"two boundaries", {250, 250, 30, 8}},
      {"end of data past a boundary", {100, 100, 50, 10}},
      {"a value spanning a boundary", {10, 600, 1, 0}},
      // The row is over 256 bytes but all data below 256: the jump entry
      // is unused.
      {"unused jump entry", {60, 60, 60, 60}},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < c.lengths.size(); ++i)
      texts.push_back(std::string(c.lengths[i], 'a' + i));
    const std::string row =
        BuildRow(format, 5, Le(42, 4), texts, {0, 1, 2, 3, 4});
    auto values = Decode(format, def, row);
    ASSERT_TRUE(values.ok()) << c.what << ": " << values.error().ToString();
    EXPECT_EQ(*values,
              (std::vector<Value>{Integer(42), Value::Text(texts[0]),
                                  Value::Text(texts[1]), Value::Text(texts[2]),
                                  Value::Text(texts[3])}))
        << c.what << ", row of " << row.size() << " bytes";
  }
}

TEST(RowTest, ColumnsAddedAfterTheRowAreNull) {
  for (JetVersion version : {JetVersion::kJet3, JetVersion::kJet4}) {
    const Format& format = FormatFor(version);
    TableDef def;
    def.var_column_slots = 3;
    // Stored: long 0, text 1 (var 0). Added later: long 2, text 3 (var 1),
    // yes/no 4, text 5 (var 2).
    def.columns = {
        Fixed(ColumnType::kLong, 0, 0),    Var(ColumnType::kText, 1, 0),
        Fixed(ColumnType::kLong, 2, 4),    Var(ColumnType::kText, 3, 1),
        Fixed(ColumnType::kBoolean, 4, 0), Var(ColumnType::kText, 5, 2)};
    const std::string ab = Stored(format, "ab");
    const std::string old_row = BuildRow(format, 2, Le(7, 4), {ab}, {0, 1});
    auto values = Decode(format, def, old_row);
    ASSERT_TRUE(values.ok()) << values.error().ToString();
    EXPECT_EQ(*values, (std::vector<Value>{Integer(7), Value::Text("ab"),
                                           Value::Null(), Value::Null(),
                                           Value::Null(), Value::Null()}));
    // A row with all columns: yes/no from its mask bit, zero-length text
    // "" (present, no bytes), a clear bit Null.
    const std::string new_row =
        BuildRow(format, 6, Le(7, 4) + Le(9, 4), {ab, "", ""}, {0, 1, 2, 3, 4});
    values = Decode(format, def, new_row);
    ASSERT_TRUE(values.ok()) << values.error().ToString();
    EXPECT_EQ(*values,
              (std::vector<Value>{
                  Integer(7), Value::Text("ab"), Integer(9), Value::Text(""),
                  Integer(1, Value::Kind::kBoolean), Value::Null()}));
    // A clear bit is No for a yes/no column the row stores.
    const std::string no_row =
        BuildRow(format, 6, Le(7, 4) + Le(9, 4), {"", "", ""}, {0, 2});
    values = Decode(format, def, no_row);
    ASSERT_TRUE(values.ok());
    EXPECT_EQ((*values)[4], Integer(0, Value::Kind::kBoolean));
    EXPECT_EQ((*values)[1], Value::Null());
  }
}

TEST(RowTest, TableWithoutVariableColumnsHasNoOffsetTable) {
  const Format& format = FormatFor(JetVersion::kJet4);
  TableDef def;
  def.columns = {Fixed(ColumnType::kInteger, 0, 0),
                 Fixed(ColumnType::kDouble, 1, 2)};
  const std::string row =
      BuildRow(format, 2, Le(0xFFFE, 2) + Le(std::bit_cast<uint64_t>(2.5), 8),
               {}, {0, 1}, /*with_var_table=*/false);
  auto values = Decode(format, def, row);
  ASSERT_TRUE(values.ok()) << values.error().ToString();
  ASSERT_EQ(values->size(), 2u);
  EXPECT_EQ((*values)[0], Integer(-2));
  EXPECT_EQ((*values)[1].real, 2.5);
}

TEST(RowTest, DamagedRowsAreReported) {
  const Format& format = FormatFor(JetVersion::kJet4);
  TableDef def;
  def.var_column_slots = 1;
  def.columns = {Fixed(ColumnType::kDouble, 0, 0),
                 Var(ColumnType::kText, 1, 0)};
  const std::string good = BuildRow(format, 2, Le(0, 8), {"abc"}, {0, 1});
  ASSERT_TRUE(Decode(format, def, good).ok());
  std::string var_past_end = good;
  var_past_end[good.size() - 1 - 2 - 2] = 0x7F;  // var 0's offset high byte
  std::string huge_var_count = good;
  huge_var_count[good.size() - 1 - 2] = static_cast<char>(0xFF);
  const std::string kCases[] = {
      "",
      Le(200, 2),                                      // mask past the row
      BuildRow(format, 2, Le(0, 4), {"abc"}, {0, 1}),  // fixed value cut short
      var_past_end,
      huge_var_count,
  };
  for (const std::string& row : kCases) {
    EXPECT_EQ(ErrorOfDecode(format, def, row), 3049);
  }
}

}  // namespace
}  // namespace kestrova::jet
