/*
 * Makes a folder on disk, offers file access by name inside it, and deletes the tree on
 * destruction. Both constructors set path_ only once the folder has been created, and the other
 * methods build on that path. Names are held as UTF-8 strings and go through PathOf before a
 * filesystem or stream call.
 */
#include "run/testing/scratch_folder.h"

#include <stdlib.h>

#ifdef _WIN32
#include <process.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kestrova::test {
namespace {

// A path from UTF-8, as every name here is (on Windows a narrow path
// would be taken in the ANSI code page).
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

ScratchFolder::ScratchFolder() {
#ifdef _WIN32
  // No mkdtemp: a name of the process and a count, taken by the first
  // creation that succeeds.
  static int count = 0;
  const auto base = std::filesystem::temp_directory_path();
  for (int tries = 0; tries < 1000; ++tries) {
    // The count is shared by all objects in the process and grows on every try, so a name already
    // taken is not tried again.
    const auto candidate = base / ("kestrova-" + std::to_string(_getpid()) +
                                   "-" + std::to_string(++count));
    std::error_code failed;
    if (std::filesystem::create_directory(candidate, failed)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no scratch folder could be made");
#else
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kestrova-XXXXXX").string();
  // mkdtemp replaces the X's inside pattern itself, so afterwards pattern holds the real folder
  // name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
#endif
}

ScratchFolder::ScratchFolder(const std::string& path) {
  std::error_code failed;
  std::filesystem::create_directories(PathOf(path).parent_path(), failed);
  // create_directory also returns false for a folder that already exists. Throwing here leaves the
  // object unconstructed, so the destructor never runs and that folder's contents survive.
  if (!std::filesystem::create_directory(PathOf(path), failed)) {
    throw std::runtime_error("cannot make the folder " + path);
  }
  path_ = path;
}

ScratchFolder::~ScratchFolder() {
  // The error-code overloads matter here: an exception leaving a destructor would end the process.
  std::error_code ignored;
  // Tests may have taken write permission away; give it back first.
  for (auto it = std::filesystem::recursive_directory_iterator(PathOf(path_),
                                                               ignored);
       it != std::filesystem::recursive_directory_iterator();
       it.increment(ignored)) {
    // Done before the iterator advances, because advancing is what opens a subfolder and needs its
    // permissions.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(PathOf(path_), ignored);
}

std::string ScratchFolder::File(const std::string& name) const {
  return path_ + "/" + name;
}

void ScratchFolder::Write(const std::string& name,
                          const std::string& bytes) const {
  std::ofstream out(PathOf(File(name)), std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + File(name));
}

std::string ScratchFolder::Read(const std::string& name) const {
  std::ifstream in(PathOf(File(name)), std::ios::binary);
  if (!in) return kMissing;
  std::ostringstream bytes;
  // For an empty file this sets the fail bit on bytes, but str() still gives "", distinct from
  // kMissing.
  bytes << in.rdbuf();
  return bytes.str();
}

bool ScratchFolder::Exists(const std::string& name) const {
  std::error_code ignored;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  return std::filesystem::exists(
      std::filesystem::symlink_status(PathOf(File(name)), ignored));
}

std::string ScratchFolder::Listing() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(path_))) {
    names.push_back(Utf8Of(entry.path().filename()));
  }
  // Directory iteration has no specified order; sorting by bytes makes the result repeatable, with
  // "B" before "a".
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) {
    if (!listing.empty()) listing += " ";
    listing += name;
  }
  return listing;
}

}  // namespace kestrova::test
