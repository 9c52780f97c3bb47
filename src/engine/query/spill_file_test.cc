#include "engine/query/spill_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "engine/query/select_cursor.h"
#include "engine/query/sql_parser.h"
#include "engine/query/testing/memory_spill_file.h"
#include "engine/query/testing/memory_table.h"
#include "testing/test_files.h"
#include "testing/test_seed.h"

namespace kestrova::query {
namespace {

using jet::Value;

// Points the system's temporary folder at `folder` while it lives, so
// that a test sees every file made there.
class TemporaryFolderAt {
 public:
  explicit TemporaryFolderAt(const std::filesystem::path& folder) {
#ifdef _WIN32
    wchar_t old[32768];
    const DWORD length = GetEnvironmentVariableW(L"TMP", old, 32768);
    had_ = length > 0 && length < 32768;
    if (had_) old_ = old;
    SetEnvironmentVariableW(L"TMP", folder.wstring().c_str());
#else
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TMPDIR", folder.c_str(), 1);
#endif
  }
  ~TemporaryFolderAt() {
#ifdef _WIN32
    SetEnvironmentVariableW(L"TMP", had_ ? old_.c_str() : nullptr);
#else
    if (had_) {
      setenv("TMPDIR", old_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
#endif
  }

 private:
  bool had_ = false;
#ifdef _WIN32
  std::wstring old_;
#else
  std::string old_;
#endif
};

size_t EntriesIn(const std::filesystem::path& folder) {
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++entries;
  }
  return entries;
}

// Random stretches written through the writer in pieces of any size and
// read back through readers of any buffer size are the bytes written, in
// the system's spill file and in the memory one; the system's file is made
// in the temporary folder and is gone once closed.
TEST(SpillFileTest, ReadsBackWhatWasWrittenAndLeavesNothing) {
  const test_support::TestSeed seed;
  std::mt19937_64 gen(seed.value());
  test_support::TempDir dir;
  const TemporaryFolderAt temporary(dir.path());
  for (bool system : {true, false}) {
    SCOPED_TRACE(system ? "system file" : "memory file");
    {
      SpillWriter writer(system ? SpillOpener() : SpillOpener([] {
        return Result<std::unique_ptr<SpillFile>>(MemorySpillFile());
      }));
      std::string written;
      std::vector<uint64_t> cuts = {0};
      for (int piece = 0; piece < 30; ++piece) {
        std::string bytes(static_cast<size_t>(gen() % 5 == 0 ? gen() % (5 << 19)
                                                             : gen() % 300),
                          '\0');
        uint64_t draw = gen();
        for (size_t b = 0; b < bytes.size(); ++b) {
          if (b % 8 == 0)
            draw = draw * 6364136223846793005u + 1442695040888963407u;
          bytes[b] = static_cast<char>(draw >> (8 * (b % 8)));
        }
        ASSERT_TRUE(writer.Write(bytes).ok());
        written += bytes;
        cuts.push_back(written.size());
        ASSERT_EQ(writer.end(), written.size());
      }
      ASSERT_TRUE(writer.Flush().ok());
      ASSERT_NE(writer.file(), nullptr);
      for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const uint64_t begin = cuts[i],
                       end = cuts[i + 1 + gen() % 3 % (cuts.size() - i - 1)];
        SpillReader reader(writer.file(), begin, end, 1 + gen() % 70000);
        std::string got, piece;
        while (!reader.at_end()) {
          if (gen() % 2 == 0) {
            Result<uint8_t> byte = reader.ReadByte();
            ASSERT_TRUE(byte.ok());
            got.push_back(static_cast<char>(*byte));
          } else {
            const size_t length = static_cast<size_t>(
                std::min<uint64_t>(gen() % 5000, end - begin - got.size()));
            ASSERT_TRUE(reader.Read(length, &piece).ok());
            got += piece;
          }
        }
        ASSERT_EQ(got, written.substr(begin, end - begin));
      }
#ifndef _WIN32
      // Unlinked as soon as made.
      EXPECT_EQ(EntriesIn(dir.path()), 0u);
#endif
    }
    EXPECT_EQ(EntriesIn(dir.path()), 0u);
  }
}

// A temporary folder that is not there: 3035, naming it.
TEST(SpillFileTest, AMissingTemporaryFolderIsNamed) {
  test_support::TempDir dir;
  const std::filesystem::path missing = dir.path() / "gone";
  const TemporaryFolderAt temporary(missing);
  Result<std::unique_ptr<SpillFile>> file = OpenSpillFile();
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().number(), 3035);
  EXPECT_NE(file.error().description().find("gone"), std::string::npos)
      << file.error().ToString();
}

// A spill file whose appends or reads fail from the `fail_at`-th on, and
// that counts the files alive.
class FailingSpill : public SpillFile {
 public:
  FailingSpill(int* alive, int append_fails_at, int read_fails_at)
      : alive_(alive),
        file_(MemorySpillFile()),
        append_fails_at_(append_fails_at),
        read_fails_at_(read_fails_at) {
    ++*alive_;
  }
  ~FailingSpill() override { --*alive_; }
  Status Append(std::string_view bytes) override {
    if (++appends_ == append_fails_at_)
      return MakeError(ErrorNumber::kNotEnoughDiskSpace, "T:\\tmp");
    return file_->Append(bytes);
  }
  Status ReadAt(uint64_t offset, size_t length, char* out) override {
    if (++reads_ == read_fails_at_)
      return MakeError(ErrorNumber::kSystemResourceExceeded, "T:\\tmp");
    return file_->ReadAt(offset, length, out);
  }

 private:
  int* alive_;
  std::unique_ptr<SpillFile> file_;
  int append_fails_at_, read_fails_at_;
  int appends_ = 0, reads_ = 0;
};

// A table of distinct names (and a few groups) large enough that a small
// run budget spills.
MemoryTable NameTable(size_t rows) {
  std::vector<std::vector<Value>> values;
  for (size_t r = 0; r < rows; ++r) {
    values.push_back({Value::Text("g" + std::to_string(r % 7)),
                      Value::Text("名前" + std::to_string(rows - r))});
  }
  return MemoryTable("ID_TABLE", {{"グループ"}, {"氏名"}}, values);
}

// A failed write, a failed read and a spill file that cannot be made end
// the query with their error, and the spill file is gone when Open()
// fails.
TEST(SpillFileTest, AFailedWriteOrReadEndsTheQuery) {
  Result<std::unique_ptr<Collator>> collator =
      Collator::ForSortOrder(kSortOrderJapanese);
  ASSERT_TRUE(collator.ok());
  const MemoryTable table = NameTable(3000);
  const struct {
    int append_fails_at, read_fails_at;
    bool open_fails;
    int number;
  } kCases[] = {
      {1, 0, false, 3026},
      {0, 1, false, 3035},
      {0, 5, false, 3035},
      {0, 0, true, 3035},
  };
  for (const char* sql : {"SELECT * FROM ID_TABLE ORDER BY グループ,氏名",
                          "SELECT DISTINCT 氏名 FROM ID_TABLE"}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(sql) + ", append " +
                   std::to_string(c.append_fails_at) + ", read " +
                   std::to_string(c.read_fails_at));
      int alive = 0;
      QueryOptions options;
      options.dictionary_run_bytes = 4096;
      options.open_spill = [&]() -> Result<std::unique_ptr<SpillFile>> {
        if (c.open_fails)
          return MakeError(ErrorNumber::kSystemResourceExceeded, "T:\\tmp");
        return std::unique_ptr<SpillFile>(std::make_unique<FailingSpill>(
            &alive, c.append_fails_at, c.read_fails_at));
      };
      Result<SelectStatement> statement = ParseSelect(sql);
      ASSERT_TRUE(statement.ok());
      Result<std::unique_ptr<SelectCursor>> rs =
          SelectCursor::Open(*statement, std::make_unique<MemoryTable>(table),
                             **collator, options);
      ASSERT_FALSE(rs.ok());
      EXPECT_EQ(rs.error().number(), c.number) << rs.error().ToString();
      EXPECT_NE(rs.error().description().find("T:\\tmp"), std::string::npos);
      EXPECT_EQ(alive, 0);
    }
  }
}

// The program's query through the system's spill file: the rows of a
// column of one run, and nothing left in the temporary folder.
TEST(SpillFileTest, AQueryThroughTheSystemFileLeavesNothing) {
  Result<std::unique_ptr<Collator>> collator =
      Collator::ForSortOrder(kSortOrderJapanese);
  ASSERT_TRUE(collator.ok());
  test_support::TempDir dir;
  const TemporaryFolderAt temporary(dir.path());
  const MemoryTable table = NameTable(5000);
  Result<SelectStatement> statement =
      ParseSelect("SELECT * FROM ID_TABLE ORDER BY グループ,氏名");
  ASSERT_TRUE(statement.ok());
  std::vector<std::vector<std::string>> delivered[2];
  for (int spilled = 0; spilled < 2; ++spilled) {
    QueryOptions options;
    if (spilled) options.dictionary_run_bytes = 2048;
    Result<std::unique_ptr<SelectCursor>> rs = SelectCursor::Open(
        *statement, std::make_unique<MemoryTable>(table), **collator, options);
    ASSERT_TRUE(rs.ok()) << rs.error().ToString();
    while (!(*rs)->eof()) {
      std::vector<std::string> row;
      for (size_t i = 0; i < (*rs)->column_count(); ++i) {
        Result<const Value*> value = (*rs)->ReadValue(i);
        ASSERT_TRUE(value.ok());
        row.push_back((*value)->text);
      }
      delivered[spilled].push_back(row);
      ASSERT_TRUE((*rs)->MoveNext().ok());
    }
    EXPECT_EQ(EntriesIn(dir.path()), 0u);
  }
  EXPECT_EQ(delivered[0].size(), 5000u);
  EXPECT_EQ(delivered[0], delivered[1]);
}

}  // namespace
}  // namespace kestrova::query
