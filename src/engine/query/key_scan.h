// The key scan of a sorted query: one pass over the table that gives each
// row the id of each of its key values among the distinct values of its
// column (key_dictionary.h), copies each row that may be delivered
// (row_copies.h) and takes the stamp of them all (row_check.h).
//
// Text keys are told apart by the bytes they are stored as where the table
// gives them, so that only distinct texts are decoded; the other key
// columns are decoded.

#ifndef KESTROVA_ENGINE_QUERY_KEY_SCAN_H_
#define KESTROVA_ENGINE_QUERY_KEY_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/error.h"
#include "engine/jet/table.h"
#include "engine/query/key_dictionary.h"
#include "engine/query/query_options.h"
#include "engine/query/row_copies.h"
#include "engine/query/spill_file.h"
#include "text/collation.h"

namespace kestrova::query {

struct KeyScan {
  size_t rows = 0;
  // One dictionary per key column; row r's ids are at
  // [r * width, (r + 1) * width) of `ids`, width being the key columns.
  std::vector<KeyDictionary> dictionaries;
  std::vector<uint32_t> ids;
  // Where the dictionaries' closed runs lie (opened when first written):
  // the file goes with the scan.
  std::unique_ptr<SpillWriter> spill;
  // The copies of the rows that may be delivered: every row, or, when only
  // the rows of new values may be, those rows, whose row numbers `copied`
  // holds in ascending order.
  std::unique_ptr<RowCopies> copies;
  std::vector<uint32_t> copied;
};

// Scans `table` for the values of `key_columns` (positions in the table),
// in dictionary runs of options.dictionary_run_bytes, spilled through
// options.open_spill (key_dictionary.h; `collator` makes their sort keys),
// and copies the rows into `copies`. With `only_new_values` (DISTINCT of
// one column) only a row whose value is new in its run is copied: only it
// can be the first of its value in table order, which is the row
// delivered. The stamp goes to table.CheckScanStamp(). Fails with the
// error of a read, of a decode or of a spill file, 3197 from the stamp, or
// 3000 when the table has more rows than a row number holds.
Result<KeyScan> ScanKeys(jet::Table& table,
                         const std::vector<size_t>& key_columns,
                         bool only_new_values,
                         std::unique_ptr<RowCopies> copies,
                         const Collator& collator, const QueryOptions& options);

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_KEY_SCAN_H_
