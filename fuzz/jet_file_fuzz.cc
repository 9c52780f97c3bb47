// libFuzzer target: opens a file image as a Jet database and reads every
// table (the user tables and the catalog), every row by scanning and again
// by its locator, then runs a sorted and a distinct query on each user
// table in small batches, reading every value. Any input must end in a
// value or an error: never a crash, a hang or a read outside the image.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/jet/database.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/page_file.h"
#include "platform/query/recordset.h"
#include "platform/query/sql_parser.h"
#include "platform/text/collation/collation.h"

namespace {

void ReadTable(kestrova::jet::JetFile& file, const std::string& name) {
  auto table = file.OpenTable(name);
  if (!table.ok()) return;
  auto cursor = (*table)->Scan();
  if (!cursor.ok()) return;
  std::vector<kestrova::jet::RowLocator> locators;
  while (true) {
    auto more = (*cursor)->Next();
    if (!more.ok() || !*more) break;
    locators.push_back((*cursor)->locator());
  }
  std::vector<kestrova::jet::Value> values;
  for (const auto& locator : locators)
    (void)(*table)->ReadRow(locator, &values);
}

// SELECT * ... ORDER BY its first column, and SELECT DISTINCT of it.
void QueryTable(kestrova::jet::JetFile& file, const std::string& name,
                const kestrova::Collator& collator) {
  for (bool distinct : {false, true}) {
    auto table = file.OpenTable(name);
    if (!table.ok() || (*table)->columns().empty()) return;
    kestrova::query::SelectStatement statement;
    const std::string first = (*table)->columns()[0].name;
    statement.table = name;
    statement.distinct = distinct;
    statement.all_columns = !distinct;
    if (distinct) statement.columns = {first};
    statement.order_by = {{first, false}};
    auto rows = kestrova::query::Recordset::Open(statement, std::move(*table),
                                                 collator, {.batch_rows = 3});
    if (!rows.ok()) continue;
    while (!(*rows)->eof()) {
      for (size_t i = 0; i < (*rows)->column_count(); ++i)
        (void)(*rows)->value(i);
      if (!(*rows)->MoveNext().ok()) break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto file = kestrova::jet::OpenJetFile(kestrova::jet::MemoryFile(
      std::string(reinterpret_cast<const char*>(data), size)));
  if (!file.ok()) return 0;
  (void)(*file)->version();
  ReadTable(**file, "MSysObjects");
  auto names = (*file)->UserTableNames();
  if (!names.ok()) return 0;
  for (const std::string& name : *names) ReadTable(**file, name);
  auto collator = kestrova::Collator::ForSortOrder((*file)->sort_order());
  if (!collator.ok()) return 0;
  for (const std::string& name : *names) QueryTable(**file, name, **collator);
  return 0;
}
