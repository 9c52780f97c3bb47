// A spill file held in memory, for the tests of the query layer that
// spill without the temporary folder.

#ifndef KESTROVA_ENGINE_QUERY_TESTING_MEMORY_SPILL_FILE_H_
#define KESTROVA_ENGINE_QUERY_TESTING_MEMORY_SPILL_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "engine/query/spill_file.h"

namespace kestrova::query {

class MemorySpill : public SpillFile {
 public:
  Status Append(std::string_view bytes) override {
    bytes_.append(bytes);
    return Status::Ok();
  }
  Status ReadAt(uint64_t offset, size_t length, char* out) override {
    if (offset > bytes_.size() || length > bytes_.size() - offset)
      return InternalError(
          "作業用ファイルの書いていない所を読もうとしました。");
    std::memcpy(out, bytes_.data() + offset, length);
    return Status::Ok();
  }

 private:
  std::string bytes_;
};

inline std::unique_ptr<SpillFile> MemorySpillFile() {
  return std::make_unique<MemorySpill>();
}

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_TESTING_MEMORY_SPILL_FILE_H_
