// The DAO recordset of the engine: a query::SelectCursor whose values reach the
// program as Variant texts (see value_text.h).

#ifndef KESTROVA_ENGINE_DAO_JET_RECORDSET_H_
#define KESTROVA_ENGINE_DAO_JET_RECORDSET_H_

#include <memory>
#include <string>
#include <vector>

#include "engine/dao/dao.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/table.h"

namespace kestrova::query {
class SelectCursor;
}  // namespace kestrova::query

namespace kestrova::dao {

class JetRecordset final : public Recordset {
 public:
  // `file` is the database the recordset's table belongs to; the recordset
  // keeps it open for as long as it lives.
  JetRecordset(std::unique_ptr<query::SelectCursor> cursor,
               std::shared_ptr<jet::JetFile> file);
  ~JetRecordset() override;

  bool Eof() const override;
  // 3021 when already past the last row, as DAO.
  Status MoveNext() override;
  void Close() override;

  int16_t ColumnCount() const override;
  std::string_view ColumnName(int16_t position) const override;
  // 3265 for a position out of range, 3021 past the last row or after
  // Close().
  Result<Variant> ColumnValue(int16_t position) const override;
  // The same, a text seen where the engine decoded it; other types are
  // rendered into a buffer of the position, reused row after row.
  Result<VariantView> ColumnView(int16_t position) const override;

 private:
  std::unique_ptr<query::SelectCursor> cursor_;
  std::vector<jet::Column> columns_;  // kept past Close() for Name()
  std::shared_ptr<jet::JetFile> file_;
  // By position, for ColumnView(); sized once, so that a view of one
  // position stays valid while another is rendered.
  mutable std::vector<std::string> rendered_;
};

}  // namespace kestrova::dao

#endif  // KESTROVA_ENGINE_DAO_JET_RECORDSET_H_
