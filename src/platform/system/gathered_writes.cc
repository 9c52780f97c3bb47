/*
 * Bytes appended gather in one string and go to the wrapped file once they reach
 * kReplacementBlockSize, so a piece handed on can exceed a block. Commit() hands on the remainder
 * first and commits the wrapped file only if that succeeds.
 */
#include "platform/system/gathered_writes.h"

#include <string>
#include <string_view>
#include <utility>

namespace kestrova {
namespace {

class GatheredFile final : public ReplacementFile {
 public:
  explicit GatheredFile(std::unique_ptr<ReplacementFile> file)
      : file_(std::move(file)) {}

  Status Append(std::string_view bytes) override {
    pending_.append(bytes);
    return pending_.size() >= kReplacementBlockSize ? HandOn() : Status::Ok();
  }

  Status Commit() override {
    KESTROVA_RETURN_IF_ERROR(HandOn());
    return file_->Commit();
  }

 private:
  Status HandOn() {
    // Nothing waiting means no call beneath, as when Commit() directly follows a full block.
    if (pending_.empty()) return Status::Ok();
    const Status status = file_->Append(pending_);
    pending_.clear();
    return status;
  }

  std::unique_ptr<ReplacementFile> file_;
  std::string pending_;  // appended, not yet handed on
};

}  // namespace

std::unique_ptr<ReplacementFile> GatherWrites(
    std::unique_ptr<ReplacementFile> file) {
  return std::make_unique<GatheredFile>(std::move(file));
}

}  // namespace kestrova
