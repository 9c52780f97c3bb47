// Every allocation of a whole export fails in turn: the export is made
// again and again in this one process, the N-th allocation of run N
// refused (failing_allocator.h), for every N that a run with nothing
// refused makes. Each run must end with the exact book, or with 7 and the
// earlier book as it was; no run may leave the temporary book, a spill
// file or an open descriptor behind, and none may end the process or
// hang. The list exercises width, case and kana folding, the hyphen's
// tie-break and a key run spilled to the temporary folder.
//
// KESTROVA_ALLOCATION_STEP=K tries every K-th allocation only (by default
// the step that keeps a sweep to about kDefaultPoints runs).
// KESTROVA_ALLOCATION_ONLY=N refuses allocation N alone.
// KESTROVA_ALLOCATION_FORK=1 (POSIX) makes each run in a child process of
// its own, so that a crash or a hang is counted instead of ending the
// sweep, and KESTROVA_ALLOCATION_COLD=1 refuses the allocations of ICU's
// collator loading too: for looking into a fault, not for the suite.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "addressbook/address_book_writer.h"
#include "addressdb/address_database.h"
#include "engine/dao/jet_database.h"
#include "engine/jet/jet_file.h"
#include "engine/query/query_options.h"
#include "fixture/mdb_writer.h"
#include "platform/system.h"
#include "platform/temporary_name.h"
#include "run/write_address_book.h"
#include "testing/test_files.h"
#include "tests/allocation/failing_allocator.h"
#ifndef _WIN32
#include "tools/export/export_command.h"
#endif

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::TempDir;

constexpr uint64_t kDefaultPoints = 1200;
// A run that takes longer than this has hung.
constexpr std::chrono::seconds kHangAfter{60};
constexpr char kEarlierBook[] = "the earlier book\r\n";

// Each group in the forms that must come out as one: width, case, kana
// type and trailing spaces differ.
const std::vector<std::vector<std::string>> kGroups = {
    {"ABC商事", "ａｂｃ商事", "Abc商事", "ＡＢＣ商事"},
    {"カイハツ", "かいはつ", "ｶｲﾊﾂ", "ｶｲﾊﾂ  "},
    {"ガイド", "がいど", "ｶﾞｲﾄﾞ"},
    {"Soumu", "SOUMU", "ｓｏｕｍｕ"},
    {"営業", "営業 "},
    {"co-op"},
    {"coop"},
};

// ID_TABLE in Jet3, code page 932, sort order 1041: every form of every
// group, a Null group, names in kanji, kana of both types and widths, and
// Latin letters, most of them different.
fixture::DatabaseModel AddressList() {
  fixture::DatabaseModel model;
  model.format = fixture::Format::kJet3;
  model.code_page = 932;
  model.sort_order = 1041;
  fixture::TableModel table;
  table.name = "ID_TABLE";
  table.columns = {{"グループ"}, {"氏名"}, {"アドレス"}};
  const std::vector<std::string> names = {"山田太郎", "ﾔﾏﾀﾞ",   "やまだ",
                                          "ヤマダ",   "Yamada", "ＹＡＭＡＤＡ",
                                          "佐藤",     "ｻﾄｳ",    "o'neil"};
  int row = 0;
  for (const auto& forms : kGroups) {
    for (const std::string& group : forms) {
      for (int i = 0; i < 10; ++i, ++row) {
        const std::string name =
            names[row % names.size()] + std::to_string(row % 7 == 0 ? 1 : row);
        table.rows.push_back(
            {group, name, "m" + std::to_string(row) + "@example.jp"});
      }
    }
  }
  for (int i = 0; i < 5; ++i, ++row) {
    table.rows.push_back(
        {std::monostate{}, "無所属" + std::to_string(i), std::monostate{}});
  }
  model.tables = {table};
  return model;
}

// Group records are the only ones whose second line is a TAB alone.
int GroupRecords(const std::string& book) {
  int records = 0;
  for (size_t at = book.find("\r\n\t\r\n"); at != std::string::npos;
       at = book.find("\r\n\t\r\n", at + 1)) {
    ++records;
  }
  return records;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

size_t FilesIn(const fs::path& folder) {
  size_t files = 0;
  std::error_code failed;
  for (fs::directory_iterator it(folder, failed), end; !failed && it != end;
       it.increment(failed)) {
    ++files;
  }
  return files;
}

// The descriptors the process holds, each with what it is open on (none
// on Windows).
std::set<std::string> OpenDescriptors() {
  std::set<std::string> open;
#ifndef _WIN32
  std::error_code failed;
  for (fs::directory_iterator it("/proc/self/fd", failed), end;
       !failed && it != end; it.increment(failed)) {
    std::error_code unreadable;
    open.insert(it->path().filename().string() + " " +
                fs::read_symlink(it->path(), unreadable).string());
  }
#endif
  return open;
}

#ifdef _WIN32
constexpr const char* kTemporaryFolderVariables[] = {"TMP", "TEMP"};
#else
constexpr const char* kTemporaryFolderVariables[] = {"TMPDIR"};
#endif

// Points the system's temporary folder at a folder of the test's own for
// as long as it lives.
class TemporaryFolderAt {
 public:
  explicit TemporaryFolderAt(const fs::path& folder) {
    for (const char* name : kTemporaryFolderVariables) {
      const char* value = std::getenv(name);
      earlier_.emplace_back(value != nullptr, value != nullptr ? value : "");
      Set(name, folder.string());
    }
  }
  ~TemporaryFolderAt() {
    for (size_t i = 0; i < earlier_.size(); ++i) {
      Set(kTemporaryFolderVariables[i],
          earlier_[i].first ? earlier_[i].second : "");
    }
  }

 private:
  static void Set(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    if (value.empty()) {
      unsetenv(name);
    } else {
      setenv(name, value.c_str(), 1);
    }
#endif
  }
  std::vector<std::pair<bool, std::string>> earlier_;
};

// One export to sweep: it writes the book at `book`, giving the error
// number of its failure (0 for none).
using Export = std::function<int()>;

// Whether ICU's collators are loaded, with nothing refused, before each
// run (failing_allocator.cc says why): unless KESTROVA_ALLOCATION_COLD=1
// asks for ICU's own failures, which end or stop a process.
bool LoadCollators() {
  return std::getenv("KESTROVA_ALLOCATION_COLD") == nullptr;
}

// Ends the process when one run takes longer than kHangAfter, naming the
// allocation refused: a hang is a failure, not a wait for CTest's timeout.
class HangWatch {
 public:
  HangWatch()
      : thread_([this] {
          while (!done_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const int64_t started = started_.load();
            if (started != 0 && Now() - started > kHangAfter.count()) {
              std::fprintf(stderr, "hang: the run refusing allocation %llu\n",
                           static_cast<unsigned long long>(refused_.load()));
              std::abort();
            }
          }
        }) {}
  ~HangWatch() {
    done_.store(true);
    thread_.join();
  }
  void Start(uint64_t refused) {
    refused_.store(refused);
    started_.store(Now());
  }
  void Stop() { started_.store(0); }

 private:
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::atomic<bool> done_{false};
  std::atomic<int64_t> started_{0};
  std::atomic<uint64_t> refused_{0};
  std::thread thread_;
};

class AllocationSweep {
 public:
  AllocationSweep(fs::path book, fs::path spill_folder)
      : book_(std::move(book)),
        temporary_(book_.parent_path() /
                   TemporaryNameFor(book_.filename().string())),
        spill_folder_(std::move(spill_folder)) {}

  // Runs `run` with nothing refused and keeps its book as the exact one;
  // the number of allocations it makes.
  uint64_t Reference(const Export& run) {
    uint64_t allocations = 0;
#ifndef _WIN32
    // In children, the reference run is a child's too, so that what a
    // run does once per process (a thread's first use of something) is
    // done in each child afresh.
    if (InChildren()) {
      int pipe_fds[2];
      if (pipe(pipe_fds) != 0) return 0;
      std::fflush(nullptr);
      const pid_t child = fork();
      if (child == 0) {
        close(pipe_fds[0]);
        const uint64_t made = ReferenceHere(run);
        (void)!write(pipe_fds[1], &made, sizeof made);
        _exit(0);
      }
      close(pipe_fds[1]);
      if (read(pipe_fds[0], &allocations, sizeof allocations) !=
          sizeof allocations) {
        allocations = 0;
      }
      close(pipe_fds[0]);
      waitpid(child, nullptr, 0);
      expected_ = ReadFile(book_);
      EXPECT_NE(expected_, kEarlierBook);
      return allocations;
    }
#endif
    allocations = ReferenceHere(run);
    expected_ = ReadFile(book_);
    return allocations;
  }

  const std::string& expected() const { return expected_; }

  // Whether each run is made in a child process of its own.
  static bool InChildren() {
    return std::getenv("KESTROVA_ALLOCATION_FORK") != nullptr;
  }

  // How run `run` ends with allocation `refuse_at` refused.
  std::string Outcome(const Export& run, uint64_t refuse_at) {
    test_support::ResetLibraryCaches(LoadCollators());
    WriteFile(book_, kEarlierBook);
    const std::set<std::string> descriptors = OpenDescriptors();
    if (watch_) watch_->Start(refuse_at);
    test_support::StartCountingAllocations(refuse_at);
    int error = 0;
    bool escaped = false;
    try {
      error = run();
    } catch (const std::exception&) {
      escaped = true;  // in a program: std::terminate
    }
    const test_support::AllocationCount count =
        test_support::StopCountingAllocations();
    if (watch_) watch_->Stop();
    // A run that never came to its allocation (it made fewer than the
    // reference) must still give the book: only something an earlier run
    // left behind could make it fail.
    std::string outcome = count.refused ? "" : "nothing refused: ";
    const std::string book = ReadFile(book_);
    if (escaped) {
      outcome += "exception escaped";
      if (book != kEarlierBook) outcome += ", the earlier book lost";
    } else if (error == 0) {
      outcome =
          book == expected_ ? "book" : outcome + "exit 0 with another book";
    } else if (error == 7) {
      outcome += book == kEarlierBook ? "7" : "7, the earlier book lost";
    } else {
      outcome += "error " + std::to_string(error);
      if (book != kEarlierBook) outcome += ", the earlier book lost";
    }
    std::error_code failed;
    if (fs::exists(temporary_, failed)) {
      outcome += ", temporary book left";
      fs::remove(temporary_, failed);
    }
    if (FilesIn(spill_folder_) != 0) {
      outcome += ", spill file left";
      fs::remove_all(spill_folder_, failed);
      fs::create_directory(spill_folder_, failed);
    }
    for (const std::string& open : OpenDescriptors()) {
      if (descriptors.count(open) == 0) {
        outcome += ", descriptor left open";
        if (std::getenv("KESTROVA_ALLOCATION_ONLY") != nullptr)
          outcome += " (" + open + ")";
        break;
      }
    }
    return outcome;
  }

#ifndef _WIN32
  // Outcome() in a child process: a crash or a hang is counted.
  std::string OutcomeInChild(const Export& run, uint64_t refuse_at) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "pipe failed";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_fds[0]);
      const std::string outcome = Outcome(run, refuse_at);
      (void)!write(pipe_fds[1], outcome.data(), outcome.size());
      _exit(0);
    }
    close(pipe_fds[1]);
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - started > kHangAfter / 2) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        close(pipe_fds[0]);
        return "hang";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::string outcome;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
      outcome.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    if (WIFSIGNALED(status))
      return "crash (signal " + std::to_string(WTERMSIG(status)) + ")";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return "crash (exit " + std::to_string(WEXITSTATUS(status)) + ")";
    return outcome;
  }
#endif

  // Every `step`-th allocation of `run` refused in turn, from 1 to the
  // last one the reference run made; the count of each outcome, and the
  // runs made.
  std::map<std::string, int> Sweep(const Export& run, uint64_t allocations,
                                   uint64_t step, uint64_t* runs) {
    std::map<std::string, int> outcomes;
    [[maybe_unused]] const bool in_child = InChildren();
    *runs = 0;
    uint64_t first = 1;
    if (const char* only = std::getenv("KESTROVA_ALLOCATION_ONLY")) {
      first = std::strtoull(only, nullptr, 10);
      allocations = first;
    }
    for (uint64_t refuse_at = first; refuse_at <= allocations;
         refuse_at += step) {
      std::string outcome;
#ifndef _WIN32
      if (in_child) {
        outcome = OutcomeInChild(run, refuse_at);
      } else
#endif
      {
        outcome = Outcome(run, refuse_at);
      }
      ++*runs;
      if (outcome != "book" && outcome != "7") {
        ADD_FAILURE() << "allocation " << refuse_at << " refused: " << outcome;
      }
      ++outcomes[outcome];
    }
    return outcomes;
  }

 private:
  uint64_t ReferenceHere(const Export& run) {
    test_support::ResetLibraryCaches(LoadCollators());
    WriteFile(book_, kEarlierBook);
    test_support::StartCountingAllocations(0);
    const int error = run();
    const uint64_t allocations =
        test_support::StopCountingAllocations().allocations;
    EXPECT_EQ(error, 0);
    return allocations;
  }

  fs::path book_;
  fs::path temporary_;
  fs::path spill_folder_;
  std::string expected_;
  // Not in children: a thread of the parent that is busy at a fork could
  // leave the child's allocator locked. The parent times its children.
  std::unique_ptr<HangWatch> watch_ =
      InChildren() ? nullptr : std::make_unique<HangWatch>();
};

uint64_t StepFor(uint64_t allocations) {
  if (const char* step = std::getenv("KESTROVA_ALLOCATION_STEP"))
    return std::max<uint64_t>(1, std::strtoull(step, nullptr, 10));
  return std::max<uint64_t>(
      1, (allocations + kDefaultPoints - 1) / kDefaultPoints);
}

void Report(const char* what, uint64_t allocations, uint64_t step,
            uint64_t runs, const std::map<std::string, int>& outcomes) {
  std::string line = std::string(what) + ": " + std::to_string(allocations) +
                     " allocations, every " + std::to_string(step) +
                     (step == 1 ? "st" : "th") + " refused, " +
                     std::to_string(runs) + " runs:";
  for (const auto& [outcome, times] : outcomes)
    line += " " + outcome + " " + std::to_string(times) + ";";
  std::printf("%s\n", line.c_str());
  testing::Test::RecordProperty(what, line);
}

struct Folders {
  TempDir dir;
  fs::path database = dir / "list.mdb";
  fs::path book = dir / "book.adr";
  fs::path spill = dir / "spill";
  bool made = fs::create_directory(spill);
  TemporaryFolderAt temporary{spill};
  Folders() {
    const Status written =
        fixture::WriteDatabase(AddressList(), database.string());
    EXPECT_TRUE(written.ok()) << written.ToString();
  }
};

// The export as the program makes it, with a dictionary budget so small
// that the names' keys are spilled in runs to the temporary folder.
TEST(AllocationSweepTest, EachFailedAllocationOfASpilledExport) {
  Folders folders;
  std::unique_ptr<System> system = NewPlatformSystem("kestrova-sweep-test");
  int spills = 0;
  const Export run = [&]() -> int {
    query::QueryOptions options;
    options.dictionary_run_bytes = 1024;
    options.open_spill = [&spills] {
      ++spills;
      return query::OpenSpillFile();
    };
    const Result<AddressDatabase> exported = ExportFromOneState(
        [&]() -> Result<AddressDatabase> {
          KESTROVA_ASSIGN_OR_RETURN(
              std::unique_ptr<jet::JetFile> file,
              jet::JetFile::Open(folders.database.string(), {}));
          KESTROVA_ASSIGN_OR_RETURN(
              std::unique_ptr<dao::Database> database,
              dao::JetDatabase::Over(std::move(file), options));
          return AddressDatabase(std::move(database));
        },
        [&] {
          return AddressBookWriter::Create(*system, folders.book.string());
        },
        RetryPolicy{1, std::chrono::milliseconds(0)});
    return exported.ok() ? 0 : exported.error().number();
  };

  AllocationSweep sweep(folders.book, folders.spill);
  const uint64_t allocations = sweep.Reference(run);
  if (!AllocationSweep::InChildren()) {
    ASSERT_GT(spills, 0) << "the budget spilled nothing";
  }
  ASSERT_EQ(GroupRecords(sweep.expected()),
            static_cast<int>(kGroups.size()) + 1)
      << "the groups are not folded as one each (or Null is missing)";
  const uint64_t step = StepFor(allocations);
  uint64_t runs = 0;
  const auto outcomes = sweep.Sweep(run, allocations, step, &runs);
  Report("spilled export", allocations, step, runs, outcomes);
  EXPECT_GT(runs, 0u);
}

#ifndef _WIN32
// The export command's whole body, from its command line to its exit
// status.
TEST(AllocationSweepTest, EachFailedAllocationOfTheExportCommand) {
  Folders folders;
  const fs::path messages_path = folders.dir / "stderr.txt";
  std::FILE* messages = std::fopen(messages_path.c_str(), "w+");
  ASSERT_NE(messages, nullptr);
  std::string database = folders.database.string();
  std::string book = folders.book.string();
  std::string name = "kestrova-export";
  const Export run = [&]() -> int {
    char* argv[] = {name.data(), database.data(), book.data(), nullptr};
    std::rewind(messages);
    const int exit_status = ExportCommand(3, argv, messages, messages);
    std::fflush(messages);
    if (exit_status == 0) return 0;
    // "NUMBER: description": the number, 0 when it printed none.
    std::rewind(messages);
    unsigned number = 0;
    if (std::fscanf(messages, "%u:", &number) != 1) return -1;
    return static_cast<int>(number);
  };

  AllocationSweep sweep(folders.book, folders.spill);
  const uint64_t allocations = sweep.Reference(run);
  ASSERT_EQ(GroupRecords(sweep.expected()),
            static_cast<int>(kGroups.size()) + 1);
  const uint64_t step = StepFor(allocations);
  uint64_t runs = 0;
  const auto outcomes = sweep.Sweep(run, allocations, step, &runs);
  Report("export command", allocations, step, runs, outcomes);
  std::fclose(messages);
  EXPECT_GT(runs, 0u);
}
#endif

}  // namespace
}  // namespace kestrova
