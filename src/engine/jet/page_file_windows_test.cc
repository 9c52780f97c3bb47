// The Windows file seam when ReadFile fails: a read refused because
// another process holds a byte-range lock over it (Jet locks what it
// writes) is a change (3197), which the run waits for and makes again;
// any other failure is a disk or network error (3043). ReadFile is faked
// (windows_read_calls.h): Wine does not refuse reads over locked ranges.
// The file itself is real: a real Access file of the fixtures, opened,
// its tables read, with each read in turn refused.

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/jet/jet_file.h"
#include "engine/jet/page_file.h"
#include "engine/jet/table.h"
#include "engine/jet/windows_read_calls.h"

namespace kestrova::jet {
namespace {

// Larger than one 256 KiB read, so that it is read in more than one call.
const std::string kFixture =
    std::string(KESTROVA_SOURCE_DIR) +
    "/tests/fixtures/real/jackcess__V1997__testIndexCodesV1997.mdb";

// Calls of the faked ReadFile so far, the one that fails (from 1; 0:
// none) and the code it fails with.
int reads = 0;
int failing_read = 0;
DWORD failure_code = 0;

BOOL WINAPI CountedReadFile(HANDLE file, LPVOID out, DWORD want, LPDWORD got,
                            LPOVERLAPPED at) {
  if (++reads == failing_read) {
    *got = 0;
    SetLastError(failure_code);
    return FALSE;
  }
  return ::ReadFile(file, out, want, got, at);
}

class FakedReadFile {
 public:
  FakedReadFile(int failing, DWORD code) : saved_(ActiveWindowsReadCalls()) {
    reads = 0;
    failing_read = failing;
    failure_code = code;
    ActiveWindowsReadCalls().read_file = CountedReadFile;
  }
  ~FakedReadFile() { ActiveWindowsReadCalls() = saved_; }

 private:
  WindowsReadCalls saved_;
};

// Opens the fixture and reads every row of every user table: OK, or the
// first failure.
Status ReadEverything() {
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<JetFile> file,
                            JetFile::Open(kFixture));
  KESTROVA_ASSIGN_OR_RETURN(std::vector<std::string> names,
                            file->UserTableNames());
  for (const std::string& name : names) {
    Result<std::unique_ptr<Table>> table = file->OpenTable(name);
    if (!table.ok()) return file->ChangeOrDamage(table.error());
    Result<std::unique_ptr<RowCursor>> rows = (*table)->Scan();
    if (!rows.ok()) return file->ChangeOrDamage(rows.error());
    while (true) {
      Result<bool> more = (*rows)->Next();
      if (!more.ok()) return file->ChangeOrDamage(more.error());
      if (!*more) break;
    }
  }
  return Status::Ok();
}

TEST(WindowsFileTest, EveryReadRefusedForALockIsAChangeAndOtherwiseAFault) {
  int calls = 0;
  {
    FakedReadFile counting(0, 0);
    const Status read = ReadEverything();
    ASSERT_TRUE(read.ok()) << read.error().ToString();
    calls = reads;
  }
  ASSERT_GE(calls, 2);
  const struct {
    const char* what;
    DWORD code;
    int number;
  } cases[] = {
      {"lock violation", ERROR_LOCK_VIOLATION, 3197},
      {"device error", ERROR_CRC, 3043},
      {"network gone", ERROR_NETNAME_DELETED, 3043},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int at = 1; at <= calls; ++at) {
      SCOPED_TRACE("read " + std::to_string(at) + " of " +
                   std::to_string(calls));
      FakedReadFile fake(at, c.code);
      const Status read = ReadEverything();
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error().number(), c.number) << read.error().ToString();
    }
  }
  std::printf("%d reads, each refused in turn: lock 3197, others 3043\n",
              calls);
}

}  // namespace
}  // namespace kestrova::jet
