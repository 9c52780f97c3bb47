#include "engine/query/key_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/query/testing/memory_spill_file.h"
#include "testing/test_seed.h"

namespace kestrova::query {
namespace {

// Runs of keys, each key with its id in its run (1 .. size).
using Runs = std::vector<std::vector<std::string>>;

// Writes each run's keys sorted, with their ids, as a dictionary spills
// them; `edit` may change a run's records before they are written.
std::vector<SpilledRun> Spill(
    const Runs& runs, SpillFile* file,
    const std::function<
        void(size_t, std::vector<std::pair<std::string, uint32_t>>*)>& edit =
        nullptr) {
  std::vector<SpilledRun> spilled;
  uint64_t at = 0;
  size_t ranks_at = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    std::vector<std::pair<std::string, uint32_t>> records;
    for (size_t i = 0; i < runs[r].size(); ++i)
      records.emplace_back(runs[r][i], static_cast<uint32_t>(i + 1));
    std::sort(records.begin(), records.end());
    if (edit) edit(r, &records);
    std::string bytes;
    for (const auto& [key, id] : records) AppendRunRecord(key, id, &bytes);
    EXPECT_TRUE(file->Append(bytes).ok());
    SpilledRun run;
    run.begin = at;
    run.end = at + bytes.size();
    run.values = static_cast<uint32_t>(runs[r].size());
    run.ranks_at = ranks_at;
    spilled.push_back(run);
    at = run.end;
    ranks_at += runs[r].size() + 1;
  }
  return spilled;
}

// The merge against the plainest ranking: every key of every run sorted
// together, equal keys one rank.
TEST(KeyMergeTest, RanksMatchOneSortOfEveryKey) {
  const test_support::TestSeed seed;
  std::mt19937_64 gen(seed.value());
  for (int trial = 0; trial < 300; ++trial) {
    Runs runs(1 + gen() % 6);
    for (auto& run : runs) {
      // Distinct keys within a run, of three letters and 0 to 12 bytes, so
      // that keys repeat across runs, the eight-byte prefixes tie and
      // shorter keys prefix longer ones.
      std::vector<std::string> keys;
      const size_t count = gen() % 30;
      while (keys.size() < count) {
        std::string key(gen() % 13, '\0');
        for (char& c : key) c = static_cast<char>('a' + gen() % 3);
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
          keys.push_back(key);
      }
      run = keys;
    }
    auto file = MemorySpillFile();
    const std::vector<SpilledRun> spilled = Spill(runs, file.get());
    std::vector<uint32_t> ranks(
        spilled.empty() ? 0 : spilled.back().ranks_at + runs.back().size() + 1,
        0);
    Result<uint32_t> count =
        MergeRuns(file.get(), spilled, 1 + gen() % 100000, &ranks);
    ASSERT_TRUE(count.ok()) << count.error().ToString();

    std::vector<std::string> all;
    for (const auto& run : runs) all.insert(all.end(), run.begin(), run.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    EXPECT_EQ(*count, all.size() + 1);
    for (size_t r = 0; r < runs.size(); ++r) {
      for (size_t i = 0; i < runs[r].size(); ++i) {
        const auto want = static_cast<uint32_t>(
            std::lower_bound(all.begin(), all.end(), runs[r][i]) - all.begin() +
            1);
        EXPECT_EQ(ranks[spilled[r].ranks_at + i + 1], want)
            << "trial " << trial << ", run " << r << ", key " << runs[r][i];
      }
    }
  }
}

// A spilled run that does not hold what its dictionary wrote is our own
// fault, never the database's: 3000 (and a stop in a debugging build).
TEST(KeyMergeTest, ABrokenRunIsAnInternalError) {
  using Records = std::vector<std::pair<std::string, uint32_t>>;
  const Runs runs = {{"b", "a", "c"}, {"a", "d"}};
  const struct {
    const char* what;
    std::function<void(size_t, Records*)> edit;
  } cases[] = {
      {"an id met twice",
       [](size_t r, Records* records) {
         if (r == 0) (*records)[2].second = (*records)[0].second;
       }},
      {"id 0",
       [](size_t r, Records* records) {
         if (r == 1) (*records)[0].second = 0;
       }},
      {"an id past the run's values",
       [](size_t r, Records* records) {
         if (r == 1) (*records)[1].second = 3;
       }},
      {"a record missing",
       [](size_t r, Records* records) {
         if (r == 0) records->pop_back();
       }},
      {"a record too many",
       [](size_t r, Records* records) {
         if (r == 1) records->push_back({"e", 1});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = MemorySpillFile();
    const std::vector<SpilledRun> spilled = Spill(runs, file.get(), c.edit);
    std::vector<uint32_t> ranks(7, 0);
#ifdef NDEBUG
    Result<uint32_t> count = MergeRuns(file.get(), spilled, 4096, &ranks);
    ASSERT_FALSE(count.ok());
    EXPECT_EQ(count.error().number(), 3000) << count.error().ToString();
#else
    // A debugging build stops at an internal error.
    EXPECT_DEATH((void)MergeRuns(file.get(), spilled, 4096, &ranks),
                 "internal error");
#endif
  }
}

}  // namespace
}  // namespace kestrova::query
