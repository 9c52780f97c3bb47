/*
 * Tells lasting damage in a database file from a mix of old and new bytes read while another
 * program was writing. ReadAt passes reads through and keeps digests of what they first gave;
 * Unchanged reads the whole file again and compares it with those digests and with what its own
 * first call found. SecondLook repeats this over several files with pauses between, so the reads
 * that met the damage must have gone through the same RecordedFile objects.
 */
#include "engine/jet/second_look.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace kestrova::jet {
namespace {

// The most bytes one look reads from the file at once.
constexpr size_t kLookChunk = 64 * 1024;

// The count must be 1 to 63: a rotation by 0 would shift right by 64, which is undefined.
uint64_t Rotate(uint64_t x, int by) { return (x << by) | (x >> (64 - by)); }

Error FileChanged() {
  return MakeError(ErrorNumber::kDataChanged, {},
                   "データベース ファイルの内容が読み取りの途中で変わって"
                   "います。");
}

}  // namespace

uint64_t BlockDigest(std::span<const uint8_t> bytes) {
  // Four lanes of multiply and rotate over 8-byte words, so that the
  // multiplications of one block run side by side; a block of any length
  // is taken, the last bytes as one word padded with zeros.
  constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
  constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
  uint64_t lane[4] = {kPrime1, kPrime2, ~kPrime1, ~kPrime2};
  size_t at = 0;
  for (; at + 32 <= bytes.size(); at += 32) {
    for (int i = 0; i < 4; ++i) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + at + 8 * i, 8);
      lane[i] = Rotate(lane[i] + word * kPrime2, 31) * kPrime1;
    }
  }
  // Up to 31 bytes are left, fed to the lanes from 0 again: 13 bytes give 8 to lane 0 and 5,
  // padded, to lane 1.
  for (int i = 0; at < bytes.size(); at += 8, i = (i + 1) % 4) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at,
                std::min<size_t>(8, bytes.size() - at));
    lane[i] = Rotate(lane[i] + word * kPrime2, 31) * kPrime1;
  }
  // The length goes in because of the padding: a 3-byte block and the same block followed by five
  // zero bytes fill the lanes alike.
  uint64_t digest = bytes.size() * kPrime1;
  for (uint64_t l : lane) digest = Rotate(digest ^ l, 27) * kPrime1 + kPrime2;
  digest ^= digest >> 33;
  return digest == 0 ? 1 : digest;
}

// The block count is rounded up so that a short tail gets an entry: 5000 bytes make 3 blocks, the
// last of 904 bytes.
RecordedFile::RecordedFile(std::unique_ptr<FileSource> file)
    : file_(std::move(file)),
      blocks_(
          static_cast<size_t>((file_->size() + kBlockSize - 1) / kBlockSize)) {}

Status RecordedFile::ReadAt(uint64_t offset, size_t length, uint8_t* out) {
  KESTROVA_RETURN_IF_ERROR(file_->ReadAt(offset, length, out));
  const uint64_t end = offset + length;
  // A read that stops at the end of the file counts as whole although its last block may be short,
  // since Unchanged digests that block at the same length. The bound on the end keeps the indexes
  // below inside blocks_.
  const bool whole_blocks =
      offset % kBlockSize == 0 &&
      (length % kBlockSize == 0 || end == file_->size()) &&
      end <= file_->size();
  if (!whole_blocks) {
    const bool known = std::any_of(
        odd_reads_.begin(), odd_reads_.end(), [&](const OddRead& read) {
          return read.offset == offset && read.length == length;
        });
    if (!known) {
      odd_reads_.push_back(
          {offset, length, BlockDigest(std::span(out, length))});
    }
    return Status::Ok();
  }
  for (uint64_t at = offset; at < end; at += kBlockSize) {
    uint64_t& digest = blocks_[static_cast<size_t>(at / kBlockSize)];
    if (digest != 0) continue;
    const size_t size =
        static_cast<size_t>(std::min<uint64_t>(kBlockSize, end - at));
    digest = BlockDigest(std::span(out + (at - offset), size));
  }
  return Status::Ok();
}

Result<bool> RecordedFile::Unchanged() {
  KESTROVA_ASSIGN_OR_RETURN(uint64_t now, file_->SizeNow());
  // Checked before reading: the loop covers only the size at open, so added bytes would go
  // unnoticed, and a cut file could show as a failed read instead of a change.
  if (now != file_->size()) return false;
  const bool first_look = looked_.empty();
  if (first_look) looked_.resize(blocks_.size());
  std::vector<uint8_t> buffer(kLookChunk);
  for (uint64_t offset = 0; offset < file_->size(); offset += kLookChunk) {
    const size_t length = static_cast<size_t>(
        std::min<uint64_t>(kLookChunk, file_->size() - offset));
    KESTROVA_RETURN_IF_ERROR(file_->ReadAt(offset, length, buffer.data()));
    // A chunk is 32 blocks long, so the blocks here start where those of ReadAt do.
    for (size_t at = 0; at < length; at += kBlockSize) {
      const size_t block = static_cast<size_t>((offset + at) / kBlockSize);
      const uint64_t digest = BlockDigest(std::span(
          buffer.data() + at, std::min<size_t>(kBlockSize, length - at)));
      if (blocks_[block] != 0 && digest != blocks_[block]) return false;
      if (first_look)
        looked_[block] = digest;
      else if (digest != looked_[block])
        return false;
    }
  }
  for (const OddRead& read : odd_reads_) {
    std::vector<uint8_t> bytes(read.length);
    KESTROVA_RETURN_IF_ERROR(
        file_->ReadAt(read.offset, read.length, bytes.data()));
    if (BlockDigest(bytes) != read.digest) return false;
  }
  return true;
}

Error SecondLook(const Error& error, std::span<const LookedAtFile> files,
                 const SecondLookPolicy& policy) {
  if (error.number() != static_cast<int>(ErrorNumber::kDatabaseDamaged))
    return error;
  const bool may_change = std::any_of(
      files.begin(), files.end(),
      [](const LookedAtFile& looked) { return looked.file->MayChange(); });
  if (!may_change) return error;
  // One look more than there are pauses: the default 250 and 750 ms give looks after 0, 250 and
  // 1000 ms of waiting.
  for (size_t look = 0; look <= policy.pauses.size(); ++look) {
    if (look > 0) {
      const std::chrono::milliseconds pause = policy.pauses[look - 1];
      if (policy.wait)
        policy.wait(pause);
      else
        std::this_thread::sleep_for(pause);
    }
    for (const LookedAtFile& looked : files) {
      if (!looked.file->MayChange()) continue;
      Result<bool> unchanged = looked.file->Unchanged();
      if (!unchanged.ok())
        return MakeReadError(unchanged.error(), looked.names);
      if (!*unchanged) return FileChanged();
    }
  }
  return error;
}

}  // namespace kestrova::jet
