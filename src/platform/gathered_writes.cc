#include "platform/gathered_writes.h"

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
    if (!failure_.ok()) return failure_;
    pending_.append(bytes);
    return pending_.size() >= kReplacementBlockSize ? HandOn() : Status::Ok();
  }

  Status Commit() override {
    if (!failure_.ok()) return failure_;
    KESTROVA_RETURN_IF_ERROR(HandOn());
    return Fail(file_->Commit());
  }

 private:
  Status HandOn() {
    if (pending_.empty()) return Status::Ok();
    const Status status = file_->Append(pending_);
    pending_.clear();
    return Fail(status);
  }

  // Keeps the first failure for every later call. The file beneath goes
  // at once, and with it the temporary file: bytes that never reached it
  // would leave a hole that no later write could fill.
  Status Fail(Status status) {
    if (!status.ok()) {
      failure_ = status;
      file_.reset();
    }
    return status;
  }

  std::unique_ptr<ReplacementFile> file_;
  std::string pending_;  // appended, not yet handed on
  Status failure_;       // the first failure; every later call gives it
};

}  // namespace

std::unique_ptr<ReplacementFile> GatherWrites(
    std::unique_ptr<ReplacementFile> file) {
  return std::make_unique<GatheredFile>(std::move(file));
}

}  // namespace kestrova
