#include "engine/query/select_cursor.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/query/copied_rows.h"
#include "engine/query/kept_rows.h"
#include "engine/query/key_scan.h"
#include "engine/query/streamed_rows.h"

namespace kestrova::query {
namespace {

using jet::Column;
using jet::ColumnType;
using jet::RowCursor;
using jet::Table;
using jet::Value;

Result<size_t> FindColumn(const std::vector<Column>& columns,
                          std::string_view name) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (NamesMatch(columns[i].name, name)) return i;
  }
  return MakeError(ErrorNumber::kTooFewParameters, name);
}

// The columns each row is keyed by (positions in the table) and the terms
// of the order over them (terms name key columns by their index here).
struct KeyPlan {
  std::vector<size_t> key_columns;
  std::vector<RankTerm> terms;
};

// `order_columns`: the ORDER BY columns, positions in the table, or under
// DISTINCT in the select list.
KeyPlan PlanKeys(const SelectStatement& statement,
                 const std::vector<size_t>& selected,
                 const std::vector<size_t>& order_columns) {
  KeyPlan plan;
  if (statement.distinct) {
    plan.key_columns = selected;
    for (size_t i = 0; i < order_columns.size(); ++i) {
      plan.terms.push_back(
          RankTerm{order_columns[i], 1, statement.order_by[i].descending});
    }
    // The selected columns break ties; one already ordered by adds nothing.
    for (size_t i = 0; i < selected.size(); ++i) {
      if (std::find(order_columns.begin(), order_columns.end(), i) ==
          order_columns.end()) {
        plan.terms.push_back(RankTerm{i, 1, false});
      }
    }
  } else {
    plan.key_columns = order_columns;
    for (size_t i = 0; i < order_columns.size(); ++i) {
      plan.terms.push_back(RankTerm{i, 1, statement.order_by[i].descending});
    }
  }
  return plan;
}

// The rows a batch of whole images holds (row_batches.h), for `count` rows
// to deliver.
size_t BatchRowsFor(const QueryOptions& options, size_t count) {
  return options.batch_rows != 0
             ? options.batch_rows
             : std::max(SelectCursor::kMinBatchRows,
                        (count + SelectCursor::kMaxBatchPasses - 1) /
                            SelectCursor::kMaxBatchPasses);
}

// What the key scan copies of a row for `selected` (table positions): the
// stored bytes of those columns, or, where one has none or the table gives
// none, the whole image (row_copies.h).
std::optional<std::vector<size_t>> CopyProjection(
    const Table& table, const std::vector<size_t>& selected) {
  if (!table.gives_stored_values() || selected.empty()) return std::nullopt;
  const std::vector<Column>& columns = table.columns();
  for (size_t column : selected) {
    // A yes/no value is its null bit, with no stored bytes.
    if (column >= columns.size() ||
        columns[column].type == ColumnType::kBoolean)
      return std::nullopt;
  }
  std::vector<size_t> projection = selected;
  std::sort(projection.begin(), projection.end());
  projection.erase(std::unique(projection.begin(), projection.end()),
                   projection.end());
  return projection;
}

// The copy number of each row of `ordered` (row numbers in table order,
// among `rows`), where only the rows `copied` (ascending) were copied: the
// number of copied rows before it, counted on a bit per row.
Result<std::vector<uint32_t>> CopyNumbers(std::vector<uint32_t> ordered,
                                          const std::vector<uint32_t>& copied,
                                          size_t rows) {
  std::vector<uint64_t> marks((rows + 63) / 64, 0);
  for (uint32_t row : copied) {
    if (row >= rows) return InternalError("写した行がテーブルにありません。");
    marks[row / 64] |= uint64_t{1} << (row % 64);
  }
  std::vector<uint32_t> marks_before(marks.size());
  uint32_t count = 0;
  for (size_t w = 0; w < marks.size(); ++w) {
    marks_before[w] = count;
    count += static_cast<uint32_t>(std::popcount(marks[w]));
  }
  for (uint32_t& row : ordered) {
    const uint64_t bit = uint64_t{1} << (row % 64);
    if (row >= rows || (marks[row / 64] & bit) == 0)
      return InternalError("渡す行に写しがありません。");
    row = marks_before[row / 64] +
          static_cast<uint32_t>(std::popcount(marks[row / 64] & (bit - 1)));
  }
  return ordered;
}

}  // namespace

SelectCursor::~SelectCursor() = default;

Result<std::unique_ptr<SelectCursor>> SelectCursor::Open(
    const SelectStatement& statement, std::unique_ptr<Table> table,
    const Collator& collator, const QueryOptions& options) {
  std::unique_ptr<SelectCursor> cursor(new SelectCursor());
  cursor->table_ = std::move(table);
  const std::vector<Column>& columns = cursor->table_->columns();

  if (statement.all_columns) {
    for (size_t i = 0; i < columns.size(); ++i) cursor->selected_.push_back(i);
  } else {
    for (const std::string& name : statement.columns) {
      KESTROVA_ASSIGN_OR_RETURN(size_t position, FindColumn(columns, name));
      cursor->selected_.push_back(position);
    }
  }
  for (size_t position : cursor->selected_) {
    cursor->columns_.push_back(&columns[position]);
  }

  std::vector<size_t> order_columns;
  for (const OrderTerm& term : statement.order_by) {
    KESTROVA_ASSIGN_OR_RETURN(size_t position,
                              FindColumn(columns, term.column));
    if (statement.distinct) {
      auto it = std::find(cursor->selected_.begin(), cursor->selected_.end(),
                          position);
      if (it == cursor->selected_.end()) {
        return MakeError(ErrorNumber::kOrderByConflictsWithDistinct,
                         term.column);
      }
      position = static_cast<size_t>(it - cursor->selected_.begin());
    }
    order_columns.push_back(position);
  }

  if (statement.order_by.empty() && !statement.distinct) {
    KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<RowCursor> scan,
                              cursor->table_->Scan());
    KESTROVA_ASSIGN_OR_RETURN(
        cursor->rows_, StreamedRows::Start(std::move(scan), columns.size()));
  } else {
    KESTROVA_RETURN_IF_ERROR(
        cursor->Materialize(statement, order_columns, collator, options));
  }
  return cursor;
}

Status SelectCursor::Materialize(const SelectStatement& statement,
                                 const std::vector<size_t>& order_columns,
                                 const Collator& collator,
                                 const QueryOptions& options) {
  KeyPlan plan = PlanKeys(statement, selected_, order_columns);
  const size_t width = plan.key_columns.size();
  // (The one key column of a one-column DISTINCT is its selected column:
  // its first row of each value is the row delivered.)
  const bool only_new_values = statement.distinct && width == 1;
  KESTROVA_ASSIGN_OR_RETURN(
      KeyScan scan, ScanKeys(*table_, plan.key_columns, only_new_values,
                             std::make_unique<RowCopies>(
                                 CopyProjection(*table_, selected_),
                                 options.copy_memory_bytes, options.open_spill),
                             collator, options));

  // (At most every row is delivered.)
  KESTROVA_ASSIGN_OR_RETURN(
      std::vector<size_t> kept_keys,
      KeepValuesAndRank(statement, plan.key_columns,
                        BatchRowsFor(options, scan.rows), options, &scan));
  for (RankTerm& term : plan.terms)
    term.rank_count = scan.dictionaries[term.key].rank_count();
  KESTROVA_ASSIGN_OR_RETURN(IdArray table_ids,
                            KeptIdsAndRanks(kept_keys, &scan));

  const bool from_kept_values = DeliversFromKeptValues(statement);
  if (from_kept_values) scan.copies.reset();
  std::vector<uint32_t> ordered = OrderRows(
      std::move(scan.ids), width, scan.rows, plan.terms, statement.distinct,
      options.order_method, nullptr, options.sort_in_place_rows);
  IdArray delivered_ids = ArrangeKeptIds(ordered, kept_keys.size(), table_ids);
  table_ids = IdArray();
  auto kept = std::make_unique<KeptRows>(
      std::move(kept_index_of_column_), std::move(kept_values_),
      std::move(delivered_ids), ordered.size());
  if (from_kept_values) {
    rows_ = std::move(kept);
    return Status::Ok();
  }
  KESTROVA_ASSIGN_OR_RETURN(
      std::unique_ptr<RowBatches> batches,
      StartReadingBack(std::move(ordered), only_new_values, options, &scan));
  rows_ = std::make_unique<CopiedRows>(std::move(batches), std::move(kept),
                                       table_->columns().size());
  // The rows come from the key scan's copies, in one state with its keys
  // and, by the stamps, with the run's earlier queries. Where the scans
  // read a copy of the file kept in memory rather than the file, that copy
  // is compared with the file once the last row has been passed, so that a
  // change made at any time since the first read is found.
  confirm_at_end_ = true;
  return ConfirmIfAtEnd();
}

Status SelectCursor::ConfirmIfAtEnd() {
  if (!confirm_at_end_ || !rows_->at_end()) return Status::Ok();
  confirm_at_end_ = false;
  return table_->ConfirmState();
}

Result<std::vector<size_t>> SelectCursor::KeepValuesAndRank(
    const SelectStatement& statement, const std::vector<size_t>& key_columns,
    size_t batch_rows, const QueryOptions& options, KeyScan* scan) {
  // A key column whose values repeat enough keeps its distinct values, and
  // each delivered row its id, so that the value need not be decoded again
  // from the row: at most one distinct value per options.kept_value_rows
  // rows. Under DISTINCT every distinct value of a selected column is
  // delivered in at least one row, so a column with no more distinct
  // values than a batch holds rows keeps them too: they take no more room
  // than the batch of their rows' images would.
  const std::vector<Column>& columns = table_->columns();
  kept_index_of_column_.assign(columns.size(), -1);
  kept_values_.clear();
  std::vector<size_t> kept_keys;  // indexes into key_columns
  for (size_t k = 0; k < key_columns.size(); ++k) {
    const size_t column = key_columns[k];
    std::vector<Value> values;
    const size_t distinct = scan->dictionaries[k].size();
    const bool keep =
        options.keep_values && column < columns.size() &&
        kept_index_of_column_[column] < 0 &&
        (distinct <=
             scan->rows / std::max<size_t>(options.kept_value_rows, 1) ||
         (statement.distinct && distinct <= batch_rows));
    KESTROVA_RETURN_IF_ERROR(
        scan->dictionaries[k].Rank(keep ? &values : nullptr));
    if (keep && !values.empty()) {
      kept_index_of_column_[column] = static_cast<int>(kept_values_.size());
      kept_values_.push_back(std::move(values));
      kept_keys.push_back(k);
    }
  }
  return kept_keys;
}

bool SelectCursor::KeptIdsAreNarrow() const {
  bool narrow = true;
  for (const std::vector<Value>& values : kept_values_)
    narrow = narrow && values.size() <= IdArray::kNarrowLimit;
  return narrow;
}

Result<IdArray> SelectCursor::KeptIdsAndRanks(
    const std::vector<size_t>& kept_keys, KeyScan* scan) const {
  // The kept keys' ids in table order, two bytes each when every kept
  // column has few enough values; then each id gives way to its rank.
  const size_t width = scan->dictionaries.size();
  const size_t kept_width = kept_keys.size();
  std::vector<uint32_t>& ids = scan->ids;
  IdArray table_ids;
  table_ids.Reset(scan->rows * kept_width, KeptIdsAreNarrow());
  for (size_t r = 0; r < scan->rows; ++r) {
    for (size_t j = 0; j < kept_width; ++j)
      table_ids.Set(r * kept_width + j, ids[r * width + kept_keys[j]]);
  }
  for (size_t k = 0; k < width; ++k) {
    // (No rows: no ids, and no pointer to offset.)
    uint32_t* column = ids.empty() ? nullptr : ids.data() + k;
    KESTROVA_RETURN_IF_ERROR(
        scan->dictionaries[k].RankIds(column, width, scan->rows));
  }
  scan->dictionaries = std::vector<KeyDictionary>();
  scan->spill.reset();
  return table_ids;
}

bool SelectCursor::DeliversFromKeptValues(
    const SelectStatement& statement) const {
  // Under DISTINCT every selected column is a key column; when each keeps
  // its values, the rows are delivered from them alone, with no copies.
  bool from_kept_values = statement.distinct;
  for (size_t column : selected_) {
    from_kept_values = from_kept_values && kept_index_of_column_[column] >= 0;
  }
  return from_kept_values;
}

IdArray SelectCursor::ArrangeKeptIds(const std::vector<uint32_t>& ordered,
                                     size_t kept_width,
                                     const IdArray& table_ids) const {
  IdArray delivered;
  delivered.Reset(ordered.size() * kept_width, KeptIdsAreNarrow());
  for (size_t i = 0; i < ordered.size(); ++i) {
    for (size_t j = 0; j < kept_width; ++j) {
      delivered.Set(i * kept_width + j,
                    table_ids.Get(size_t{ordered[i]} * kept_width + j));
    }
  }
  return delivered;
}

Result<std::unique_ptr<RowBatches>> SelectCursor::StartReadingBack(
    std::vector<uint32_t> ordered, bool only_new_values,
    const QueryOptions& options, KeyScan* scan) const {
  if (only_new_values) {
    KESTROVA_ASSIGN_OR_RETURN(
        ordered, CopyNumbers(std::move(ordered), scan->copied, scan->rows));
  }
  scan->copied = std::vector<uint32_t>();
  // A batch of spilled copies takes the bytes of as many copies as the
  // rows it holds, with what it keeps beside each; it grows with the table
  // only up to kMaxBatchBytes: past that, memory stays bounded and a
  // larger table takes more passes over the spill file.
  const RowCopies& copies = *scan->copies;
  const size_t budget =
      options.batch_bytes != 0
          ? options.batch_bytes
          : static_cast<size_t>(std::min(
                static_cast<double>(kMaxBatchBytes),
                static_cast<double>(BatchRowsFor(options, ordered.size())) *
                    (copies.mean_bytes() + RowBatches::kBytesPerRow)));
  auto batches = std::make_unique<RowBatches>(
      table_.get(), std::move(scan->copies),
      options.batch_rows != 0 ? options.batch_rows : SIZE_MAX, budget,
      options.open_spill, options.before_reread);
  KESTROVA_RETURN_IF_ERROR(batches->Reset(std::move(ordered)));
  return batches;
}

Result<const Value*> SelectCursor::ReadValue(size_t position) {
  if (eof() || position >= selected_.size())
    return InternalError("行のない所で値を求められました。");
  return rows_->Value(selected_[position]);
}

Status SelectCursor::MoveNext() {
  if (eof()) return Status::Ok();
  KESTROVA_RETURN_IF_ERROR(rows_->Next());
  return ConfirmIfAtEnd();
}

void SelectCursor::Close() {
  rows_.reset();
  confirm_at_end_ = false;
  kept_values_ = std::vector<std::vector<Value>>();
  kept_index_of_column_.clear();
  columns_.clear();
  selected_.clear();
  table_.reset();
}

}  // namespace kestrova::query
