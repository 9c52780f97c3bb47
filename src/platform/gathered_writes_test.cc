/*
 * Drives GatherWrites over a recording file that can be told to fail, and checks what reached it,
 * when it was committed and when it was destroyed. Each test owns a Beneath, passes it to
 * Gathered, and then works through the returned file alone. Fixed cases cover block sizes and each
 * place a failure can arise; a random test compares the result with a plain concatenation of the
 * appended bytes.
 */
#include "platform/gathered_writes.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "testing/test_seed.h"

namespace kestrova {
namespace {

// What the file beneath saw. It outlives the file, so that a test can
// tell whether the file was dropped.
struct Beneath {
  std::string bytes;
  int appends = 0;
  // Only the Append with this index fails; the next one would succeed, which is how a wrongly
  // repeated write would show up.
  int failing_append = -1;  // this Append fails (counted from 0); -1 none
  bool fail_commit = false;
  bool committed = false;
  bool dropped = false;
};

// Holds a reference and writes to it even in the destructor, so the Beneath must be declared
// before the file that uses it.
class RecordingFile final : public ReplacementFile {
 public:
  explicit RecordingFile(Beneath& beneath) : beneath_(beneath) {}
  ~RecordingFile() override { beneath_.dropped = true; }

  Status Append(std::string_view bytes) override {
    // The count goes up for a failing call too, and the old value is compared. It starts at 0, so
    // -1 never matches. A failing call records no bytes.
    if (beneath_.appends++ == beneath_.failing_append) {
      return MakeError(ErrorNumber::kDiskFull, "beneath");
    }
    beneath_.bytes.append(bytes);
    return Status::Ok();
  }
  Status Commit() override {
    if (beneath_.fail_commit) return MakeError(ErrorNumber::kDeviceIo, "move");
    beneath_.committed = true;
    return Status::Ok();
  }

 private:
  Beneath& beneath_;
};

std::unique_ptr<ReplacementFile> Gathered(Beneath& beneath) {
  return GatherWrites(std::make_unique<RecordingFile>(beneath));
}

TEST(GatheredWritesTest, BlocksThenTheRestAtCommit) {
  Beneath beneath;
  auto file = Gathered(beneath);
  const std::string line(1000, 'x');
  std::string all;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(file->Append(line).ok());
    all += line;
  }
  // A block is handed on once 65536 bytes are reached, which takes 66 lines of 1000. 200 lines
  // therefore make 3 blocks of 66000 bytes and leave 2000 for Commit; the division also gives 3.
  EXPECT_EQ(beneath.appends, 200 * 1000 / kReplacementBlockSize);
  ASSERT_TRUE(file->Commit().ok());
  EXPECT_EQ(beneath.bytes, all);
  EXPECT_TRUE(beneath.committed);
}

// A write that fails once, and would go through if tried again, must not
// let a later Commit put a file with a hole in place.
TEST(GatheredWritesTest, FirstFailureSticksAndDropsTheFile) {
  // A block is 16 appends of 4096 bytes. In the first case the second block fails at the 32nd of
  // 48 appends, leaving 16 to meet the kept error. The other two append only 8 times, so nothing
  // reaches the file beneath before Commit.
  const struct {
    const char* what;
    int failing_append;
    bool fail_commit;
    size_t appended_before_commit;
  } cases[] = {
      {"a block in the middle", 1, false, 3 * kReplacementBlockSize},
      {"the rest at Commit", 0, false, kReplacementBlockSize / 2},
      {"the move itself", -1, true, kReplacementBlockSize / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Beneath beneath;
    beneath.failing_append = c.failing_append;
    beneath.fail_commit = c.fail_commit;
    auto file = Gathered(beneath);
    Status first;
    for (size_t done = 0; done < c.appended_before_commit; done += 4096) {
      const Status status = file->Append(std::string(4096, 'a'));
      if (first.ok() && !status.ok()) {
        first = status;
        // Checked while the outer file is still alive, so the drop must come from the failure and
        // not from the end of the scope.
        EXPECT_TRUE(beneath.dropped) << "the temporary file outlived a failure";
      } else if (!first.ok()) {
        ASSERT_FALSE(status.ok()) << "an Append after a failure succeeded";
        EXPECT_EQ(status.error(), first.error());
      }
    }
    const Status commit = file->Commit();
    ASSERT_FALSE(commit.ok());
    // When no Append failed, the failure arises in Commit itself and there is no earlier error to
    // compare with.
    if (!first.ok()) {
      EXPECT_EQ(commit.error(), first.error());
    }
    EXPECT_FALSE(beneath.committed);
    EXPECT_TRUE(beneath.dropped);
    // A second Commit must repeat the kept error, although the file beneath is already gone.
    const Status again = file->Commit();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), commit.error());
    EXPECT_FALSE(file->Append("more").ok());
  }
}

// Against the plainest file there is: every byte appended, in order, and
// the first failure repeated from then on.
TEST(GatheredWritesTest, MatchesWritingEveryAppendAtOnce) {
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Beneath beneath;
    // The modulo gives 0 to 4, so the index runs from -1 to 3. A round with few bytes may never
    // reach the chosen index, and its Commit then succeeds.
    beneath.failing_append =
        static_cast<int>(random() % 5) - 1;  // none, or one of the first four
    auto file = Gathered(beneath);
    std::string all;
    Status first;
    const int calls = static_cast<int>(random() % 40);
    for (int i = 0; i < calls; ++i) {
      // About one append in four may be up to 131071 bytes, more than a whole block; the others
      // stay below 200. Empty appends can occur as well.
      const size_t size = random() % 4 == 0
                              ? random() % (2 * kReplacementBlockSize)
                              : random() % 200;
      // The letter changes with each call, so bytes handed on in the wrong order would differ from
      // the expected text.
      const std::string bytes(size, static_cast<char>('a' + i % 26));
      all += bytes;
      const Status status = file->Append(bytes);
      if (!first.ok()) {
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), first.error());
      } else if (!status.ok()) {
        first = status;
      }
      if (first.ok()) {
        // Before Commit some bytes may still be held back, so what arrived has to be a prefix of
        // everything appended, not equal to it.
        ASSERT_EQ(all.compare(0, beneath.bytes.size(), beneath.bytes), 0);
      }
    }
    const Status commit = file->Commit();
    if (!first.ok()) {
      ASSERT_FALSE(commit.ok());
      EXPECT_EQ(commit.error(), first.error());
    }
    // The outcome is taken from Commit because the chosen failure may first strike there, with
    // every Append having succeeded.
    if (commit.ok()) {
      EXPECT_EQ(beneath.bytes, all);
      EXPECT_TRUE(beneath.committed);
    } else {
      EXPECT_FALSE(beneath.committed);
      EXPECT_TRUE(beneath.dropped);
    }
  }
}

}  // namespace
}  // namespace kestrova
