/*
 * Turns SQL text into recordsets over one open Jet file. Over() pairs the file with the collator
 * of its sort order. OpenRecordset() hands the text to Run(), which parses it, opens the table,
 * picks the collator, opens a cursor and wraps it in a JetRecordset. The first step to fail ends
 * the run, and its error passes through ChangeOrDamage() on the way out.
 */
#include "engine/dao/jet_database.h"

#include <utility>

#include "engine/dao/jet_recordset.h"
#include "engine/query/select_cursor.h"
#include "engine/query/sql_parser.h"
#include "text/collation.h"

namespace kestrova::dao {

JetDatabase::JetDatabase(std::shared_ptr<jet::JetFile> file,
                         std::unique_ptr<Collator> collator,
                         query::QueryOptions options)
    : file_(std::move(file)),
      collator_(std::move(collator)),
      options_(std::move(options)) {}

JetDatabase::~JetDatabase() = default;

Result<std::unique_ptr<Database>> JetDatabase::Over(
    std::unique_ptr<jet::JetFile> file, query::QueryOptions options) {
  // Reads the sort order before the file is moved into the database below.
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<Collator> collator,
                            Collator::ForSortOrder(file->sort_order()));
  return std::unique_ptr<Database>(new JetDatabase(
      std::move(file), std::move(collator), std::move(options)));
}

Result<std::unique_ptr<Recordset>> JetDatabase::OpenRecordset(
    std::string_view sql) {
  Result<std::unique_ptr<Recordset>> opened = Run(sql);
  if (!opened.ok()) return file_->ChangeOrDamage(opened.error());
  return opened;
}

Result<std::unique_ptr<Recordset>> JetDatabase::Run(std::string_view sql) {
  KESTROVA_ASSIGN_OR_RETURN(query::SelectStatement statement,
                            query::ParseSelect(sql));
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<jet::Table> table,
                            file_->OpenTable(statement.table));
  // A linked table's text compares as its own file orders it.
  std::unique_ptr<Collator> own_collator;
  // A table whose sort order is 0 or the same as the file's uses collator_.
  if (table->sort_order() != 0 && table->sort_order() != file_->sort_order()) {
    KESTROVA_ASSIGN_OR_RETURN(own_collator,
                              Collator::ForSortOrder(table->sort_order()));
  }
  KESTROVA_ASSIGN_OR_RETURN(
      std::unique_ptr<query::SelectCursor> rows,
      query::SelectCursor::Open(statement, std::move(table),
                                own_collator ? *own_collator : *collator_,
                                options_));
  // The file is shared with the recordset, which may be read after its database is gone.
  return std::unique_ptr<Recordset>(
      std::make_unique<JetRecordset>(std::move(rows), file_));
}

}  // namespace kestrova::dao
