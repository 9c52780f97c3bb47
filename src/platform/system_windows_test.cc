// The Windows replacement file when one of its Windows calls fails: each
// failure is given its error number, the earlier book stays as it was and
// the temporary file goes. The calls are faked (windows_file_calls.h), as
// these failures cannot be brought about on purpose; the files themselves
// are real. Also the program's own path, when Windows cannot give it or
// gives it only to a larger buffer.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/system.h"
#include "platform/windows_file_calls.h"
#include "testing/test_files.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// The Windows error code that the faked call fails with.
DWORD failure_code = 0;

BOOL WINAPI FailingWriteFile(HANDLE, LPCVOID, DWORD, LPDWORD written,
                             LPOVERLAPPED) {
  *written = 0;
  SetLastError(failure_code);
  return FALSE;
}
// Succeeds without writing anything.
BOOL WINAPI StalledWriteFile(HANDLE, LPCVOID, DWORD, LPDWORD written,
                             LPOVERLAPPED) {
  *written = 0;
  return TRUE;
}
BOOL WINAPI FailingFlush(HANDLE) {
  SetLastError(failure_code);
  return FALSE;
}
BOOL WINAPI FailingMove(LPCWSTR, LPCWSTR, DWORD) {
  SetLastError(failure_code);
  return FALSE;
}

enum class Call { kWrite, kStalledWrite, kFlush, kMove };

// Puts the fake of one call in for the life of the object.
class FakedCall {
 public:
  FakedCall(Call call, DWORD code) : saved_(ActiveWindowsFileCalls()) {
    failure_code = code;
    WindowsFileCalls& calls = ActiveWindowsFileCalls();
    switch (call) {
      case Call::kWrite:
        calls.write_file = FailingWriteFile;
        break;
      case Call::kStalledWrite:
        calls.write_file = StalledWriteFile;
        break;
      case Call::kFlush:
        calls.flush_file_buffers = FailingFlush;
        break;
      case Call::kMove:
        calls.move_file_ex = FailingMove;
        break;
    }
  }
  ~FakedCall() { ActiveWindowsFileCalls() = saved_; }

 private:
  WindowsFileCalls saved_;
};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WindowsReplacementFileTest, FailedCallsGiveTheirNumbersAndKeepTheBook) {
  const struct {
    const char* what;
    Call call;
    DWORD code;
    int number;
  } cases[] = {
      {"write, disk full", Call::kWrite, ERROR_DISK_FULL, 61},
      {"write, handle disk full", Call::kWrite, ERROR_HANDLE_DISK_FULL, 61},
      {"write, device error", Call::kWrite, ERROR_CRC, 57},
      {"write, network gone", Call::kWrite, ERROR_NETNAME_DELETED, 57},
      {"write, write-protected", Call::kWrite, ERROR_WRITE_PROTECT, 70},
      // Not asked again and again: an error of the device.
      {"write that takes nothing", Call::kStalledWrite, ERROR_SUCCESS, 57},
      {"flush, device error", Call::kFlush, ERROR_GEN_FAILURE, 57},
      {"flush, disk full", Call::kFlush, ERROR_DISK_FULL, 61},
      {"move, access denied", Call::kMove, ERROR_ACCESS_DENIED, 75},
      {"move, sharing violation", Call::kMove, ERROR_SHARING_VIOLATION, 70},
      {"move, lock violation", Call::kMove, ERROR_LOCK_VIOLATION, 70},
      {"move, device error", Call::kMove, ERROR_GEN_FAILURE, 75},
  };
  test_support::TempDir dir;
  const fs::path book = dir / "常用アドレス.adr";
  const std::string book_utf8 = test_support::Utf8String(book);
  std::unique_ptr<System> system = NewPlatformSystem("KestrovaFakedCalls");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(book, std::ios::binary) << "earlier";
    auto file = system->CreateReplacement(book_utf8);
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    Status status = (*file)->Append("new book\r\n");
    {
      FakedCall fake(c.call, c.code);
      if (status.ok()) status = (*file)->Commit();
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().number(), c.number) << status.error().ToString();
    // The failure sticks: a later commit puts nothing in place.
    const Status again = (*file)->Commit();
    EXPECT_FALSE(again.ok());
    file->reset();
    EXPECT_EQ(Read(book), "earlier");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) {
      ++entries;
    }
    EXPECT_EQ(entries, 1) << "the temporary file is left";
  }
  // With Windows' own calls again, the same steps replace the book.
  auto file = system->CreateReplacement(book_utf8);
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE((*file)->Append("new book\r\n").ok());
  ASSERT_TRUE((*file)->Commit().ok());
  file->reset();
  EXPECT_EQ(Read(book), "new book\r\n");
}

// Windows' own write, with the count of bytes of each call kept.
std::vector<DWORD> write_parts;
BOOL WINAPI RecordedWriteFile(HANDLE file, LPCVOID bytes, DWORD count,
                              LPDWORD written, LPOVERLAPPED overlapped) {
  write_parts.push_back(count);
  return ::WriteFile(file, bytes, count, written, overlapped);
}

TEST(WindowsReplacementFileTest, LongWriteGoesInPartsOneCallTakes) {
  test_support::TempDir dir;
  const fs::path book = dir / "book.adr";
  std::unique_ptr<System> system = NewPlatformSystem("KestrovaFakedCalls");
  const struct {
    size_t max_write;
    std::vector<DWORD> parts;
  } cases[] = {
      {3, {3, 3, 3, 1}},
      {5, {5, 5}},
      {10, {10}},
      {size_t{1} << 30, {10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_write);
    const WindowsFileCalls saved = ActiveWindowsFileCalls();
    ActiveWindowsFileCalls().write_file = RecordedWriteFile;
    ActiveWindowsFileCalls().max_write = c.max_write;
    write_parts.clear();
    auto file = system->CreateReplacement(test_support::Utf8String(book));
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    const Status status = (*file)->Append("new book\r\n");
    const Status committed = status.ok() ? (*file)->Commit() : status;
    ActiveWindowsFileCalls() = saved;
    ASSERT_TRUE(committed.ok()) << committed.error().ToString();
    file->reset();
    EXPECT_EQ(write_parts, c.parts);
    EXPECT_EQ(Read(book), "new book\r\n");
  }
}

// Windows' own write, except call number failing_write (from 1), which
// fails with failure_code.
int write_calls = 0;
int failing_write = 0;
BOOL WINAPI CountedWriteFile(HANDLE file, LPCVOID bytes, DWORD count,
                             LPDWORD written, LPOVERLAPPED overlapped) {
  if (++write_calls == failing_write)
    return FailingWriteFile(file, bytes, count, written, overlapped);
  return ::WriteFile(file, bytes, count, written, overlapped);
}

// A book of several gathered blocks, each written in several parts:
// every write call fails in turn, then the flush, then the move. Each
// failure gives its number, the earlier book stays and nothing is left
// beside it.
TEST(WindowsReplacementFileTest, EveryCallOfAWholeBookFailsInTurn) {
  test_support::TempDir dir;
  const fs::path book = dir / "常用アドレス.adr";
  const std::string book_utf8 = test_support::Utf8String(book);
  std::unique_ptr<System> system = NewPlatformSystem("KestrovaFakedCalls");
  const std::string line(98, 'x');
  constexpr int kLines = 2000;  // about three gathered blocks
  // Writes the book through the calls in use; the first failure.
  auto write_book = [&]() -> Status {
    std::ofstream(book, std::ios::binary) << "earlier";
    auto file = system->CreateReplacement(book_utf8);
    if (!file.ok()) return file.error();
    for (int i = 0; i < kLines; ++i)
      KESTROVA_RETURN_IF_ERROR((*file)->Append(line + "\r\n"));
    return (*file)->Commit();
  };
  auto only_the_earlier_book = [&] {
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
      ++entries;
    return Read(book) == "earlier" && entries == 1;
  };
  const WindowsFileCalls saved = ActiveWindowsFileCalls();
  ActiveWindowsFileCalls().max_write = 16 * 1024;
  ActiveWindowsFileCalls().write_file = CountedWriteFile;
  write_calls = 0;
  failing_write = 0;
  ASSERT_TRUE(write_book().ok());
  const int calls = write_calls;
  ASSERT_GT(calls, 8);
  int points = 0;
  for (const auto& [code, number] :
       {std::pair<DWORD, int>{ERROR_DISK_FULL, 61}, {ERROR_CRC, 57}}) {
    for (int at = 1; at <= calls; ++at) {
      SCOPED_TRACE("write " + std::to_string(at) + " of " +
                   std::to_string(calls) + ", code " + std::to_string(code));
      write_calls = 0;
      failing_write = at;
      failure_code = code;
      const Status status = write_book();
      ++points;
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().number(), number) << status.error().ToString();
      EXPECT_TRUE(only_the_earlier_book());
    }
  }
  failing_write = 0;
  for (const auto& [call, code, number] :
       {std::tuple<Call, DWORD, int>{Call::kFlush, ERROR_GEN_FAILURE, 57},
        {Call::kMove, ERROR_ACCESS_DENIED, 75},
        {Call::kMove, ERROR_SHARING_VIOLATION, 70}}) {
    SCOPED_TRACE(call == Call::kFlush ? "the flush" : "the move");
    FakedCall fake(call, code);
    ActiveWindowsFileCalls().max_write = 16 * 1024;
    const Status status = write_book();
    ++points;
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().number(), number) << status.error().ToString();
    EXPECT_TRUE(only_the_earlier_book());
  }
  ActiveWindowsFileCalls() = saved;
  std::printf(
      "%d write calls (each failed with 61 and 57), the flush and "
      "the move: %d fault points, each its number, the earlier book "
      "kept and nothing beside it\n",
      calls, points);
}

// The module name as GetModuleFileNameW gives it: a path longer than
// MAX_PATH, cut to a buffer too small for it (with the buffer's size as the
// answer, as Windows does), or a failure with failure_code.
const std::wstring kLongModulePath =
    L"C:\\" + std::wstring(300, L'\x30d5') + L"\\Kestrova.exe";
DWORD WINAPI LongModuleFileName(HMODULE, LPWSTR buffer, DWORD size) {
  if (size == 0) return 0;
  const size_t copied = std::min<size_t>(size - 1, kLongModulePath.size());
  std::copy_n(kLongModulePath.data(), copied, buffer);
  buffer[copied] = L'\0';
  if (copied < kLongModulePath.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  return static_cast<DWORD>(copied);
}
DWORD WINAPI FailingModuleFileName(HMODULE, LPWSTR, DWORD) {
  SetLastError(failure_code);
  return 0;
}

TEST(WindowsSystemTest, ExecutablePathGrowsItsBufferOrFailsAsAFault) {
  struct Restore {
    const WindowsFileCalls saved = ActiveWindowsFileCalls();
    ~Restore() { ActiveWindowsFileCalls() = saved; }
  } restore;
  auto system = NewPlatformSystem("KestrovaSystemTest");

  ActiveWindowsFileCalls().get_module_file_name = LongModuleFileName;
  const Result<std::string> long_path = system->ExecutablePath();
  ASSERT_TRUE(long_path.ok()) << long_path.error().ToString();
  std::string expected = "C:\\";
  for (int i = 0; i < 300; ++i) expected += "\xE3\x83\x95";  // U+30D5
  expected += "\\Kestrova.exe";
  EXPECT_EQ(*long_path, expected);

  failure_code = ERROR_ACCESS_DENIED;
  ActiveWindowsFileCalls().get_module_file_name = FailingModuleFileName;
  const Result<std::string> failed = system->ExecutablePath();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().number(), 3000);
  EXPECT_EQ(failed.error().description(),
            "内部エラーです。このプログラムのパスを取得できません (Windows "
            "のエラー 5)。");
}

}  // namespace
}  // namespace kestrova
