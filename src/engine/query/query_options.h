// What tests may set of a query's working (select_cursor.h); the program
// leaves every option as it is.

#ifndef KESTROVA_ENGINE_QUERY_QUERY_OPTIONS_H_
#define KESTROVA_ENGINE_QUERY_QUERY_OPTIONS_H_

#include <cstddef>
#include <functional>

#include "engine/query/row_copies.h"
#include "engine/query/row_order.h"
#include "engine/query/spill_file.h"

namespace kestrova::query {

// The bytes of distinct values a query's key dictionaries hold between
// them before one spills a run (key_dictionary.h).
inline constexpr size_t kDefaultDictionaryRunBytes = size_t{8} << 20;

struct QueryOptions {
  // Rows a batch of spilled row copies holds at most; 0 chooses as
  // SelectCursor says. Under DISTINCT it also bounds the distinct values a
  // column keeps.
  size_t batch_rows = 0;
  // Bytes a batch of spilled row copies is sized to hold; 0: what
  // batch_rows copies would take.
  size_t batch_bytes = 0;
  // The bytes of row copies the key scan keeps in memory; past them they
  // go to a spill file (row_copies.h).
  size_t copy_memory_bytes = kDefaultCopyMemoryBytes;
  OrderMethod order_method = OrderMethod::kPackedWhenItFits;
  // Rows from which the packed words are sorted in place (row_order.h).
  size_t sort_in_place_rows = kSortInPlaceRows;
  // A key column keeps its distinct values for delivery when it has at
  // most one per this many rows.
  size_t kept_value_rows = 8;
  // False: no column keeps its values, every value comes from the copies.
  bool keep_values = true;
  // The bytes the key columns' dictionaries hold between them before one
  // spills a run of its distinct values (key_dictionary.h); each column
  // has an equal share.
  size_t dictionary_run_bytes = kDefaultDictionaryRunBytes;
  // Opens each spill file; empty: OpenSpillFile().
  SpillOpener open_spill;
  // Called before each pass over the spilled row copies.
  std::function<void()> before_reread;
};

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_QUERY_OPTIONS_H_
