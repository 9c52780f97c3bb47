// The delivery order of a sorted query, from the ranks of its rows' key
// values: a pure function, so that it can be compared with a plain sort.
//
// Rows come by the terms, first term first, then in table order (a stable
// sort). A term orders by the rank of its key column, or for a descending
// term by the mirror of that rank, which also puts Null (rank 0) last.
// Under DISTINCT, of the rows equal on every term only the first in table
// order is kept.
//
// When the terms' ranks and the row number fit in one 64-bit word they are
// packed into one and sorted as integers (radix_sort.h); otherwise rows
// are compared term by term. With two key columns the words are made in
// the ranks' own storage (two 32-bit ranks take a word's bytes), and a
// table of many rows is sorted in place rather than with the radix sort's
// second buffer, so that the sort holds a word and a row number a row.

#ifndef KESTROVA_ENGINE_QUERY_ROW_ORDER_H_
#define KESTROVA_ENGINE_QUERY_ROW_ORDER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrova::query {

struct RankTerm {
  size_t key = 0;           // the key column whose ranks it orders by
  uint32_t rank_count = 1;  // its ranks run from 0 to rank_count - 1
  bool descending = false;
};

// How to order: the packed words whenever they fit, or always by the
// comparison of terms (tests use it to reach that path on small tables).
enum class OrderMethod { kPackedWhenItFits, kCompareTerms };

// `ranks` holds row r's rank of key column k at r * key_count + k, for
// `rows` rows. Gives the row numbers (in table order) in delivery order.
// `tags`, when given, holds a tag of each row (by row number) and is left
// holding the tags of the delivered rows, in delivery order; the packed
// words carry them where they have room, so that the sort needs no second
// array of them.
// The packed words of at least `in_place_rows` rows are sorted in place.
inline constexpr size_t kSortInPlaceRows = size_t{1} << 22;

std::vector<uint32_t> OrderRows(
    std::vector<uint32_t> ranks, size_t key_count, size_t rows,
    const std::vector<RankTerm>& terms, bool distinct,
    OrderMethod method = OrderMethod::kPackedWhenItFits,
    std::vector<uint16_t>* tags = nullptr,
    size_t in_place_rows = kSortInPlaceRows);

// Bits needed for the numbers 0 .. count - 1.
int BitsFor(uint64_t count);

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_ROW_ORDER_H_
