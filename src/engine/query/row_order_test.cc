#include "engine/query/row_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/query/radix_sort.h"
#include "testing/test_seed.h"

namespace kestrova::query {
namespace {

// The order as plainly as it can be had: a stable sort on the fields,
// then the first of each run of equal rows.
std::vector<uint32_t> PlainOrder(const std::vector<uint32_t>& ranks,
                                 size_t key_count, size_t rows,
                                 const std::vector<RankTerm>& terms,
                                 bool distinct) {
  auto fields = [&](uint32_t row) {
    std::vector<uint64_t> out;
    for (const RankTerm& term : terms) {
      const uint32_t rank = ranks[row * key_count + term.key];
      out.push_back(term.descending ? term.rank_count - 1 - rank : rank);
    }
    return out;
  };
  std::vector<uint32_t> order(rows);
  for (size_t r = 0; r < rows; ++r) order[r] = static_cast<uint32_t>(r);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return fields(a) < fields(b);
  });
  std::vector<uint32_t> out;
  for (size_t i = 0; i < order.size(); ++i) {
    if (distinct && i > 0 && fields(order[i]) == fields(order[i - 1])) continue;
    out.push_back(order[i]);
  }
  return out;
}

TEST(RowOrderTest, EveryMethodMatchesAPlainStableSort) {
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  auto below = [&](uint64_t n) {
    return std::uniform_int_distribution<uint64_t>(0, n - 1)(random);
  };
  for (int round = 0; round < 1000; ++round) {
    const size_t key_count = 1 + below(3);
    const size_t rows = below(4) == 0 ? below(3) : below(200);
    // Each key's ranks, some so many that the packed word cannot hold
    // them; small ranks are drawn often, so that ties stay common.
    std::vector<uint32_t> counts(key_count);
    for (uint32_t& count : counts) {
      count = below(8) == 0 ? static_cast<uint32_t>(1u << (20 + below(12)))
                            : static_cast<uint32_t>(1 + below(9));
    }
    std::vector<uint32_t> ranks(rows * key_count);
    for (size_t r = 0; r < rows; ++r) {
      for (size_t k = 0; k < key_count; ++k) {
        ranks[r * key_count + k] = static_cast<uint32_t>(
            below(2) == 0 ? below(std::min<uint32_t>(counts[k], 3))
                          : below(counts[k]));
      }
    }
    std::vector<RankTerm> terms;
    for (size_t t = 0; t < 1 + below(4); ++t) {
      const size_t key = below(key_count);
      terms.push_back(RankTerm{key, counts[key], below(2) == 0});
    }
    const bool distinct = below(2) == 0;
    const std::vector<uint32_t> want =
        PlainOrder(ranks, key_count, rows, terms, distinct);
    for (OrderMethod method :
         {OrderMethod::kPackedWhenItFits, OrderMethod::kCompareTerms}) {
      // The packed words sorted by the radix sort, or in place.
      for (size_t in_place_rows : {kSortInPlaceRows, size_t{0}}) {
        ASSERT_EQ(OrderRows(ranks, key_count, rows, terms, distinct, method,
                            nullptr, in_place_rows),
                  want)
            << "round " << round << ", " << rows << " rows, distinct "
            << distinct << ", method " << static_cast<int>(method)
            << ", in place from " << in_place_rows << " rows";
      }
    }
  }
}

TEST(RadixSortTest, SortsWordsOfAnyWidth) {
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  for (int bits : {0, 1, 11, 12, 33, 34, 52, 63, 64}) {
    std::vector<uint64_t> keys(500);
    for (uint64_t& key : keys) {
      key = bits == 0 ? 0 : random() >> (64 - bits);
    }
    std::vector<uint64_t> want = keys;
    std::sort(want.begin(), want.end());
    RadixSort(&keys);
    EXPECT_EQ(keys, want) << bits << " bits";
  }
}

// Words whose low bits count up (a row number) are sorted on the bits above
// only; words that break that promise are still sorted whole.
TEST(RadixSortTest, LowBitsInOrderAreKeptAndABrokenPromiseStillSorts) {
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  for (int round = 0; round < 200; ++round) {
    const int low_bits = static_cast<int>(random() % 40);
    const int high_bits = static_cast<int>(random() % (64 - low_bits + 1));
    const size_t count = random() % 3000;
    const bool keep_promise = round % 4 != 3;
    std::vector<uint64_t> keys(count);
    uint64_t low = 0;
    for (size_t i = 0; i < count; ++i) {
      if (low_bits > 0) {
        low = keep_promise ? std::min<uint64_t>(low + random() % 3,
                                                (uint64_t{1} << low_bits) - 1)
                           : random() & ((uint64_t{1} << low_bits) - 1);
      }
      // Half the rounds with few distinct high parts, so that ties are many.
      uint64_t high = high_bits == 0 ? 0 : random() >> (64 - high_bits);
      if (round % 2 == 0) high %= 7;
      keys[i] = (low_bits == 0 ? high : high << low_bits) | low;
    }
    std::vector<uint64_t> want = keys;
    std::sort(want.begin(), want.end());
    RadixSort(&keys, low_bits);
    ASSERT_EQ(keys, want) << "round " << round << ", low bits " << low_bits
                          << ", promise kept " << keep_promise;
  }
}

}  // namespace
}  // namespace kestrova::query
