// Files held in memory by name, opened through OpenOptions::open_file.
// Every read of any of them is counted (from 1), and BeforeRead is called
// before each: a test that derives from MemoryFiles may change the bytes
// of any file there, fail the read (the Status it returns) or throw.

#ifndef KESTROVA_ENGINE_JET_TESTING_MEMORY_FILES_H_
#define KESTROVA_ENGINE_JET_TESTING_MEMORY_FILES_H_

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/jet/jet_file.h"
#include "engine/jet/page_file.h"

namespace kestrova::jet::test {

class MemoryFiles {
 public:
  // One read, as BeforeRead sees it.
  struct Read {
    int number;  // over all the files, from 1
    const std::string& name;
    std::string& bytes;  // the file's, as they are now
    uint64_t offset;
    size_t length;
    uint8_t* out;
  };

  virtual ~MemoryFiles() = default;

  std::map<std::string, std::shared_ptr<std::string>> files;
  std::map<std::string, int> opens;  // by name
  int reads = 0;
  // What the files answer to MayChange().
  bool may_change = false;

  virtual Status BeforeRead(const Read&) { return Status::Ok(); }

  // Opens the files held here; every link leads to `link_target` when
  // it is not empty.
  OpenOptions Options(std::string link_target = {});

 private:
  class File : public FileSource {
   public:
    File(MemoryFiles* files, const std::string& name)
        : files_(files),
          name_(name),
          bytes_(files->files.at(name)),
          size_(bytes_->size()) {}

    uint64_t size() const override { return size_; }
    Result<uint64_t> SizeNow() override { return bytes_->size(); }
    bool MayChange() const override { return files_->may_change; }
    Status ReadAt(uint64_t offset, size_t length, uint8_t* out) override {
      Status before = files_->BeforeRead(
          {++files_->reads, name_, *bytes_, offset, length, out});
      if (!before.ok()) return before;
      if (offset > bytes_->size() || length > bytes_->size() - offset) {
        return MakeError(ErrorNumber::kDiskOrNetwork, {},
                         "ファイルが途中で終わっています。");
      }
      std::memcpy(out, bytes_->data() + offset, length);
      return Status::Ok();
    }

   private:
    MemoryFiles* files_;
    std::string name_;
    std::shared_ptr<std::string> bytes_;
    uint64_t size_;
  };
};

inline OpenOptions MemoryFiles::Options(std::string link_target) {
  OpenOptions options;
  options.open_file =
      [this](const std::string& path) -> Result<std::unique_ptr<FileSource>> {
    if (files.count(path) == 0)
      return MakeError(ErrorNumber::kDatabaseFileNotFound, path);
    ++opens[path];
    return std::unique_ptr<FileSource>(std::make_unique<File>(this, path));
  };
  if (!link_target.empty()) {
    options.link_path = [link_target](std::string_view, std::string_view) {
      return Result<std::string>(link_target);
    };
  }
  return options;
}

}  // namespace kestrova::jet::test

#endif  // KESTROVA_ENGINE_JET_TESTING_MEMORY_FILES_H_
