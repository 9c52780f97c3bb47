// Files and commands for tests: a temporary folder that removes itself
// (and writes, reads and lists the files in it), paths from UTF-8 texts
// and back, whole-file reads, a file held open so that it cannot be
// replaced, the output of a shell command, and (native tests only) the
// tools a test compares with, found on the PATH.

#ifndef KESTROVA_TESTING_TEST_FILES_H_
#define KESTROVA_TESTING_TEST_FILES_H_

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kestrova::test_support {

// A path from a UTF-8 text, and back: the program's names are UTF-8, while
// on Windows a path made from a narrow string takes its bytes as they
// are, one character each.
inline std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8String(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes (write permission that a test took away
// given back first). Names given to it are UTF-8.
class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp: the process's id and a count, taken by the first
    // creation that succeeds.
    static int count = 0;
    const auto base = std::filesystem::temp_directory_path();
    for (int tries = 0; tries < 1000 && path_.empty(); ++tries) {
      auto candidate = base / ("kestrova-test-" + std::to_string(_getpid()) +
                               "-" + std::to_string(++count));
      std::error_code failed;
      if (std::filesystem::create_directory(candidate, failed)) {
        path_ = candidate;
      }
    }
#else
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestrova-test-XXXXXX")
            .string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
#endif
    EXPECT_FALSE(path_.empty()) << "no temporary folder";
  }
  // The folder `path` itself, which must not exist yet: made with its
  // parents, and the folder alone removed.
  explicit TempDir(const std::filesystem::path& path) {
    std::error_code failed;
    std::filesystem::create_directories(path.parent_path(), failed);
    if (std::filesystem::create_directory(path, failed)) path_ = path;
    EXPECT_FALSE(path_.empty()) << "cannot make the folder " << path;
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    for (auto it =
             std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator();
         it.increment(ignored)) {
      std::filesystem::permissions(it->path(),
                                   std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const {
    return path_ / Utf8Path(name);
  }

  // The folder's path as UTF-8, and that of `name` in it (joined with '/').
  std::string Utf8() const { return Utf8String(path_); }
  std::string File(std::string_view name) const {
    return Utf8() + "/" + std::string(name);
  }

  // Writes `bytes` as the file `name` in the folder (a test failure when
  // it cannot).
  void Write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(Utf8Path(File(name)), std::ios::binary | std::ios::trunc);
    out << bytes;
    EXPECT_TRUE(out.good()) << "cannot write " << File(name);
  }
  // The file's bytes, or kMissing when there is no such file (an empty
  // file and a missing one must not look alike).
  std::string Read(std::string_view name) const {
    std::ifstream in(Utf8Path(File(name)), std::ios::binary);
    if (!in) return kMissing;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  bool Exists(std::string_view name) const {
    std::error_code ignored;
    return std::filesystem::exists(
        std::filesystem::symlink_status(Utf8Path(File(name)), ignored));
  }
  // The names in the folder, sorted, joined by spaces.
  std::string Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(Utf8String(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names) {
      if (!listing.empty()) listing += " ";
      listing += name;
    }
    return listing;
  }

  static constexpr const char* kMissing = "<missing>";

 private:
  std::filesystem::path path_;
};

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Another program holding `path` open as a program does that keeps others
// from replacing it: an exclusive lock on POSIX; on Windows, a handle that
// shares reading only (neither writing nor deleting). Released when the
// object goes.
class FileHolder {
 public:
  explicit FileHolder(const std::filesystem::path& path) {
#ifdef _WIN32
    handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    held_ = handle_ != INVALID_HANDLE_VALUE;
#else
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
#endif
  }
  ~FileHolder() { Release(); }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  bool held() const { return held_; }
  void Release() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
    held_ = false;
  }

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
  bool held_ = false;
};

#ifndef _WIN32
// What a shell command writes to its standard output; its exit status in
// `exit_status` when given (-1 when it could not be run or did not exit).
inline std::string CommandOutput(const std::string& command,
                                 int* exit_status = nullptr) {
  std::string out;
  int status = -1;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = ::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      out.append(buffer, n);
    }
    const int ended = ::pclose(pipe);
    if (ended != -1 && WIFEXITED(ended)) status = WEXITSTATUS(ended);
  }
  if (exit_status != nullptr) *exit_status = status;
  return out;
}

// The full path of the program `name` on the PATH, or "" with a test
// failure: a cross-check with another tool fails, never passes quietly,
// when the tool is missing (scripts/setup.sh installs them).
inline std::string ToolOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(dir) / name;
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate.string();
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  ADD_FAILURE() << name << " is not on the PATH (scripts/setup.sh installs it)";
  return "";
}

#endif  // !_WIN32

}  // namespace kestrova::test_support

#endif  // KESTROVA_TESTING_TEST_FILES_H_
