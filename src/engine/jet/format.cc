#include "engine/jet/format.h"

namespace kestrova::jet {
namespace {

constexpr Format kJet3Format = {
    .version = JetVersion::kJet3,
    .page_size = kJet3PageSize,
    .text = TextEncoding::kCodePage,
    .masked_header_length = 126,
    .password_length = 20,
    .password_masked_by_date = false,
    .sort_order_offset = 0x3A,
    .data_row_count_offset = 8,
    .data_row_table_offset = 10,
    .tdef_row_count_offset = 12,
    .tdef_var_column_count_offset = 23,
    .tdef_column_count_offset = 25,
    .tdef_real_index_count_offset = 31,
    .tdef_usage_map_offset = 35,
    .tdef_columns_offset = 43,
    .tdef_real_index_entry_size = 8,
    .column_entry_size = 18,
    .column_number_offset = 1,
    .column_var_index_offset = 3,
    .column_misc_offset = 11,
    .column_flags_offset = 13,
    .column_fixed_offset_offset = 14,
    .column_length_offset = 16,
    .column_name_length_size = 1,
    .row_field_size = 1,
    .row_has_jump_table = true,
};

constexpr Format MakeJet4Format(JetVersion version) {
  return Format{
      .version = version,
      .page_size = kJet4PageSize,
      .text = TextEncoding::kUcs2,
      .masked_header_length = 128,
      .password_length = 40,
      .password_masked_by_date = true,
      .sort_order_offset = 0x6E,
      .data_row_count_offset = 12,
      .data_row_table_offset = 14,
      .tdef_row_count_offset = 16,
      .tdef_var_column_count_offset = 43,
      .tdef_column_count_offset = 45,
      .tdef_real_index_count_offset = 51,
      .tdef_usage_map_offset = 55,
      .tdef_columns_offset = 63,
      .tdef_real_index_entry_size = 12,
      .column_entry_size = 25,
      .column_number_offset = 5,
      .column_var_index_offset = 7,
      .column_misc_offset = 11,
      .column_flags_offset = 15,
      .column_fixed_offset_offset = 21,
      .column_length_offset = 23,
      .column_name_length_size = 2,
      .row_field_size = 2,
      .row_has_jump_table = false,
  };
}

constexpr Format kJet4Format = MakeJet4Format(JetVersion::kJet4);
constexpr Format kAce12Format = MakeJet4Format(JetVersion::kAce12);
constexpr Format kAce14Format = MakeJet4Format(JetVersion::kAce14);

}  // namespace

const Format& FormatFor(JetVersion version) {
  switch (version) {
    case JetVersion::kJet3:
      return kJet3Format;
    case JetVersion::kJet4:
      return kJet4Format;
    case JetVersion::kAce12:
      return kAce12Format;
    case JetVersion::kAce14:
      return kAce14Format;
  }
  return kJet4Format;
}

}  // namespace kestrova::jet
