/*
 * Loads the system table at page 2 into memory once and answers lookups from that copy. Read()
 * opens the table, finds its columns by name, scans the rows and keeps one entry for each row with
 * a text name. The query methods then walk the entries in scan order, so they do no file access
 * and cannot fail.
 */
#include "engine/jet/catalog.h"

#include <optional>

#include "engine/jet/corruption.h"
#include "engine/jet/jet_table.h"
#include "text/collation.h"

namespace kestrova::jet {
namespace {

constexpr std::string_view kSystemPrefix = "MSys";

// The position found here also indexes a row's values, so it is looked up once before the scan and
// not for each row. The comparison is exact, letter case included.
std::optional<size_t> ColumnIndex(const Table& table, std::string_view name) {
  for (size_t i = 0; i < table.columns().size(); ++i) {
    if (table.columns()[i].name == name) return i;
  }
  return std::nullopt;
}

}  // namespace

Result<Catalog> Catalog::Read(std::shared_ptr<FileState> file) {
  KESTROVA_ASSIGN_OR_RETURN(
      std::unique_ptr<Table> objects,
      OpenJetTable(std::move(file), "MSysObjects", kCatalogPage));
  const auto id = ColumnIndex(*objects, "Id");
  const auto name = ColumnIndex(*objects, "Name");
  const auto type = ColumnIndex(*objects, "Type");
  const auto flags = ColumnIndex(*objects, "Flags");
  if (!id || !name || !type || !flags)
    return Corruption("システム テーブルに必要な列がありません。");
  const auto database = ColumnIndex(*objects, "Database");
  const auto connect = ColumnIndex(*objects, "Connect");
  const auto foreign_name = ColumnIndex(*objects, "ForeignName");
  // A missing column and a value that is not text, such as Null, both give "", so a link's entry
  // is usable without these columns.
  auto text_at = [](const std::vector<Value>& row,
                    std::optional<size_t> column) -> std::string {
    if (!column || row[*column].kind != Value::Kind::kText) return {};
    return row[*column].text;
  };

  Catalog catalog;
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<RowCursor> cursor, objects->Scan());
  while (true) {
    KESTROVA_ASSIGN_OR_RETURN(bool more, cursor->Next());
    if (!more) break;
    const std::vector<Value>& row = cursor->values();
    // Such a row could not be found or listed by name; it is skipped, not treated as damage.
    if (row[*name].kind != Value::Kind::kText) continue;
    CatalogEntry entry;
    entry.name = row[*name].text;
    entry.type = static_cast<int>(row[*type].integer);
    // The cast brings back the bit pattern of a signed long: a stored -2147483646 becomes
    // 0x80000002, which the mask test in UserTableNames() needs.
    entry.flags = static_cast<uint32_t>(row[*flags].integer);
    entry.id = static_cast<uint32_t>(row[*id].integer);
    if (entry.is_link()) {
      entry.database = text_at(row, database);
      entry.connect = text_at(row, connect);
      entry.foreign_name = text_at(row, foreign_name);
    }
    catalog.entries_.push_back(std::move(entry));
  }
  return catalog;
}

std::vector<std::string> Catalog::UserTableNames() const {
  std::vector<std::string> names;
  for (const CatalogEntry& entry : entries_) {
    if (entry.type != kTableObject) continue;
    // Either bit of the mask is enough to leave the table out.
    if ((entry.flags & kSystemObjectFlags) != 0) continue;
    // substr() stops at the end of a short name, so names under four characters are compared whole
    // and do not throw.
    if (NamesMatch(entry.name.substr(0, kSystemPrefix.size()), kSystemPrefix))
      continue;
    names.push_back(entry.name);
  }
  return names;
}

std::vector<const CatalogEntry*> Catalog::Links() const {
  std::vector<const CatalogEntry*> links;
  for (const CatalogEntry& entry : entries_) {
    // The pointers look into entries_, so they must not outlive this catalog.
    if (entry.is_link()) links.push_back(&entry);
  }
  return links;
}

const CatalogEntry* Catalog::FindTable(std::string_view name) const {
  for (const CatalogEntry& entry : entries_) {
    if ((entry.type == kTableObject || entry.is_link()) &&
        NamesMatch(entry.name, name))
      return &entry;
  }
  return nullptr;
}

}  // namespace kestrova::jet
