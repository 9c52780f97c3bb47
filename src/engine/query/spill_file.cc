/*
 * Gathers small writes into appends of up to 1 MiB and hands stretches of the file back in order.
 * The file is opened at the first flush that has bytes, so writing nothing opens none. The writer
 * owns the file and readers only borrow it, so flush before reading and keep the writer alive
 * until they finish.
 */
#include "engine/query/spill_file.h"

#include <algorithm>
#include <utility>

namespace kestrova::query {

Status SpillWriter::Write(std::string_view bytes) {
  if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
  while (!bytes.empty()) {
    // With 1048570 bytes held, a 10-byte write takes 6, flushes, then buffers the other 4.
    const size_t room = kBufferSize - buffer_.size();
    const size_t take = std::min(room, bytes.size());
    buffer_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (buffer_.size() == kBufferSize) KESTROVA_RETURN_IF_ERROR(Flush());
  }
  return Status::Ok();
}

Status SpillWriter::Flush() {
  if (buffer_.empty()) return Status::Ok();
  if (file_ == nullptr) {
    Result<std::unique_ptr<SpillFile>> opened =
        opener_ ? opener_() : OpenSpillFile();
    if (!opened.ok()) return opened.error();
    file_ = std::move(*opened);
  }
  KESTROVA_RETURN_IF_ERROR(file_->Append(buffer_));
  // The count moves from the buffer to written_, leaving end() unchanged.
  written_ += buffer_.size();
  buffer_.clear();
  return Status::Ok();
}

SpillReader::SpillReader(SpillFile* file, uint64_t begin, uint64_t end,
                         size_t buffer_size)
    : file_(file),
      next_(begin),
      end_(end),
      buffer_size_(std::max<size_t>(buffer_size, 1)) {}

Status SpillReader::Refill() {
  if (next_ == end_)
    return InternalError("作業用ファイルの区切りの先を読もうとしました。");
  if (file_ == nullptr)
    return InternalError("書いていない作業用ファイルを読もうとしました。");
  // What is left of the buffer moves to its front.
  buffer_.erase(0, at_);
  at_ = 0;
  // Over bytes 100 to 250 with a 64-byte buffer, successive refills read 64, 64 and 22.
  const size_t length =
      static_cast<size_t>(std::min<uint64_t>(end_ - next_, buffer_size_));
  const size_t kept = buffer_.size();
  buffer_.resize(kept + length);
  KESTROVA_RETURN_IF_ERROR(file_->ReadAt(next_, length, buffer_.data() + kept));
  next_ += length;
  return Status::Ok();
}

Status SpillReader::Read(size_t length, std::string* out) {
  out->clear();
  while (out->size() < length) {
    if (at_ == buffer_.size()) KESTROVA_RETURN_IF_ERROR(Refill());
    const size_t take = std::min(length - out->size(), buffer_.size() - at_);
    out->append(buffer_, at_, take);
    at_ += take;
  }
  return Status::Ok();
}

Result<uint8_t> SpillReader::ReadByte() {
  if (at_ == buffer_.size()) KESTROVA_RETURN_IF_ERROR(Refill());
  // The cast keeps bytes above 127 positive where char is signed.
  return static_cast<uint8_t>(buffer_[at_++]);
}

}  // namespace kestrova::query
