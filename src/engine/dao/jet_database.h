// The DAO database of the engine: an open Jet file, the collator of its
// sort order, and the SELECT statements run over its tables.

#ifndef KESTROVA_ENGINE_DAO_JET_DATABASE_H_
#define KESTROVA_ENGINE_DAO_JET_DATABASE_H_

#include <memory>
#include <string_view>

#include "engine/dao/dao.h"
#include "engine/jet/jet_file.h"
#include "engine/query/query_options.h"

namespace kestrova {
class Collator;
}  // namespace kestrova

namespace kestrova::dao {

class JetDatabase final : public Database {
 public:
  // Takes the open file and makes the collator of its sort order. Tests
  // may also set the queries' options.
  static Result<std::unique_ptr<Database>> Over(
      std::unique_ptr<jet::JetFile> file, query::QueryOptions options = {});
  ~JetDatabase() override;

  // Parses the SQL (syntax errors first, as Jet reports them), opens the
  // table it names (3078), resolves its columns (3061) and runs it.
  Result<std::unique_ptr<Recordset>> OpenRecordset(
      std::string_view sql) override;

 private:
  // OpenRecordset() less the telling of a changed file from a damaged one.
  Result<std::unique_ptr<Recordset>> Run(std::string_view sql);

  JetDatabase(std::shared_ptr<jet::JetFile> file,
              std::unique_ptr<Collator> collator, query::QueryOptions options);

  std::shared_ptr<jet::JetFile> file_;
  std::unique_ptr<Collator> collator_;
  query::QueryOptions options_;
};

}  // namespace kestrova::dao

#endif  // KESTROVA_ENGINE_DAO_JET_DATABASE_H_
