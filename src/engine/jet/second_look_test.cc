/*
 * Runs SecondLook against a file held in memory whose bytes, size and readability can be altered
 * between looks. Look makes the reader's reads first, which leaves the digests, then applies one
 * change before the first look and others from inside the policy's wait, so the cases need no
 * second thread and no real pause. The tests then check the error number, the pauses taken and,
 * for a failed read, the text.
 */
#include "engine/jet/second_look.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/jet/corruption.h"

namespace kestrova::jet {
namespace {

constexpr size_t kBlock = RecordedFile::kBlockSize;

// A file of eight blocks that a test may change at any moment, and may
// make fail to read.
struct Bytes {
  std::string image = std::string(8 * kBlock, 'a');
  bool may_change = true;
  bool fail_reads = false;
};

// Keeps the size at construction while SizeNow and ReadAt follow the image, so that growing or
// cutting the image shows as a change of size. The Bytes must outlive it.
class BytesFile : public FileSource {
 public:
  explicit BytesFile(Bytes* bytes)
      : bytes_(bytes), size_(bytes->image.size()) {}
  uint64_t size() const override { return size_; }
  Result<uint64_t> SizeNow() override { return bytes_->image.size(); }
  bool MayChange() const override { return bytes_->may_change; }
  Status ReadAt(uint64_t offset, size_t length, uint8_t* out) override {
    if (bytes_->fail_reads) return MakeError(ErrorNumber::kDiskOrNetwork);
    if (offset + length > bytes_->image.size())
      return MakeError(ErrorNumber::kDiskOrNetwork);
    std::memcpy(out, bytes_->image.data() + offset, length);
    return Status::Ok();
  }

 private:
  Bytes* bytes_;
  uint64_t size_;
};

// The verdict on damage found after the reader read blocks 1 and 2 (and
// 12 odd bytes at the start); `before` runs before the first look,
// `during` at each pause (given its number, from 1).
struct Verdict {
  int number;
  int pauses;
  std::string text;
};
Verdict Look(const std::function<void(Bytes*)>& before,
             const std::function<void(Bytes*, int)>& during,
             const Error& found = Corruption("テストの破損です。")) {
  Bytes bytes;
  RecordedFile file(std::make_unique<BytesFile>(&bytes));
  uint8_t buffer[2 * kBlock];
  EXPECT_TRUE(file.ReadAt(kBlock, 2 * kBlock, buffer).ok());
  // Twelve bytes are no whole block, so block 0 gets no block digest and only the odd read can
  // show a change in it at the first look.
  EXPECT_TRUE(file.ReadAt(0, 12, buffer).ok());
  if (before) before(&bytes);
  int pauses = 0;
  SecondLookPolicy policy;
  policy.wait = [&](std::chrono::milliseconds) {
    ++pauses;
    if (during) during(&bytes, pauses);
  };
  const LookedAtFile looked[] = {{&file, {"db.mdb", "", ""}}};
  const Error error = SecondLook(found, looked, policy);
  return {error.number(), pauses, error.description()};
}

TEST(SecondLookTest, DamageStaysOnlyInBytesThatStayTheSameOverEveryLook) {
  const struct {
    const char* what;
    std::function<void(Bytes*)> before;
    std::function<void(Bytes*, int)> during;
    int number;
    int pauses;
  } cases[] = {
      {"nothing changes", {}, {}, 3049, 2},
      {"a block read has changed",
       [](Bytes* b) { b->image[kBlock + 5] = 'b'; },
       {},
       3197,
       0},
      {"the odd bytes read have changed",
       [](Bytes* b) { b->image[3] = 'b'; },
       {},
       3197,
       0},
      {"a block not read changes during the first pause",
       {},
       [](Bytes* b, int pause) {
         // The first look has kept a digest of block 6, so the second, after one pause, finds it
         // different though the reader never read it.
         if (pause == 1) b->image[6 * kBlock] = 'b';
       },
       3197,
       1},
      {"a block not read changes during the last pause",
       {},
       [](Bytes* b, int pause) {
         // The last byte lies in block 7; the first two looks agree and only the third differs.
         if (pause == 2) b->image.back() = 'b';
       },
       3197,
       2},
      {"a block not read changed before the first look",
       [](Bytes* b) { b->image[7 * kBlock] = 'b'; },
       {},
       3049,
       2},
      {"the file grew", [](Bytes* b) { b->image += "more"; }, {}, 3197, 0},
      {"the file was cut",
       [](Bytes* b) { b->image.resize(kBlock); },
       {},
       3197,
       0},
      {"nobody may write it, though it changed",
       [](Bytes* b) {
         b->may_change = false;
         b->image[kBlock] = 'b';
       },
       {},
       3049,
       0},
  };
  // Block 7 altered before the first look stays 3049: there is no earlier digest of it, and the
  // later looks find the same bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Verdict verdict = Look(c.before, c.during);
    EXPECT_EQ(verdict.number, c.number) << verdict.text;
    EXPECT_EQ(verdict.pauses, c.pauses);
  }
}

TEST(SecondLookTest, OtherErrorsPassAndAFailedLookIsAReadError) {
  // The changed block would give 3197 if a look were made; 3078 coming back shows that the error's
  // number is checked first.
  const Verdict other = Look([](Bytes* b) { b->image[kBlock] = 'b'; }, {},
                             MakeError(ErrorNumber::kInputTableNotFound));
  EXPECT_EQ(other.number, 3078);
  EXPECT_EQ(other.pauses, 0);
  // SizeNow still succeeds here, so the failure comes from ReadAt during the look.
  const Verdict failed = Look([](Bytes* b) { b->fail_reads = true; }, {});
  EXPECT_EQ(failed.number, 3043);
  EXPECT_NE(failed.text.find("db.mdb"), std::string::npos) << failed.text;
}

}  // namespace
}  // namespace kestrova::jet
