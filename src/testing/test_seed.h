// The seed of a randomised test: a fresh one on every run, so that runs
// together cover more inputs than any fixed seed, named in every failure
// of the test, and taken from KESTROVA_TEST_SEED when that is set, so
// that a failure can be run again with the inputs that showed it:
//
//   KESTROVA_TEST_SEED=1234 ctest --preset linux -R RowOrder

#ifndef KESTROVA_TESTING_TEST_SEED_H_
#define KESTROVA_TESTING_TEST_SEED_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace kestrova::test_support {

inline constexpr char kTestSeedVariable[] = "KESTROVA_TEST_SEED";

// The seed given in KESTROVA_TEST_SEED, or a fresh one.
inline uint64_t SeedOfThisRun() {
  if (const char* given = std::getenv(kTestSeedVariable)) {
    return std::strtoull(given, nullptr, 10);
  }
  return (static_cast<uint64_t>(std::random_device()()) << 32) |
         std::random_device()();
}

// A seed for the test that makes one: every failure while it lives names
// it as "KESTROVA_TEST_SEED=<seed>".
class TestSeed {
 public:
  explicit TestSeed(const char* file = __builtin_FILE(),
                    int line = __builtin_LINE())
      : value_(SeedOfThisRun()),
        trace_(file, line,
               std::string(kTestSeedVariable) + "=" + std::to_string(value_)) {}
  TestSeed(const TestSeed&) = delete;
  TestSeed& operator=(const TestSeed&) = delete;

  uint64_t value() const { return value_; }

 private:
  uint64_t value_;
  ::testing::ScopedTrace trace_;
};

}  // namespace kestrova::test_support

#endif  // KESTROVA_TESTING_TEST_SEED_H_
