// A FileSource over bytes the test keeps a hold of: it may change them
// after the file is opened, as another program writes a file while it is
// read. size() stays the size at open; SizeNow() is the bytes' size now.
// A read past the bytes fails with 3043.

#ifndef KESTROVA_ENGINE_JET_TESTING_SHARED_BYTES_FILE_H_
#define KESTROVA_ENGINE_JET_TESTING_SHARED_BYTES_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "engine/jet/page_file.h"

namespace kestrova::jet::test {

class SharedBytesFile : public FileSource {
 public:
  explicit SharedBytesFile(std::shared_ptr<std::string> bytes)
      : bytes_(std::move(bytes)), size_(bytes_->size()) {}
  uint64_t size() const override { return size_; }
  Result<uint64_t> SizeNow() override { return bytes_->size(); }
  Status ReadAt(uint64_t offset, size_t length, uint8_t* out) override {
    if (offset > bytes_->size() || length > bytes_->size() - offset)
      return MakeError(ErrorNumber::kDiskOrNetwork);
    std::memcpy(out, bytes_->data() + offset, length);
    return Status::Ok();
  }

 private:
  std::shared_ptr<std::string> bytes_;
  uint64_t size_;
};

}  // namespace kestrova::jet::test

#endif  // KESTROVA_ENGINE_JET_TESTING_SHARED_BYTES_FILE_H_
