// Every read of the database and every write of the book may fail. Over a
// whole export, each read of the database file (or of the linked table's
// file) fails in turn, as an error and as a read the file cannot fill;
// then Appends of the book, and its Commit (the flush and the move), fail
// with each error the system gives for them. Each export must
// end with the failure's own number, not be made again, and leave the
// earlier book as it was, alone in its folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "addressbook/address_book_writer.h"
#include "addressdb/address_database.h"
#include "engine/dao/dao.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/page_file.h"
#include "engine/jet/testing/memory_files.h"
#include "engine/jet/testing/written_tables.h"
#include "fixture/mdb_writer.h"
#include "platform/system.h"
#include "run/write_address_book.h"
#include "testing/test_files.h"
#include "text/collation.h"

namespace kestrova {
namespace {

using fixture::Format;
using jet::test::ImageOf;
using test_support::TempDir;

constexpr char kFront[] = "front.mdb";
constexpr char kBack[] = "back.mdb";
constexpr char kEarlierBook[] = "earlier book\r\n";

enum class ReadFault { kNone, kError, kShort };

// Read number `failing_read` (from 1, over all the files) fails as
// `fault` says.
struct FaultyFiles : jet::test::MemoryFiles {
  ReadFault fault = ReadFault::kNone;
  int failing_read = 0;

  FaultyFiles() { may_change = true; }
  Status BeforeRead(const Read& read) override {
    if (read.number != failing_read) return Status::Ok();
    switch (fault) {
      case ReadFault::kNone:
        break;
      case ReadFault::kError:
        return MakeError(ErrorNumber::kDiskOrNetwork);
      case ReadFault::kShort:
        // Half of it came, and the system gave no more.
        std::memcpy(read.out, read.bytes.data() + read.offset, read.length / 2);
        return MakeError(ErrorNumber::kDiskOrNetwork, {},
                         "ファイルが途中で終わっています。");
    }
    return Status::Ok();
  }
  jet::OpenOptions Options() {
    jet::OpenOptions options = MemoryFiles::Options(kBack);
    // A fault that looked like damage would be looked at again; none may.
    options.second_look.wait = [](std::chrono::milliseconds) {
      ADD_FAILURE() << "a read failure was looked at as damage";
    };
    return options;
  }
};

// The platform's own System, whose replacement file fails the Append
// number `failing_append` (from 1) or the Commit with `error`.
class FaultySystem {
 public:
  std::unique_ptr<System> system = NewPlatformSystem("read_write_faults_test");
  int failing_append = 0;
  bool failing_commit = false;
  Error error = MakeError(ErrorNumber::kDiskFull);
  int appends = 0;

  Result<AddressBookWriter> CreateBook(const std::string& path);
};

class FaultyReplacement : public ReplacementFile {
 public:
  FaultyReplacement(FaultySystem* owner, std::unique_ptr<ReplacementFile> file)
      : owner_(owner), file_(std::move(file)) {}
  Status Append(std::string_view bytes) override {
    if (++owner_->appends == owner_->failing_append) return owner_->error;
    return file_->Append(bytes);
  }
  Status Commit() override {
    if (owner_->failing_commit) return owner_->error;
    return file_->Commit();
  }

 private:
  FaultySystem* owner_;
  std::unique_ptr<ReplacementFile> file_;
};

// A System that hands out FaultyReplacement files and passes the rest on.
class WrappingSystem : public System {
 public:
  explicit WrappingSystem(FaultySystem* owner) : owner_(owner) {}
  void ShowMessageBox(std::string_view text, std::string_view title,
                      int icon_flag) override {
    owner_->system->ShowMessageBox(text, title, icon_flag);
  }
  Result<bool> PreviousInstanceRunning() override {
    return owner_->system->PreviousInstanceRunning();
  }
  Result<std::string> ExecutablePath() override {
    return owner_->system->ExecutablePath();
  }
  Status ChangeDrive(std::string_view folder) override {
    return owner_->system->ChangeDrive(folder);
  }
  Status ChangeDirectory(std::string_view folder) override {
    return owner_->system->ChangeDirectory(folder);
  }
  bool OrdinaryFilePresent(std::string_view bare_name) override {
    return owner_->system->OrdinaryFilePresent(bare_name);
  }
  Result<std::unique_ptr<ReplacementFile>> CreateReplacement(
      std::string_view bare_name) override {
    KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<ReplacementFile> file,
                              owner_->system->CreateReplacement(bare_name));
    return std::unique_ptr<ReplacementFile>(
        std::make_unique<FaultyReplacement>(owner_, std::move(file)));
  }
  [[noreturn]] void EndProcess(int exit_status) override {
    owner_->system->EndProcess(exit_status);
    std::abort();  // not reached: EndProcess ends the process
  }

 private:
  FaultySystem* owner_;
};

fixture::DatabaseModel Model(Format format) {
  fixture::DatabaseModel model;
  model.format = format;
  model.code_page = 932;
  model.sort_order = kSortOrderJapanese;
  return model;
}

struct FileSetup {
  const char* what;
  Format format;
  bool linked;
};
const FileSetup kSetups[] = {
    {"Jet3, local", Format::kJet3, false},
    {"Jet4, linked", Format::kJet4, true},
};

FaultyFiles FilesOf(const FileSetup& setup) {
  fixture::DatabaseModel table = Model(setup.format);
  fixture::TableModel id_table;
  id_table.name = "ID_TABLE";
  id_table.columns = {{"グループ", fixture::Kind::kText, 40},
                      {"氏名", fixture::Kind::kText, 40},
                      {"アドレス", fixture::Kind::kText, 60}};
  // More rows than the reader keeps pages of, in many groups: the second
  // pass reads the file again, and the book takes many writes.
  for (int i = 0; i < 2000; ++i) {
    const std::string number = std::to_string(i);
    std::string address = "a";
    address.append(number).append("@example.jp");
    id_table.rows.push_back(
        {"部" + std::to_string(i % 40), "氏名" + number, std::move(address)});
  }
  table.tables.push_back(std::move(id_table));
  FaultyFiles files;
  files.files[setup.linked ? kBack : kFront] =
      std::make_shared<std::string>(ImageOf(table));
  if (setup.linked) {
    fixture::DatabaseModel front = Model(setup.format);
    front.links.push_back({"ID_TABLE", fixture::LinkModel::Kind::kAccess,
                           std::string("C:\\data\\back.mdb"), std::nullopt,
                           std::string("ID_TABLE")});
    files.files[kFront] = std::make_shared<std::string>(ImageOf(front));
  }
  return files;
}

struct Outcome {
  Status status;
  int runs = 0;
  bool earlier_book_alone = false;
  std::string book;
};

Outcome Export(FaultyFiles& files, FaultySystem& faulty) {
  TempDir dir;
  const std::filesystem::path book = dir.path() / "book.adr";
  { std::ofstream(book, std::ios::binary) << kEarlierBook; }
  WrappingSystem system(&faulty);
  dao::DBEngine engine(files.Options());
  Outcome outcome;
  outcome.status =
      ExportFromOneState(
          [&] { return AddressDatabase::Open(engine, kFront); },
          [&]() -> Result<AddressBookWriter> {
            return AddressBookWriter::Create(system, book.string());
          },
          RetryPolicy(3, std::chrono::milliseconds(0)), &outcome.runs)
          .status();
  outcome.book = test_support::ReadFile(book);
  outcome.earlier_book_alone =
      outcome.book == kEarlierBook &&
      std::distance(std::filesystem::directory_iterator(dir.path()),
                    std::filesystem::directory_iterator()) == 1;
  return outcome;
}

TEST(ReadWriteFaultTest, EveryFailedReadEndsIn3043AndKeepsTheEarlierBook) {
  for (const FileSetup& setup : kSetups) {
    SCOPED_TRACE(setup.what);
    FaultyFiles measured = FilesOf(setup);
    FaultySystem unfailing;
    ASSERT_TRUE(Export(measured, unfailing).status.ok());
    const int reads = measured.reads;
    for (ReadFault fault : {ReadFault::kError, ReadFault::kShort}) {
      SCOPED_TRACE(fault == ReadFault::kError ? "an error" : "a short read");
      for (int at = 1; at <= reads; ++at) {
        SCOPED_TRACE("read " + std::to_string(at) + " of " +
                     std::to_string(reads));
        FaultyFiles files = FilesOf(setup);
        files.fault = fault;
        files.failing_read = at;
        FaultySystem system;
        const Outcome outcome = Export(files, system);
        ASSERT_FALSE(outcome.status.ok());
        EXPECT_EQ(outcome.status.error().number(), 3043)
            << outcome.status.ToString();
        EXPECT_EQ(outcome.runs, 1);
        EXPECT_TRUE(outcome.earlier_book_alone);
      }
    }
    std::printf(
        "%s: %d reads, each failed in turn (an error, a short read): "
        "3043 every time, the earlier book kept\n",
        setup.what, reads);
  }
}

// The book's own writes are swept call by call where the system's calls
// can be faked (the Windows replacement file's tests); here a failure of
// the first, the second, a middle and the last Append, and of the Commit,
// each with every number the system gives, goes through the whole run.
TEST(ReadWriteFaultTest, FailedWritesEndInTheirNumbersAndKeepTheEarlierBook) {
  const FileSetup& setup = kSetups[0];
  FaultyFiles measured = FilesOf(setup);
  FaultySystem counting;
  ASSERT_TRUE(Export(measured, counting).status.ok());
  const int appends = counting.appends;
  ASSERT_GT(appends, 4);
  const Error errors[] = {
      MakeError(ErrorNumber::kDiskFull),          // 61
      MakeError(ErrorNumber::kDeviceIo),          // 57
      MakeError(ErrorNumber::kPermissionDenied),  // 70
      MakeError(ErrorNumber::kPathFileAccess)     // 75
  };
  int points = 0;
  for (const Error& error : errors) {
    SCOPED_TRACE(error.ToString());
    for (int at : {1, 2, appends / 2, appends, appends + 1}) {
      SCOPED_TRACE(at > appends ? std::string("the commit")
                                : "append " + std::to_string(at) + " of " +
                                      std::to_string(appends));
      FaultyFiles files = FilesOf(setup);
      FaultySystem system;
      system.error = error;
      if (at > appends)
        system.failing_commit = true;
      else
        system.failing_append = at;
      const Outcome outcome = Export(files, system);
      ++points;
      ASSERT_FALSE(outcome.status.ok());
      EXPECT_EQ(outcome.status.error().number(), error.number());
      EXPECT_EQ(outcome.runs, 1);
      EXPECT_TRUE(outcome.earlier_book_alone);
    }
  }
  std::printf(
      "%d appends: %d fault points (appends and the commit, with 61, "
      "57, 70, 75), each its own number, the earlier book kept\n",
      appends, points);
}

}  // namespace
}  // namespace kestrova
