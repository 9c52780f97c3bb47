// ScratchFolder: a fresh temporary folder, removed with everything in it
// when the object goes.

#ifndef KESTROVA_RUN_TESTING_SCRATCH_FOLDER_H_
#define KESTROVA_RUN_TESTING_SCRATCH_FOLDER_H_

#include <string>

namespace kestrova::test {

class ScratchFolder {
 public:
  ScratchFolder();
  // The folder `path` itself, which must not exist yet (made with its
  // parents; the folder alone is removed).
  explicit ScratchFolder(const std::string& path);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string File(const std::string& name) const;

  void Write(const std::string& name, const std::string& bytes) const;
  // The file's bytes, or kMissing when there is no such file (an empty
  // file and a missing one must not look alike).
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // The names in the folder, sorted.
  std::string Listing() const;

  static constexpr const char* kMissing = "<missing>";

 private:
  std::string path_;
};

}  // namespace kestrova::test

#endif  // KESTROVA_RUN_TESTING_SCRATCH_FOLDER_H_
