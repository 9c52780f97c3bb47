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

// Two ranks side by side are the bytes of one packed word: with two key
// columns the words are made over the ranks they come from, each word
// written once both ranks of its row are read. The storage is read as
// words through a type that may alias it (GCC's and Clang's may_alias),
// at the alignment of the ranks.
using AliasedWord = uint64_t __attribute__((__may_alias__, __aligned__(4)));
static_assert(sizeof(AliasedWord) == 2 * sizeof(uint32_t));

// The packed word of row `r`: its fields, then its number.
uint64_t PackedWord(const uint32_t* ranks, size_t key_count, size_t r,
                    const std::vector<RankTerm>& terms, int row_bits) {
  uint64_t word = 0;
  for (const RankTerm& term : terms) {
    const uint32_t rank = ranks[r * key_count + term.key];
    word = (word << BitsFor(term.rank_count)) |
           (term.descending ? term.rank_count - 1 - rank : rank);
  }
  return (row_bits == 0 ? word : (word << row_bits)) | r;
}

// Sorts the `rows` packed words at `words`, whose lowest `low_bits` bits
// count up already: in place when there are at least `in_place_rows` (each
// word holds its row number, so no two are equal and the order is the
// radix sort's), else by the radix sort through `buffer`.
template <typename Word>
void SortWords(Word* words, size_t rows, int low_bits, size_t in_place_rows) {
  if (rows >= in_place_rows) {
    std::sort(words, words + rows);
    return;
  }
  std::vector<uint64_t> buffer(words, words + rows);
  RadixSort(&buffer, low_bits);
  std::copy(buffer.begin(), buffer.end(), words);
}

// The row numbers of the sorted words at `words`, the first of each run
// of equal terms under DISTINCT; with `tag_bits` 16 their tags too.
template <typename Word>
std::vector<uint32_t> RowsOfWords(const Word* words, size_t rows, bool distinct,
                                  int row_bits, int tag_bits,
                                  std::vector<uint16_t>* tags) {
  const int low_bits = row_bits + tag_bits;
  const uint64_t row_mask =
      row_bits == 0 ? 0 : (~uint64_t{0} >> (64 - row_bits));
  std::vector<uint32_t> ordered;
  ordered.reserve(rows);
  for (size_t i = 0; i < rows; ++i) {
    const uint64_t word = words[i];
    // Equal terms lie side by side, the first in table order first.
    if (distinct && i > 0 &&
        (word >> low_bits) == (uint64_t{words[i - 1]} >> low_bits)) {
      continue;
    }
    ordered.push_back(static_cast<uint32_t>((word >> tag_bits) & row_mask));
    if (tags != nullptr) tags->push_back(static_cast<uint16_t>(word));
  }
  return ordered;
}

// The packed words of the rows: their fields, then their number, then
// (with `tags`) their tag, 16 bits.
std::vector<uint32_t> OrderPacked(std::vector<uint32_t> ranks, size_t key_count,
                                  size_t rows,
                                  const std::vector<RankTerm>& terms,
                                  bool distinct, int row_bits,
                                  std::vector<uint16_t>* tags,
                                  size_t in_place_rows) {
  if (key_count == 2 && tags == nullptr && ranks.size() == 2 * rows) {
    AliasedWord* words = reinterpret_cast<AliasedWord*>(ranks.data());
    for (size_t r = 0; r < rows; ++r)
      words[r] = PackedWord(ranks.data(), key_count, r, terms, row_bits);
    // The words were made in table order, so the row number below the
    // terms is in order already: only the terms need sorting.
    SortWords(words, rows, row_bits, in_place_rows);
    return RowsOfWords(words, rows, distinct, row_bits, 0, nullptr);
  }
  const int tag_bits = tags != nullptr ? 16 : 0;
  std::vector<uint64_t> packed(rows);
  for (size_t r = 0; r < rows; ++r) {
    uint64_t word = PackedWord(ranks.data(), key_count, r, terms, row_bits);
    if (tags != nullptr) word = (word << tag_bits) | (*tags)[r];
    packed[r] = word;
  }
  ranks = std::vector<uint32_t>();
  if (tags != nullptr) *tags = std::vector<uint16_t>();
  // The row number and the tag below it are in order already.
  SortWords(packed.data(), rows, row_bits + tag_bits, in_place_rows);
  return RowsOfWords(packed.data(), rows, distinct, row_bits, tag_bits, tags);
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
                                std::vector<uint16_t>* tags,
                                size_t in_place_rows) {
  int term_bits = 0;
  for (const RankTerm& term : terms) term_bits += BitsFor(term.rank_count);
  const int row_bits = BitsFor(rows);
  const int tag_bits = tags != nullptr ? 16 : 0;
  std::vector<uint32_t> ordered;
  const bool carried = method == OrderMethod::kPackedWhenItFits &&
                       term_bits + row_bits + tag_bits <= 64;
  if (carried) {
    ordered = OrderPacked(std::move(ranks), key_count, rows, terms, distinct,
                          row_bits, tags, in_place_rows);
  } else if (method == OrderMethod::kPackedWhenItFits &&
             term_bits + row_bits <= 64) {
    ordered = OrderPacked(std::move(ranks), key_count, rows, terms, distinct,
                          row_bits, nullptr, in_place_rows);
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
