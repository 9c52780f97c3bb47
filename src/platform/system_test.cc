// The System of this platform (system_posix.cc or system_windows.cc), on
// real files. Where a case cannot mean anything on the other platform (a
// permission bit, a symbolic link, a process forked with a file-size
// limit), that platform has its own case of the same behaviour (an
// attribute, a sharing mode, a device name, a long path).

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/gathered_writes.h"
#include "platform/system.h"
#include "platform/temporary_name.h"
#include "testing/test_files.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Every name here is UTF-8.
fs::path U8(const std::string& utf8) { return test_support::Utf8Path(utf8); }

// A fresh folder that the test process works in.
class InScratchFolder : public ::testing::Test {
 protected:
  InScratchFolder() : original_(fs::current_path()) {
    fs::current_path(folder_.path());
  }
  ~InScratchFolder() override { fs::current_path(original_); }

  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(U8(name), std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(U8(name), std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Empties the folder, whatever the attributes of what is in it.
  static void Clear() {
    for (const auto& e : fs::directory_iterator(".")) {
#ifdef _WIN32
      SetFileAttributesW(e.path().c_str(), e.is_directory()
                                               ? FILE_ATTRIBUTE_DIRECTORY
                                               : FILE_ATTRIBUTE_NORMAL);
#endif
      fs::remove_all(e.path());
    }
  }
  static std::string Listing() {
    std::string names;
    for (const auto& e : fs::directory_iterator(".")) {
      names += (names.empty() ? "" : " ") +
               test_support::Utf8String(e.path().filename());
    }
    return names;
  }

  std::unique_ptr<System> system_ = NewPlatformSystem("KestrovaSystemTest");
  fs::path original_;
  test_support::TempDir folder_;
};

#ifdef _WIN32
void SetAttributes(const std::string& name, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesW(fs::path(name).c_str(), attributes)) << name;
}
DWORD AttributesOf(const std::string& name) {
  return GetFileAttributesW(fs::path(name).c_str());
}
#endif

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
#ifdef _WIN32
      {"hidden attribute",
       [] {
         Write("id.txt", "x");
         SetAttributes("id.txt", FILE_ATTRIBUTE_HIDDEN);
       },
       "id.txt", false},
      {"system attribute",
       [] {
         Write("id.txt", "x");
         SetAttributes("id.txt", FILE_ATTRIBUTE_SYSTEM);
       },
       "id.txt", false},
      {"read-only attribute",
       [] {
         Write("id.txt", "x");
         SetAttributes("id.txt", FILE_ATTRIBUTE_READONLY);
       },
       "id.txt", true},
#else
      {"hidden", [] { Write(".id.txt", "x"); }, ".id.txt", false},
#endif
      {"wildcard is no wildcard", [] { Write("id.txt", "x"); }, "id.*", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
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
    Clear();
    c.make();
    const std::string before = Listing();
    auto file = system_->CreateReplacement("book");
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().number(), c.number);
    EXPECT_EQ(Listing(), before);
  }
}

// What a run that was killed while writing may leave at the temporary
// name. Each is replaced by a new file of the usual mode, and nothing the
// leftover points to is touched.
TEST_F(ReplacementFileTest, LeftoverTemporaryFileIsReplacedWhateverItIs) {
  const auto fresh_mode = [this] {
    auto file = system_->CreateReplacement("fresh");
    EXPECT_TRUE(file.ok() && (*file)->Commit().ok());
#ifdef _WIN32
    const DWORD mode = AttributesOf("fresh");
#else
    const fs::perms mode = fs::status("fresh").permissions();
#endif
    fs::remove("fresh");
    return mode;
  }();
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a half-written file", [] { Write("book.tmp", "half a bo"); }},
#ifdef _WIN32
      {"a read-only, hidden, system file",
       [] {
         Write("book.tmp", "half");
         SetAttributes("book.tmp", FILE_ATTRIBUTE_READONLY |
                                       FILE_ATTRIBUTE_HIDDEN |
                                       FILE_ATTRIBUTE_SYSTEM);
       }},
      {"a hidden file",
       [] {
         Write("book.tmp", "half");
         SetAttributes("book.tmp", FILE_ATTRIBUTE_HIDDEN);
       }},
      {"a hard link to another file",
       [] { fs::create_hard_link("other", "book.tmp"); }},
#else
      {"a read-only file",
       [] {
         Write("book.tmp", "half");
         fs::permissions("book.tmp", fs::perms::owner_read);
       }},
      {"a file no one may read or write",
       [] {
         Write("book.tmp", "half");
         fs::permissions("book.tmp", fs::perms::none);
       }},
      {"a symbolic link to another file",
       [] { fs::create_symlink("other", "book.tmp"); }},
      {"a hard link to another file",
       [] { fs::create_hard_link("other", "book.tmp"); }},
      {"a dangling symbolic link",
       [] { fs::create_symlink("nowhere", "book.tmp"); }},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    Write("book", "earlier");
    Write("other", "someone else's");
    c.make();
    auto file = system_->CreateReplacement("book");
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    ASSERT_TRUE((*file)->Append("new book").ok());
    ASSERT_TRUE((*file)->Commit().ok());
    file->reset();
    EXPECT_EQ(Read("book"), "new book");
    EXPECT_FALSE(fs::is_symlink("book"));
    EXPECT_EQ(fs::hard_link_count("book"), 1u);
#ifdef _WIN32
    EXPECT_EQ(AttributesOf("book"), fresh_mode);
    EXPECT_EQ(AttributesOf("other") & FILE_ATTRIBUTE_READONLY, 0u);
#else
    EXPECT_EQ(fs::status("book").permissions(), fresh_mode);
#endif
    EXPECT_EQ(Read("other"), "someone else's");
    EXPECT_EQ(Listing(), "book other");
  }
}

TEST_F(ReplacementFileTest, DirectoryAtTheTemporaryNameFailsCreateNamingIt) {
  Write("book", "earlier");
  fs::create_directory("book.tmp");
  Write("book.tmp/inside", "x");
  auto file = system_->CreateReplacement("book");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().number(), 75);
  EXPECT_NE(file.error().description().find("book.tmp"), std::string::npos)
      << file.error().ToString();
  EXPECT_EQ(Read("book"), "earlier");
  EXPECT_EQ(Read("book.tmp/inside"), "x");
}

#ifndef _WIN32
// (On Windows a folder is closed to writing by its access list, which a
// test cannot take from itself; the Wine suite runs the program from a
// read-only drive instead.)
// The outcome of `attempt` run by a user who may not write in the current
// folder: the folder made read only, and for root (who writes anywhere)
// in a child process that has given root up. "OK" or the error's text.
std::string AsUserWhoCannotWrite(const std::function<std::string()>& attempt,
                                 const std::string& folder) {
  if (::geteuid() != 0) {
    fs::permissions(folder,
                    fs::perms::owner_write | fs::perms::group_write |
                        fs::perms::others_write,
                    fs::perm_options::remove);
    std::string outcome = attempt();
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    return outcome;
  }
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "<no pipe>";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string outcome = "<could not give up root>";
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) outcome = attempt();
    ssize_t ignored = ::write(pipe_fds[1], outcome.data(), outcome.size());
    (void)ignored;
    std::_Exit(0);
  }
  ::close(pipe_fds[1]);
  std::string outcome;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    outcome.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return outcome;
}

// A folder in which nothing can be made is named as the folder, whatever
// stands in it; nothing in it changes.
TEST_F(ReplacementFileTest, FolderThatCannotBeWrittenIsNamedAsTheFolder) {
  const std::string here = fs::current_path().string();
  const struct {
    const char* what;
    std::function<void()> make;
    const char* target;
    std::string folder;  // as the text names it
  } cases[] = {
      {"no earlier book", [] {}, "book", here},
      {"an earlier book that could be replaced",
       [] {
         Write("book", "earlier");
         fs::permissions("book", fs::perms::all);
       },
       "book", here},
      {"a leftover temporary file",
       [] {
         Write("book", "earlier");
         Write("book.tmp", "half");
       },
       "book", here},
      {"another folder by its path", [] { fs::create_directory("sub"); },
       "sub/book", "sub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    c.make();
    const std::string before = Listing();
    const std::string blocked =
        c.folder == here ? here : (fs::path(here) / c.folder).string();
    const std::string outcome = AsUserWhoCannotWrite(
        [&] {
          auto file = system_->CreateReplacement(c.target);
          return file.ok() ? std::string("OK") : file.error().ToString();
        },
        blocked);
    EXPECT_EQ(outcome, "75: フォルダ '" + c.folder +
                           "' に書き込めません。フォルダへの書き込みが許可され"
                           "ているか、読み取り専用のドライブでないかを確認して"
                           "ください。");
    EXPECT_EQ(Listing(), before);
  }
}
#endif

// Names up to the file system's limit of 255 bytes, in one byte and in
// three-byte characters, in the current folder and in another one.
TEST_F(ReplacementFileTest, TemporaryNameFitsWhereverTheTargetFits) {
  fs::create_directory("sub");
  for (const std::string unit : {"a", "\xe5\xb8\xb3"}) {
    for (size_t bytes = 240; bytes <= 255; ++bytes) {
      std::string name;
      while (name.size() + unit.size() <= bytes) name += unit;
      for (const std::string& folder : {std::string(), std::string("sub/")}) {
        SCOPED_TRACE(folder + std::to_string(name.size()) + " bytes of " +
                     unit);
        const std::string target = folder + name;
        Write(target, "earlier");
        auto file = system_->CreateReplacement(target);
        ASSERT_TRUE(file.ok()) << file.error().ToString();
        ASSERT_TRUE((*file)->Append("new").ok());
        ASSERT_TRUE((*file)->Commit().ok());
        file->reset();
        EXPECT_EQ(Read(target), "new");
        fs::remove(U8(target));
        EXPECT_TRUE(fs::is_empty("sub"));
      }
    }
  }
  EXPECT_EQ(Listing(), "sub");
}

TEST(TemporaryNameTest, SuffixAddedOrTheNameCutToFit) {
  EXPECT_EQ(TemporaryNameFor("\xe5\xb8\xb3.adr"), "\xe5\xb8\xb3.adr.tmp");
  EXPECT_EQ(TemporaryNameFor(std::string(251, 'a')),
            std::string(251, 'a') + ".tmp");
  const std::string long_a = std::string(254, 'a') + "1";
  const std::string long_b = std::string(254, 'a') + "2";
  EXPECT_LE(TemporaryNameFor(long_a).size(), kMaxNameBytes);
  EXPECT_TRUE(TemporaryNameFor(long_a).ends_with(".tmp"));
  EXPECT_NE(TemporaryNameFor(long_a), TemporaryNameFor(long_b));
  EXPECT_NE(TemporaryNameFor(long_a), long_a);
  // A cut never splits a character: what is kept is whole characters.
  std::string kana;
  while (kana.size() + 3 <= 255) kana += "\xe3\x81\x82";
  kana += "a";
  const std::string temporary = TemporaryNameFor(kana);
  const size_t kept = temporary.find('~');
  ASSERT_NE(kept, std::string::npos);
  EXPECT_EQ(kept % 3, 0u);
  EXPECT_EQ(temporary.compare(0, kept, kana, 0, kept), 0);
}

#ifndef _WIN32
// A real write failure: a file-size limit makes write() fail with EFBIG
// (SIGXFSZ ignored) once the temporary file reaches it. Run in a child,
// since the limit holds for the whole process.
TEST_F(ReplacementFileTest, RealWriteFailureSticksAndRemovesTheFileAtOnce) {
  Write("book", "earlier");
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{3 * kReplacementBlockSize / 2,
                       3 * kReplacementBlockSize / 2};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    auto file = system_->CreateReplacement("book");
    if (!file.ok()) ::_exit(11);
    const std::string line(1000, 'x');
    Status status;
    for (int i = 0; i < 1000 && status.ok(); ++i)
      status = (*file)->Append(line);
    if (status.ok() || status.error().number() != 61) ::_exit(12);
    if (Listing() != "book") ::_exit(13);  // the temporary file is gone now
    const Status later = (*file)->Append("x");
    if (later.ok() || !(later.error() == status.error())) ::_exit(14);
    const Status commit = (*file)->Commit();
    if (commit.ok() || !(commit.error() == status.error())) ::_exit(15);
    ::_exit(0);
  }
  int wait_status = 0;
  ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
  ASSERT_TRUE(WIFEXITED(wait_status));
  EXPECT_EQ(WEXITSTATUS(wait_status), 0)
      << "10 limit, 11 create, 12 no 61, 13 temporary file left, 14 later "
         "append, 15 commit";
  EXPECT_EQ(Read("book"), "earlier");
  EXPECT_EQ(Listing(), "book");
}

#endif

TEST_F(ReplacementFileTest, RefusedAtCreateWhileAnotherHolderLocksTheTarget) {
  Write("book", "earlier");
  test_support::FileHolder holder("book");
  ASSERT_TRUE(holder.held());
  auto file = system_->CreateReplacement("book");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().number(), 70);
  EXPECT_EQ(Listing(), "book");
  holder.Release();
  EXPECT_TRUE(system_->CreateReplacement("book").ok());
}

#ifdef _WIN32
// A program that holds the earlier book open and lets others read and
// write it but not delete it keeps the move from replacing it: refused
// before anything is written. One that shares deleting too does not
// stand in the way.
TEST_F(ReplacementFileTest, RefusedAtCreateWhileTheTargetIsHeldWithoutDelete) {
  Write("book", "earlier");
  for (const bool delete_shared : {false, true}) {
    SCOPED_TRACE(delete_shared ? "delete shared" : "delete not shared");
    const HANDLE holder =
        CreateFileW(L"book", GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE |
                        (delete_shared ? FILE_SHARE_DELETE : 0),
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    auto file = system_->CreateReplacement("book");
    CloseHandle(holder);
    if (delete_shared) {
      EXPECT_TRUE(file.ok()) << file.error().ToString();
    } else {
      ASSERT_FALSE(file.ok());
      EXPECT_EQ(file.error().number(), 70);
    }
    if (file.ok()) file->reset();  // dropped: its temporary file goes
    EXPECT_EQ(Listing(), "book");
    EXPECT_EQ(Read("book"), "earlier");
  }
}

// A device name is no file of the folder: a book named after one is
// refused (75) before anything is written, and writes nothing to the
// device.
TEST_F(ReplacementFileTest, DeviceNameAsTheTargetIsRefused) {
  for (const char* device : {"NUL", "CON", "nul.adr", "COM1"}) {
    SCOPED_TRACE(device);
    auto file = system_->CreateReplacement(device);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().number(), 75) << file.error().ToString();
    EXPECT_EQ(Listing(), "");
  }
}

// A target whose full path passes MAX_PATH (260 characters): the book is
// written and moved there as anywhere else, or, where the path cannot be
// used, refused with an error; never cut short or written elsewhere.
TEST_F(ReplacementFileTest, TargetBeyondMaxPathIsWrittenOrRefused) {
  std::string folder = fs::current_path().string();
  std::string relative;
  while (folder.size() + relative.size() < 300) {
    relative += std::string(40, 'd') + "\\";
  }
  std::error_code made;
  fs::create_directories(relative, made);
  ASSERT_FALSE(made) << "the long folder cannot be made: " << made;
  const std::string target = folder + "\\" + relative + "book";
  ASSERT_GT(target.size(), 260u);
  auto file = system_->CreateReplacement(target);
  if (!file.ok()) {
    EXPECT_EQ(file.error().number(), 75) << file.error().ToString();
  } else {
    ASSERT_TRUE((*file)->Append("new").ok());
    ASSERT_TRUE((*file)->Commit().ok());
    file->reset();
    EXPECT_EQ(Read(relative + "book"), "new");
    EXPECT_EQ(Listing(), "dddddddddddddddddddddddddddddddddddddddd");
  }
}
#else
TEST_F(ReplacementFileTest, RefusedAtCreateInAFolderThatCannotBeWritten) {
  // Not even root may create files in /sys.
  if (!fs::is_directory("/sys")) GTEST_SKIP() << "no /sys";
  ASSERT_TRUE(system_->ChangeDirectory("/sys").ok());
  auto file = system_->CreateReplacement("book");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().number(), 75);
}
#endif

TEST(SystemTest, ChangeDirectoryToAMissingFolderFails) {
  auto system = NewPlatformSystem("KestrovaSystemTest");
#ifdef _WIN32
  // Windows says the path is not found, which the Windows System gives as
  // a path/file access error.
  Status status = system->ChangeDirectory("C:\\nonexistent\\kestrova");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().number(), 75);
#else
  Status status = system->ChangeDirectory("/nonexistent/kestrova");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().number(), 53);
#endif
}

#ifdef _WIN32
TEST(SystemTest, ExecutablePathIsThisTestProgram) {
  auto system = NewPlatformSystem("KestrovaSystemTest");
  const fs::path path = *system->ExecutablePath();
  EXPECT_TRUE(path.is_absolute());
  EXPECT_TRUE(
      fs::equivalent(path, fs::path(KESTROVA_BINARY_DIR) / "src" / "platform" /
                               "kestrova_platform_test.exe"))
      << path;
}

// The other process of the instance tests: this program started again
// with "--claim-probe NAME" asks whether NAME is claimed and ends with 1
// (claimed) or 0 before any test runs.
const bool kClaimProbe = [] {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args != nullptr && count == 3 &&
      std::wstring(args[1]) == L"--claim-probe") {
    auto system = NewPlatformSystem(fs::path(args[2]).string());
    const Result<bool> running = system->PreviousInstanceRunning();
    ExitProcess(running.ok() && *running ? 1 : 0);
  }
  return false;
}();

// Whether a new process, with a System of its own, finds `name` claimed.
bool ClaimedInAnotherProcess(const std::string& name) {
  wchar_t self[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --claim-probe " +
                         fs::path(name).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "the probe did not start: " << GetLastError();
    return false;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 2;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_LE(code, 1u);
  return code == 1;
}

// On Windows the name stays claimed until the process ends (the mutex is
// never closed), so a later System of the same process finds it too.
TEST(SystemTest, FirstInstanceHoldsTheNameUntilItGoes) {
  const std::string name = "KestrovaInstanceTest" + std::to_string(_getpid());
  EXPECT_FALSE(ClaimedInAnotherProcess(name));
  {
    auto first = NewPlatformSystem(name);
    EXPECT_FALSE(*first->PreviousInstanceRunning());
    EXPECT_FALSE(*first->PreviousInstanceRunning());  // asking again: no rival
    EXPECT_TRUE(ClaimedInAnotherProcess(name));
    EXPECT_FALSE(ClaimedInAnotherProcess(name + "Other"));
  }
  EXPECT_TRUE(*NewPlatformSystem(name)->PreviousInstanceRunning());
  // The probe's own claim ended with it.
  EXPECT_FALSE(ClaimedInAnotherProcess(name + "Other"));
}

// A name that cannot be claimed (taken by an object of another kind)
// leaves the question open: a failure for the error report, never "no
// other copy runs".
TEST(SystemTest, InstanceCheckThatCannotClaimTheNameFails) {
  const std::string name = "KestrovaUnclaimable" + std::to_string(_getpid());
  const HANDLE event = CreateEventW(
      nullptr, TRUE, FALSE, (L"Local\\" + fs::path(name).wstring()).c_str());
  ASSERT_NE(event, nullptr);
  const Result<bool> running =
      NewPlatformSystem(name)->PreviousInstanceRunning();
  CloseHandle(event);
  ASSERT_FALSE(running.ok());
  EXPECT_EQ(running.error().number(), 3000);
  EXPECT_EQ(running.error().description(),
            "内部エラーです。二重起動を確認できません (Windows のエラー " +
                std::to_string(ERROR_INVALID_HANDLE) + ")。");
}
#else
TEST(SystemTest, ExecutablePathIsThisTestProgram) {
  auto system = NewPlatformSystem("KestrovaSystemTest");
  const fs::path path = *system->ExecutablePath();
  EXPECT_TRUE(path.is_absolute());
  EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

// XDG_RUNTIME_DIR, where the POSIX instance check claims its name, set
// for one test and put back after it.
class RuntimeDirFor {
 public:
  explicit RuntimeDirFor(const std::string& dir) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    had_ = saved != nullptr;
    if (had_) before_ = saved;
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ~RuntimeDirFor() {
    if (had_) {
      ::setenv("XDG_RUNTIME_DIR", before_.c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }
  RuntimeDirFor(const RuntimeDirFor&) = delete;
  RuntimeDirFor& operator=(const RuntimeDirFor&) = delete;

 private:
  bool had_ = false;
  std::string before_;
};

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
  // The lock files the claims leave go with this folder, not into the
  // system's temporary folder.
  test_support::TempDir runtime;
  const RuntimeDirFor in_runtime(runtime.path().string());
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
  const RuntimeDirFor in_runtime("/nonexistent/kestrova-runtime");
  auto system = NewPlatformSystem("KestrovaUnclaimable");
  const Result<bool> running = system->PreviousInstanceRunning();
  ASSERT_FALSE(running.ok());
  EXPECT_EQ(running.error().number(), 3000);
  EXPECT_EQ(running.error().description(),
            "内部エラーです。二重起動を確認できません (エラー番号 " +
                std::to_string(ENOENT) + ")。");
}
#endif

}  // namespace
}  // namespace kestrova
