#include "engine/query/key_scan.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/query/row_check.h"

namespace kestrova::query {
namespace {

using jet::Column;
using jet::ColumnType;
using jet::RowCursor;
using jet::Value;

// The scan's state, a row at a time.
class KeyScanner {
 public:
  KeyScanner(jet::Table& table, const std::vector<size_t>& key_columns,
             bool only_new_values, std::unique_ptr<RowCopies> copies,
             const Collator& collator, const QueryOptions& options);

  // The columns the scan decodes.
  const std::vector<size_t>& decoded_columns() const {
    return decoded_columns_;
  }
  // Takes the row `scan` stands on.
  Status Take(RowCursor& scan);
  // Checks the stamp and gives what was found.
  Result<KeyScan> Finish();

 private:
  Status InternKeys(RowCursor& scan);
  // Closes the runs that are full, after the row just interned.
  Status CloseFullRuns();
  // Whether the row just interned is one that may be delivered and so is
  // copied.
  bool MayBeDelivered();

  jet::Table& table_;
  const std::vector<size_t>& key_columns_;
  const bool only_new_values_;
  std::vector<size_t> decoded_columns_;
  std::vector<size_t> stored_columns_;
  std::vector<int> stored_slot_;  // by key, into stored_columns_, or -1
  std::vector<std::optional<std::string_view>> stored_;
  KeyScan found_;
  uint64_t stamp_ = 0;
  // Under only_new_values: ids are given in the order first met.
  uint32_t newest_id_ = 0;
  bool seen_null_ = false;
};

KeyScanner::KeyScanner(jet::Table& table,
                       const std::vector<size_t>& key_columns,
                       bool only_new_values, std::unique_ptr<RowCopies> copies,
                       const Collator& collator, const QueryOptions& options)
    : table_(table),
      key_columns_(key_columns),
      only_new_values_(only_new_values),
      stored_slot_(key_columns.size(), -1) {
  const std::vector<Column>& columns = table.columns();
  for (size_t k = 0; k < key_columns.size(); ++k) {
    const size_t column = key_columns[k];
    if (table.gives_stored_values() && column < columns.size() &&
        columns[column].type == ColumnType::kText) {
      stored_slot_[k] = static_cast<int>(stored_columns_.size());
      stored_columns_.push_back(column);
    } else {
      decoded_columns_.push_back(column);
    }
  }
  // The key columns share the budget of a run, and one spill file.
  found_.spill = std::make_unique<SpillWriter>(options.open_spill);
  jet::Table* decoding = &table;
  for (size_t k = 0; k < key_columns.size(); ++k) {
    const size_t column = key_columns[k];
    found_.dictionaries.emplace_back(
        collator,
        [decoding, column](std::string_view bytes, Value* value) {
          return decoding->DecodeStoredValue(column, bytes, value);
        },
        found_.spill.get(),
        std::max<size_t>(1, options.dictionary_run_bytes / key_columns.size()));
  }
  found_.copies = std::move(copies);
}

Status KeyScanner::Take(RowCursor& scan) {
  if (found_.rows >= UINT32_MAX)
    return InternalError("並べ替える行が多すぎます。");
  ++found_.rows;
  KESTROVA_RETURN_IF_ERROR(InternKeys(scan));
  // Every row goes into the table's stamp, so that a later query of the
  // run that finds other rows fails rather than mixing states.
  KESTROVA_ASSIGN_OR_RETURN(std::string_view image, scan.RowImage());
  const uint64_t row_hash = RowHash(scan.locator(), image);
  stamp_ = FoldIntoStamp(stamp_, row_hash);
  const bool delivered = MayBeDelivered();
  KESTROVA_RETURN_IF_ERROR(CloseFullRuns());
  if (!delivered || found_.copies == nullptr) return Status::Ok();
  return found_.copies->Take(scan, image);
}

Status KeyScanner::InternKeys(RowCursor& scan) {
  if (!stored_columns_.empty())
    KESTROVA_RETURN_IF_ERROR(scan.StoredValues(stored_columns_, &stored_));
  const std::vector<Value>& values = scan.values();
  for (size_t k = 0; k < key_columns_.size(); ++k) {
    KeyDictionary& dictionary = found_.dictionaries[k];
    if (stored_slot_[k] >= 0) {
      found_.ids.push_back(dictionary.InternStored(stored_[stored_slot_[k]]));
    } else {
      const size_t column = key_columns_[k];
      found_.ids.push_back(dictionary.Intern(
          column < values.size() ? values[column] : Value::Null()));
    }
  }
  return Status::Ok();
}

Status KeyScanner::CloseFullRuns() {
  for (size_t k = 0; k < found_.dictionaries.size(); ++k) {
    KeyDictionary& dictionary = found_.dictionaries[k];
    if (!dictionary.run_full()) continue;
    KESTROVA_RETURN_IF_ERROR(dictionary.CloseRun());
    // Ids start again in the new run, and with them what is new.
    newest_id_ = 0;
    seen_null_ = false;
  }
  return Status::Ok();
}

bool KeyScanner::MayBeDelivered() {
  if (!only_new_values_) return true;
  // The first row of an equal value would have met it before.
  const uint32_t id = found_.ids.back();
  if (id == 0 ? seen_null_ : id <= newest_id_) return false;
  if (id == 0) seen_null_ = true;
  newest_id_ = std::max(newest_id_, id);
  found_.copied.push_back(static_cast<uint32_t>(found_.rows - 1));
  return true;
}

Result<KeyScan> KeyScanner::Finish() {
  KESTROVA_RETURN_IF_ERROR(
      table_.CheckScanStamp(FoldIntoStamp(stamp_, found_.rows)));
  if (found_.copies != nullptr)
    KESTROVA_RETURN_IF_ERROR(found_.copies->Finish());
  return std::move(found_);
}

}  // namespace

Result<KeyScan> ScanKeys(jet::Table& table,
                         const std::vector<size_t>& key_columns,
                         bool only_new_values,
                         std::unique_ptr<RowCopies> copies,
                         const Collator& collator,
                         const QueryOptions& options) {
  KeyScanner scanner(table, key_columns, only_new_values, std::move(copies),
                     collator, options);
  {
    KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<RowCursor> scan,
                              table.ScanColumns(scanner.decoded_columns()));
    while (true) {
      KESTROVA_ASSIGN_OR_RETURN(bool more, scan->Next());
      if (!more) break;
      KESTROVA_RETURN_IF_ERROR(scanner.Take(*scan));
    }
  }
  return scanner.Finish();
}

}  // namespace kestrova::query
