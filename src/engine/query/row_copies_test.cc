#include "engine/query/row_copies.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/query/length_prefix.h"
#include "engine/query/testing/memory_spill_file.h"
#include "testing/test_seed.h"

namespace kestrova::query {
namespace {

// A copy as RowCopies writes one: its length, then its bytes.
std::string Copy(const std::string& payload) {
  std::string copy;
  AppendLength(payload.size(), &copy);
  return copy + payload;
}

// Copies of random sizes (some past the reader's stretch) laid out in
// extents of a spill file, with gaps of other bytes between them, read
// back in order.
TEST(CopyReaderTest, GivesEveryCopyOfItsExtentsInOrder) {
  const test_support::TestSeed seed;
  std::mt19937_64 gen(seed.value());
  for (int trial = 0; trial < 40; ++trial) {
    auto file = MemorySpillFile();
    std::vector<std::string> copies;
    std::vector<Extent> extents;
    uint64_t end = 0;
    const int extent_count = 1 + static_cast<int>(gen() % 6);
    for (int e = 0; e < extent_count; ++e) {
      const std::string gap(gen() % 100, 'x');
      ASSERT_TRUE(file->Append(gap).ok());
      end += gap.size();
      Extent extent{end, end};
      const int count = static_cast<int>(gen() % 50);
      for (int c = 0; c < count; ++c) {
        const size_t size =
            gen() % 20 == 0 ? (size_t{1} << 20) + gen() % 5000 : gen() % 300;
        std::string payload(size, static_cast<char>(gen()));
        for (size_t at = 0; at < payload.size(); at += 1 + gen() % 64)
          payload[at] = static_cast<char>(gen());
        const std::string copy = Copy(payload);
        ASSERT_TRUE(file->Append(copy).ok());
        end += copy.size();
        copies.push_back(copy);
      }
      extent.end = end;
      extents.push_back(extent);
    }
    CopyReader reader(file.get(), extents);
    for (size_t i = 0; i < copies.size(); ++i) {
      Result<std::string_view> got = reader.Next();
      ASSERT_TRUE(got.ok()) << got.error().ToString();
      ASSERT_EQ(*got, copies[i]) << "trial " << trial << ", copy " << i;
    }
  }
}

}  // namespace
}  // namespace kestrova::query
