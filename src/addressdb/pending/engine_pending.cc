// TEMPORARY, while the Jet reader is being built: the DAO surface's
// non-virtual members, so that the program links. Built only when the
// engine library has no sources of its own (see ../CMakeLists.txt), and to
// be deleted once it has. DBEngine::OpenDatabase fails on every path.

#include <cctype>

#include "platform/dao/dao.h"

namespace kestrova::dao {
namespace {

bool SameNameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string_view Field::Name() const {
  return recordset_->ColumnName(position_);
}

Result<FieldValue> Field::Value() const {
  return recordset_->ColumnValue(position_);
}

int16_t Fields::Count() const { return recordset_->ColumnCount(); }

Result<Field> Fields::Item(int16_t position) const {
  if (position < 0 || position >= recordset_->ColumnCount()) {
    return MakeError(ErrorNumber::kItemNotFound);
  }
  return Field(recordset_, position);
}

Result<Field> Fields::Item(std::string_view name) const {
  for (int16_t i = 0; i < recordset_->ColumnCount(); ++i) {
    if (SameNameIgnoringAsciiCase(recordset_->ColumnName(i), name)) {
      return Field(recordset_, i);
    }
  }
  return MakeError(ErrorNumber::kItemNotFound, name);
}

Result<std::unique_ptr<Database>> DBEngine::OpenDatabase(const std::string& path) {
  return MakeError(ErrorNumber::kReserved, "the database engine is not built yet");
}

}  // namespace kestrova::dao
