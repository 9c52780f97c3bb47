/*
 * Exercises the POSIX System against the real file system: replacement files, file lookup, folder
 * changes and the lock that marks a running instance. Most tests work in a scratch folder that is
 * made the process's current directory, since the names they pass are relative to it. Refusals
 * that depend on the user, on process-wide limits or on a second program are staged in forked
 * children, which report back through a pipe or their exit status. Table tests empty the folder
 * before each case, and compare a listing taken before the call with one taken after to show that
 * a refusal left nothing behind.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/system/gathered_writes.h"
#include "platform/system/system.h"
#include "platform/system/temporary_name.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// A fresh folder that the test process works in.
class InScratchFolder : public ::testing::Test {
 protected:
  InScratchFolder() : original_(fs::current_path()) {
    // mkdtemp() writes the chosen name over the XXXXXX in place, so the pattern has to be a string
    // of our own that can be modified.
    std::string pattern =
        (fs::temp_directory_path() / "kestrova-sys-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    fs::current_path(folder_);
  }
  ~InScratchFolder() override {
    // Leave the folder before deleting it: the current directory belongs to the whole process, and
    // the next fixture's current_path() would fail in a removed one.
    fs::current_path(original_);
    fs::remove_all(folder_);
  }

  static void Write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the next step looks at it.
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // Keeps a missing file apart from an empty one, which reads as "".
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string Listing() {
    std::string names;
    // Names beginning with a dot are included, and only "." and ".." are left out, so a leftover
    // temporary file shows up under whatever name it has.
    for (const auto& e : fs::directory_iterator(".")) {
      names += (names.empty() ? "" : " ") + e.path().filename().string();
    }
    return names;
  }

  // Made before the constructor body changes folder, which does no harm: relative names are
  // resolved against the current directory at each call.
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
         // Being read-only does not matter to the lookup, which asks only for a regular file of
         // that name.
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
    // Without this, the id.txt of an earlier case would still be there to satisfy the "missing"
    // case.
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    c.make();
    EXPECT_EQ(system_->OrdinaryFilePresent(c.asked), c.present);
  }
}

using ReplacementFileTest = InScratchFolder;

TEST_F(ReplacementFileTest, CommitReplacesTheTargetAndNothingElseDoes) {
  Write("book", "earlier");
  {
    // The inner scope ends the replacement's life before the checks below, so they see what its
    // destructor leaves.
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
  // Destroys the committed replacement before looking, to show that its cleanup does not take the
  // new book away.
  file->reset();
  EXPECT_EQ(Read("book"), "new lines");
  EXPECT_EQ(Listing(), "book");
}

TEST_F(ReplacementFileTest, EmptyReplacementMakesAnEmptyFile) {
  auto file = system_->CreateReplacement("book");
  ASSERT_TRUE(file.ok());
  // No Append() comes first: the file made at creation is renamed as it is. Read() giving "" and
  // not "<missing>" proves that it exists.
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
         // Write permission is gone for owner, group and others alike. One remaining write bit
         // would let the target pass the probe.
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

// What a run that was killed while writing may leave at the temporary
// name. Each is replaced by a new file of the usual mode, and nothing the
// leftover points to is touched.
TEST_F(ReplacementFileTest, LeftoverTemporaryFileIsReplacedWhateverItIs) {
  // The usual mode is measured, not written down as 0644, because the umask takes bits away: under
  // 027 a new file gets 0640.
  const auto fresh_mode = [this] {
    auto file = system_->CreateReplacement("fresh");
    EXPECT_TRUE(file.ok() && (*file)->Commit().ok());
    const fs::perms mode = fs::status("fresh").permissions();
    fs::remove("fresh");
    return mode;
  }();
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a half-written file", [] { Write("book.tmp", "half a bo"); }},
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    Write("book", "earlier");
    // Has to exist before c.make() runs, since a hard link can only be made to an existing file.
    Write("other", "someone else's");
    c.make();
    auto file = system_->CreateReplacement("book");
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    ASSERT_TRUE((*file)->Append("new book").ok());
    ASSERT_TRUE((*file)->Commit().ok());
    file->reset();
    EXPECT_EQ(Read("book"), "new book");
    // Writing through a link would have changed "other". Renaming the link itself would leave
    // "book" a symbolic link, or a second name of the same file with a link count of 2.
    EXPECT_FALSE(fs::is_symlink("book"));
    EXPECT_EQ(fs::hard_link_count("book"), 1u);
    EXPECT_EQ(fs::status("book").permissions(), fresh_mode);
    EXPECT_EQ(Read("other"), "someone else's");
    EXPECT_EQ(Listing(), "book other");
  }
}

TEST_F(ReplacementFileTest, DirectoryAtTheTemporaryNameFailsCreateNamingIt) {
  Write("book", "earlier");
  fs::create_directory("book.tmp");
  // With a file inside, the test can also tell that the directory's contents were left alone.
  Write("book.tmp/inside", "x");
  auto file = system_->CreateReplacement("book");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().number(), 75);
  // The text has to name the temporary file, because that is what stands in the way; the target
  // itself could be replaced.
  EXPECT_NE(file.error().description().find("book.tmp"), std::string::npos)
      << file.error().ToString();
  EXPECT_EQ(Read("book"), "earlier");
  EXPECT_EQ(Read("book.tmp/inside"), "x");
}

// The outcome of `attempt` run by a user who may not write in the current
// folder: the folder made read only, and for root (who writes anywhere)
// in a child process that has given root up. "OK" or the error's text.
std::string AsUserWhoCannotWrite(const std::function<std::string()>& attempt,
                                 const std::string& folder) {
  // Permission bits bind an ordinary user directly, so the attempt can run in this process.
  if (::geteuid() != 0) {
    fs::permissions(folder,
                    fs::perms::owner_write | fs::perms::group_write |
                        fs::perms::others_write,
                    fs::perm_options::remove);
    std::string outcome = attempt();
    // The owner's write permission comes back so that the next case and the fixture can empty the
    // folder.
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    return outcome;
  }
  // mkdtemp() makes the folder 0700, which another user could not even enter. With 0755 the child
  // can enter and read it but make nothing there.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "<no pipe>";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string outcome = "<could not give up root>";
    // The group goes first: once setuid() has given up root, the process may no longer change its
    // group.
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) outcome = attempt();
    ssize_t ignored = ::write(pipe_fds[1], outcome.data(), outcome.size());
    (void)ignored;
    // Ends the child without running destructors, or the fixture's would delete the folder the
    // parent is still using.
    std::_Exit(0);
  }
  ::close(pipe_fds[1]);
  std::string outcome;
  char buffer[512];
  ssize_t n;
  // Reads until every write end is closed, which is why the parent closed its own. Waiting for the
  // child only afterwards means it cannot be stuck on a full pipe.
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
         // Writable by everyone, so the book passes the probe under the other user too and the
         // refusal can only come from the folder.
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
    // The permissions are changed by full path, while the text shows the folder as the caller gave
    // it: "sub/book" blocks <here>/sub but is reported as 'sub'.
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

// Names up to the file system's limit of 255 bytes, in one byte and in
// three-byte characters, in the current folder and in another one.
TEST_F(ReplacementFileTest, TemporaryNameFitsWhereverTheTargetFits) {
  fs::create_directory("sub");
  for (const std::string unit : {"a", "\xe5\xb8\xb3"}) {
    // The range crosses the point where ".tmp" stops fitting: 251 + 4 = 255 bytes is still
    // allowed, 252 + 4 = 256 is not.
    for (size_t bytes = 240; bytes <= 255; ++bytes) {
      // Grows by whole characters, so with the three-byte unit 240, 241 and 242 all give 80
      // characters, and 255 gives exactly 85.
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
        // With the target gone, anything still in "sub" would be a leftover temporary file.
        fs::remove(target);
        EXPECT_TRUE(fs::is_empty("sub"));
      }
    }
  }
  EXPECT_EQ(Listing(), "sub");
}

TEST(TemporaryNameTest, SuffixAddedOrTheNameCutToFit) {
  EXPECT_EQ(TemporaryNameFor("\xe5\xb8\xb3.adr"), "\xe5\xb8\xb3.adr.tmp");
  // The longest name that takes the suffix uncut: 251 + 4 = 255.
  EXPECT_EQ(TemporaryNameFor(std::string(251, 'a')),
            std::string(251, 'a') + ".tmp");
  // Both names are 255 bytes and differ only in the last one, so cutting alone would give them the
  // same temporary name and two books would share one file.
  const std::string long_a = std::string(254, 'a') + "1";
  const std::string long_b = std::string(254, 'a') + "2";
  EXPECT_LE(TemporaryNameFor(long_a).size(), kMaxNameBytes);
  EXPECT_TRUE(TemporaryNameFor(long_a).ends_with(".tmp"));
  EXPECT_NE(TemporaryNameFor(long_a), TemporaryNameFor(long_b));
  EXPECT_NE(TemporaryNameFor(long_a), long_a);
  // A cut never splits a character: what is kept is whole characters.
  std::string kana;
  while (kana.size() + 3 <= 255) kana += "\xe3\x81\x82";
  // The loop stops at 85 characters, 255 bytes; this byte makes 256, so the name must be cut.
  kana += "a";
  const std::string temporary = TemporaryNameFor(kana);
  // The '~' ends the part kept from the name. Each character before it takes three bytes, so a cut
  // at 240 passes and one at 241 would split a character.
  const size_t kept = temporary.find('~');
  ASSERT_NE(kept, std::string::npos);
  EXPECT_EQ(kept % 3, 0u);
  EXPECT_EQ(temporary.compare(0, kept, kana, 0, kept), 0);
}

// A real write failure: a file-size limit makes write() fail with EFBIG
// (SIGXFSZ ignored) once the temporary file reaches it. Run in a child,
// since the limit holds for the whole process.
TEST_F(ReplacementFileTest, RealWriteFailureSticksAndRemovesTheFileAtOnce) {
  Write("book", "earlier");
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // One and a half blocks: the first block fits, and the second meets the limit partway, so
    // write() first comes up short and then fails.
    const rlimit limit{3 * kReplacementBlockSize / 2,
                       3 * kReplacementBlockSize / 2};
    // A failed assertion in the child would not reach the parent's test result, so each step has
    // an exit status of its own.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    auto file = system_->CreateReplacement("book");
    if (!file.ok()) ::_exit(11);
    const std::string line(1000, 'x');
    Status status;
    // Appends at most 1,000,000 bytes and stops at the first failure. Gathering means the failing
    // Append() is the one that hands a block on, not the one whose line crosses the limit.
    for (int i = 0; i < 1000 && status.ok(); ++i)
      status = (*file)->Append(line);
    if (status.ok() || status.error().number() != 61) ::_exit(12);
    // The replacement is still alive here, so its destructor cannot be what removed the file.
    if (Listing() != "book") ::_exit(13);  // the temporary file is gone now
    const Status later = (*file)->Append("x");
    if (later.ok() || !(later.error() == status.error())) ::_exit(14);
    const Status commit = (*file)->Commit();
    if (commit.ok() || !(commit.error() == status.error())) ::_exit(15);
    ::_exit(0);
  }
  int wait_status = 0;
  // Anything but a normal exit, such as death by SIGXFSZ, fails here before the status is read.
  ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
  ASSERT_TRUE(WIFEXITED(wait_status));
  EXPECT_EQ(WEXITSTATUS(wait_status), 0)
      << "10 limit, 11 create, 12 no 61, 13 temporary file left, 14 later "
         "append, 15 commit";
  EXPECT_EQ(Read("book"), "earlier");
  EXPECT_EQ(Listing(), "book");
}

TEST_F(ReplacementFileTest, RefusedAtCreateWhileAnotherHolderLocksTheTarget) {
  Write("book", "earlier");
  // flock() locks belong to the opened file, not to the process, so this second descriptor
  // conflicts just as another program's would.
  const int holder = ::open("book", O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  auto file = system_->CreateReplacement("book");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().number(), 70);
  EXPECT_EQ(Listing(), "book");
  ::close(holder);
  // Closing the holder released its lock. This replacement is dropped at once without Commit(), so
  // the book stays as it was.
  EXPECT_TRUE(system_->CreateReplacement("book").ok());
}

TEST_F(ReplacementFileTest, RefusedAtCreateInAFolderThatCannotBeWritten) {
  // Not even root may create files in /sys.
  if (!fs::is_directory("/sys")) GTEST_SKIP() << "no /sys";
  // The fixture's destructor goes back to the original folder, so the move does not reach later
  // tests.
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
  // Compares the files themselves, not the spelling of their paths.
  EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

// Whether a new process, with a System of its own, finds `name` claimed.
bool ClaimedInAnotherProcess(const std::string& name) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto system = NewPlatformSystem(name);
    // If the name is free, the child claims it for a moment, and the lock goes when it exits. Its
    // exit also closes an inherited copy of the parent's lock descriptor, but that lock lasts
    // until the parent's own copy is closed.
    const Result<bool> running = system->PreviousInstanceRunning();
    ::_exit(running.ok() && *running ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A check that failed also exits with 0, so it counts as not claimed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(SystemTest, FirstInstanceHoldsTheNameUntilItGoes) {
  // The process id keeps test runs going on at the same time from claiming each other's name.
  const std::string name = "KestrovaInstanceTest" + std::to_string(::getpid());
  EXPECT_FALSE(ClaimedInAnotherProcess(name));
  {
    auto first = NewPlatformSystem(name);
    EXPECT_FALSE(*first->PreviousInstanceRunning());
    EXPECT_FALSE(*first->PreviousInstanceRunning());  // asking again: no rival
    EXPECT_TRUE(ClaimedInAnotherProcess(name));
    // The lock file is named after the program, so a different name is free.
    EXPECT_FALSE(ClaimedInAnotherProcess(name + "Other"));
  }
  // The end of the scope destroyed `first`, whose destructor closes the descriptor and so gives up
  // the lock while this process still runs.
  EXPECT_FALSE(ClaimedInAnotherProcess(name));
}

// A name that cannot be claimed leaves the question open: a failure for
// the error report, never "no other copy runs".
TEST(SystemTest, InstanceCheckThatCannotClaimTheNameFails) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied now, because setenv() may overwrite or free the text that getenv() pointed to.
  const std::string before = saved != nullptr ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent/kestrova-runtime", 1);
  auto system = NewPlatformSystem("KestrovaUnclaimable");
  const Result<bool> running = system->PreviousInstanceRunning();
  // Put back before the first assertion: a failing ASSERT leaves the test at once, and later tests
  // would run with the broken directory.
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
