#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/system/system.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// A fresh folder that the test process works in.
class InScratchFolder : public ::testing::Test {
 protected:
  InScratchFolder() : original_(fs::current_path()) {
    std::string pattern =
        (fs::temp_directory_path() / "kestrova-sys-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    fs::current_path(folder_);
  }
  ~InScratchFolder() override {
    fs::current_path(original_);
    fs::remove_all(folder_);
  }

  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string Listing() {
    std::string names;
    for (const auto& e : fs::directory_iterator(".")) {
      names += (names.empty() ? "" : " ") + e.path().filename().string();
    }
    return names;
  }

  std::unique_ptr<System> system_ = NewPlatformSystem("KestrovaSystemTest");
  fs::path original_;
  fs::path folder_;
};

using OrdinaryFilePresentTest = InScratchFolder;

TEST_F(OrdinaryFilePresentTest, OnlyOrdinaryFilesMatchWithoutRegardToCase) {
  const struct {
    const char* what;
    std::function<void()> make;
    const char* asked;
    bool present;
  } cases[] = {
      {"same name", [] { Write("id.txt", "x"); }, "id.txt", true},
      {"other case", [] { Write("ID.TXT", "x"); }, "id.txt", true},
      {"mixed case asked", [] { Write("Kestrova.MDB", "x"); }, "kestrova.mdb",
       true},
      {"empty file", [] { Write("id.txt", ""); }, "id.txt", true},
      {"read-only file",
       [] {
         Write("id.txt", "x");
         fs::permissions("id.txt", fs::perms::owner_read);
       },
       "id.txt", true},
      {"missing", [] { Write("id.txt.bak", "x"); }, "id.txt", false},
      {"directory", [] { fs::create_directory("id.txt"); }, "id.txt", false},
      {"hidden", [] { Write(".id.txt", "x"); }, ".id.txt", false},
      {"wildcard is no wildcard", [] { Write("id.txt", "x"); }, "id.*", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    c.make();
    EXPECT_EQ(system_->OrdinaryFilePresent(c.asked), c.present);
  }
}

using ReplacementFileTest = InScratchFolder;

TEST_F(ReplacementFileTest, CommitReplacesTheTargetAndNothingElseDoes) {
  Write("book", "earlier");
  {
    auto file = system_->CreateReplacement("book");
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    ASSERT_TRUE((*file)->Append("new ").ok());
    ASSERT_TRUE((*file)->Append("lines").ok());
    EXPECT_EQ(Read("book"), "earlier");
  }  // dropped without Commit
  EXPECT_EQ(Read("book"), "earlier");
  EXPECT_EQ(Listing(), "book");

  auto file = system_->CreateReplacement("book");
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE((*file)->Append("new ").ok());
  ASSERT_TRUE((*file)->Append("lines").ok());
  ASSERT_TRUE((*file)->Commit().ok());
  file->reset();
  EXPECT_EQ(Read("book"), "new lines");
  EXPECT_EQ(Listing(), "book");
}

TEST_F(ReplacementFileTest, EmptyReplacementMakesAnEmptyFile) {
  auto file = system_->CreateReplacement("book");
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE((*file)->Commit().ok());
  EXPECT_EQ(Read("book"), "");
}

TEST_F(ReplacementFileTest, RefusedAtCreateWhenTheTargetCannotBeReplaced) {
  const struct {
    const char* what;
    std::function<void()> make;
    int number;
  } cases[] = {
      {"read-only target",
       [] {
         Write("book", "earlier");
         fs::permissions("book", fs::perms::owner_read | fs::perms::group_read);
       },
       75},
      {"directory of that name", [] { fs::create_directory("book"); }, 75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    c.make();
    const std::string before = Listing();
    auto file = system_->CreateReplacement("book");
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().number(), c.number);
    EXPECT_EQ(Listing(), before);
  }
}

TEST_F(ReplacementFileTest, RefusedAtCreateWhileAnotherHolderLocksTheTarget) {
  Write("book", "earlier");
  const int holder = ::open("book", O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  auto file = system_->CreateReplacement("book");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().number(), 70);
  EXPECT_EQ(Listing(), "book");
  ::close(holder);
  EXPECT_TRUE(system_->CreateReplacement("book").ok());
}

TEST_F(ReplacementFileTest, RefusedAtCreateInAFolderThatCannotBeWritten) {
  // Not even root may create files in /sys.
  if (!fs::is_directory("/sys")) GTEST_SKIP() << "no /sys";
  ASSERT_TRUE(system_->ChangeDirectory("/sys").ok());
  auto file = system_->CreateReplacement("book");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().number(), 75);
}

TEST(SystemTest, ChangeDirectoryToAMissingFolderFails) {
  auto system = NewPlatformSystem("KestrovaSystemTest");
  Status status = system->ChangeDirectory("/nonexistent/kestrova");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().number(), 53);
}

TEST(SystemTest, ExecutablePathIsThisTestProgram) {
  auto system = NewPlatformSystem("KestrovaSystemTest");
  const fs::path path = *system->ExecutablePath();
  EXPECT_TRUE(path.is_absolute());
  EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

// Whether a new process, with a System of its own, finds `name` claimed.
bool ClaimedInAnotherProcess(const std::string& name) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto system = NewPlatformSystem(name);
    const Result<bool> running = system->PreviousInstanceRunning();
    ::_exit(running.ok() && *running ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(SystemTest, FirstInstanceHoldsTheNameUntilItGoes) {
  const std::string name = "KestrovaInstanceTest" + std::to_string(::getpid());
  EXPECT_FALSE(ClaimedInAnotherProcess(name));
  {
    auto first = NewPlatformSystem(name);
    EXPECT_FALSE(*first->PreviousInstanceRunning());
    EXPECT_FALSE(*first->PreviousInstanceRunning());  // asking again: no rival
    EXPECT_TRUE(ClaimedInAnotherProcess(name));
    EXPECT_FALSE(ClaimedInAnotherProcess(name + "Other"));
  }
  EXPECT_FALSE(ClaimedInAnotherProcess(name));
}

// A name that cannot be claimed leaves the question open: a failure for
// the error report, never "no other copy runs".
TEST(SystemTest, InstanceCheckThatCannotClaimTheNameFails) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string before = saved != nullptr ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent/kestrova-runtime", 1);
  auto system = NewPlatformSystem("KestrovaUnclaimable");
  const Result<bool> running = system->PreviousInstanceRunning();
  if (saved != nullptr) {
    ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  ASSERT_FALSE(running.ok());
  EXPECT_EQ(running.error().number(), 3000);
  EXPECT_EQ(running.error().description(),
            "内部エラーです。二重起動を確認できません (エラー番号 " +
                std::to_string(ENOENT) + ")。");
}

}  // namespace
}  // namespace kestrova
