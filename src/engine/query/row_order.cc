#include "engine/query/row_order.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "engine/query/radix_sort.h"

namespace kestrova::query {
namespace {

// A term's field of row `row`.
uint64_t Field(const std::vector<uint32_t>& ranks, size_t key_count, size_t row,
               const RankTerm& term) {
  const uint32_t rank = ranks[row * key_count + term.key];
  return term.descending ? term.rank_count - 1 - rank : rank;
}

// The packed word of a row: its fields, then its number, then (with
// `tag_bits` 16) its tag.
std::vector<uint32_t> OrderPacked(std::vector<uint32_t> ranks, size_t key_count,
                                  size_t rows,
                                  const std::vector<RankTerm>& terms,
                                  bool distinct, int row_bits,
                                  std::vector<uint16_t>* tags) {
  const int tag_bits = tags != nullptr ? 16 : 0;
  std::vector<uint64_t> packed(rows);
  for (size_t r = 0; r < rows; ++r) {
    uint64_t word = 0;
    for (const RankTerm& term : terms) {
      word =
          (word << BitsFor(term.rank_count)) | Field(ranks, key_count, r, term);
    }
    word = (row_bits == 0 ? word : (word << row_bits)) | r;
    if (tags != nullptr) word = (word << tag_bits) | (*tags)[r];
    packed[r] = word;
  }
  ranks = std::vector<uint32_t>();
  if (tags != nullptr) *tags = std::vector<uint16_t>();
  // The words were made in table order, so the row number and the tag
  // below it are in order already: only the terms need sorting.
  const int low_bits = row_bits + tag_bits;
  RadixSort(&packed, low_bits);
  const uint64_t row_mask =
      row_bits == 0 ? 0 : (~uint64_t{0} >> (64 - row_bits));
  std::vector<uint32_t> ordered;
  ordered.reserve(rows);
  for (size_t i = 0; i < rows; ++i) {
    // Equal terms lie side by side, the first in table order first.
    if (distinct && i > 0 &&
        (packed[i] >> low_bits) == (packed[i - 1] >> low_bits)) {
      continue;
    }
    ordered.push_back(
        static_cast<uint32_t>((packed[i] >> tag_bits) & row_mask));
    if (tags != nullptr) tags->push_back(static_cast<uint16_t>(packed[i]));
  }
  return ordered;
}

std::vector<uint32_t> OrderCompared(const std::vector<uint32_t>& ranks,
                                    size_t key_count, size_t rows,
                                    const std::vector<RankTerm>& terms,
                                    bool distinct) {
  std::vector<uint32_t> ordered(rows);
  for (size_t r = 0; r < rows; ++r) ordered[r] = static_cast<uint32_t>(r);
  auto compare = [&](uint32_t a, uint32_t b) {
    for (const RankTerm& term : terms) {
      const uint64_t fa = Field(ranks, key_count, a, term);
      const uint64_t fb = Field(ranks, key_count, b, term);
      if (fa != fb) return fa < fb ? -1 : 1;
    }
    return 0;
  };
  std::sort(ordered.begin(), ordered.end(), [&](uint32_t a, uint32_t b) {
    const int c = compare(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  if (!distinct) return ordered;
  size_t kept = 0;
  for (size_t i = 0; i < rows; ++i) {
    if (i == 0 || compare(ordered[kept - 1], ordered[i]) != 0)
      ordered[kept++] = ordered[i];
  }
  ordered.resize(kept);
  return ordered;
}

}  // namespace

int BitsFor(uint64_t count) {
  return count <= 1 ? 0 : std::bit_width(count - 1);
}

std::vector<uint32_t> OrderRows(std::vector<uint32_t> ranks, size_t key_count,
                                size_t rows, const std::vector<RankTerm>& terms,
                                bool distinct, OrderMethod method,
                                std::vector<uint16_t>* tags) {
  int term_bits = 0;
  for (const RankTerm& term : terms) term_bits += BitsFor(term.rank_count);
  const int row_bits = BitsFor(rows);
  const int tag_bits = tags != nullptr ? 16 : 0;
  std::vector<uint32_t> ordered;
  const bool carried = method == OrderMethod::kPackedWhenItFits &&
                       term_bits + row_bits + tag_bits <= 64;
  if (carried) {
    ordered = OrderPacked(std::move(ranks), key_count, rows, terms, distinct,
                          row_bits, tags);
  } else if (method == OrderMethod::kPackedWhenItFits &&
             term_bits + row_bits <= 64) {
    ordered = OrderPacked(std::move(ranks), key_count, rows, terms, distinct,
                          row_bits, nullptr);
  } else {
    ordered = OrderCompared(ranks, key_count, rows, terms, distinct);
  }
  if (tags != nullptr && !carried) {
    // Not carried in the words: gathered now.
    std::vector<uint16_t> delivered(ordered.size());
    for (size_t i = 0; i < ordered.size(); ++i)
      delivered[i] = (*tags)[ordered[i]];
    *tags = std::move(delivered);
  }
  ordered.shrink_to_fit();
  return ordered;
}

}  // namespace kestrova::query
