// Opening real files, and the errors a user sees for missing, unreadable
// and damaged ones: each damage is a byte patched at a named offset of a
// copy of a real file.

#include "engine/jet/jet_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/jet/catalog.h"
#include "engine/jet/header.h"
#include "engine/jet/jet_table.h"
#include "engine/jet/rc4.h"
#include "engine/jet/testing/jet_testing.h"
#include "testing/test_files.h"

namespace kestrova::jet {
namespace {

using test::ErrorOf;
using test::OpenImage;
using test::Put16;
using test::Put32;
using test::ReadAll;
using test::RealFile;
using test::TempDir;
using test::ToggleHeaderMask;

constexpr const char kJet3File[] = "jackcess__V1997__testV1997";
constexpr const char kJet4File[] = "jackcess__V2000__overflowTestV2000";
constexpr const char kTable[] = "Table1";  // in both

// Page 0 fields.
constexpr size_t kEngineNameOffset = 0x04;
constexpr size_t kFormatVersionOffset = 0x14;
constexpr size_t kDatabaseKeyOffset = 0x3E;
constexpr size_t kPasswordOffset = 0x42;
// Fields of other pages.
constexpr size_t kPageTypeByte = 0;
constexpr size_t kTdefNextPageOffset = 4;
constexpr uint32_t kCatalogTdefPage = 2;

struct Layout {
  size_t page_size;
  size_t masked_length;      // of page 0, from 0x18
  size_t tdef_column_count;  // offset in a table definition
  size_t data_row_count;     // offset in a data page
  size_t data_row_table;
};
constexpr Layout kJet3 = {2048, 126, 25, 8, 10};
constexpr Layout kJet4 = {4096, 128, 45, 12, 14};

const Layout& LayoutOf(const std::string& image) {
  return image[kFormatVersionOffset] == 0 ? kJet3 : kJet4;
}

size_t PageStart(const std::string& image, uint32_t page) {
  return size_t{page} * LayoutOf(image).page_size;
}

// Where the structures of a file image are, found through the reader.
struct Inside {
  explicit Inside(const std::string& image) {
    auto header = ReadHeader(ByteView(std::string_view(image)));
    EXPECT_TRUE(header.ok());
    file = std::make_shared<FileState>(*header, MemoryFile(image));
    auto read = Catalog::Read(file);
    EXPECT_TRUE(read.ok());
    if (read.ok()) catalog = std::move(*read);
  }
  uint32_t TdefPage(std::string_view table) const {
    return catalog.FindTable(table)->id;
  }
  // The pages that hold rows of `table`, in scan order.
  std::vector<uint32_t> RowPages(std::string_view table) const {
    auto opened = OpenJetTable(file, std::string(table), TdefPage(table));
    auto cursor = (*opened)->Scan();
    std::vector<uint32_t> pages;
    while (*(*cursor)->Next()) {
      if (pages.empty() || pages.back() != (*cursor)->locator().page) {
        pages.push_back((*cursor)->locator().page);
      }
    }
    return pages;
  }
  std::shared_ptr<FileState> file;
  Catalog catalog;
};

// Opens `image` and reads every row of kTable: the first error number,
// or 0.
int OpenAndRead(const std::string& image) {
  auto file = OpenImage(image);
  if (!file.ok()) return ErrorOf(file);
  return ErrorOf(ReadAll(**file, kTable));
}

TEST(JetFileTest, OpensRealFilesOfBothVersions) {
  const struct {
    const char* file;
    JetVersion version;
  } kCases[] = {{kJet3File, JetVersion::kJet3}, {kJet4File, JetVersion::kJet4}};
  for (const auto& c : kCases) {
    auto file = OpenImage(RealFile(c.file));
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    EXPECT_EQ((*file)->version(), c.version);
    EXPECT_EQ((*file)->code_page(), 1252);
    EXPECT_EQ((*file)->sort_order(), 1033);
  }
}

TEST(JetFileTest, FindsTablesIgnoringCaseAndReportsMissingOnes) {
  auto file = OpenImage(RealFile(kJet3File));
  ASSERT_TRUE(file.ok());
  for (const char* name : {"Table1", "TABLE1", "table1", "tAbLe1"}) {
    auto table = (*file)->OpenTable(name);
    ASSERT_TRUE(table.ok()) << name;
    EXPECT_EQ((*table)->name(), "Table1");
  }
  EXPECT_TRUE((*file)->OpenTable("MSysObjects").ok());  // system tables too
  for (const char* name : {"Table", "Table1 ", "", "ID_TABLE"}) {
    EXPECT_EQ(ErrorOf((*file)->OpenTable(name)), 3078) << name;
  }
}

TEST(JetFileTest, CopiedRowsDecodeAfterTheScanAsScanGaveThem) {
  auto file = OpenImage(RealFile(kJet4File));
  ASSERT_TRUE(file.ok());
  auto table = (*file)->OpenTable(kTable);
  ASSERT_TRUE(table.ok());
  auto cursor = (*table)->Scan();
  ASSERT_TRUE(cursor.ok());
  std::vector<std::pair<std::string, std::vector<Value>>> seen;
  while (*(*cursor)->Next()) {
    std::string image;
    ASSERT_TRUE((*cursor)->CopyRow(&image).ok());
    seen.emplace_back(std::move(image), (*cursor)->values());
  }
  ASSERT_EQ(seen.size(), 7u);
  cursor->reset();
  std::vector<size_t> all((*table)->columns().size());
  for (size_t c = 0; c < all.size(); ++c) all[c] = c;
  for (auto it = seen.rbegin(); it != seen.rend();
       ++it) {  // backwards, the cursor gone: no cursor state helps
    std::vector<Value> values;
    ASSERT_TRUE((*table)->DecodeValues(it->first, all, &values).ok());
    EXPECT_EQ(values, it->second);
  }
}

TEST(JetFileTest, CursorOutlivesItsTableAndFile) {
  auto file = OpenImage(RealFile(kJet4File));
  ASSERT_TRUE(file.ok());
  auto table = (*file)->OpenTable(kTable);
  ASSERT_TRUE(table.ok());
  auto cursor = (*table)->Scan();
  ASSERT_TRUE(cursor.ok());
  table->reset();
  file->reset();
  int rows = 0;
  while (*(*cursor)->Next()) ++rows;
  EXPECT_EQ(rows, 7);
}

// A damage, the error it gives, for each of the two files.
struct Damage {
  const char* what;
  std::function<void(std::string*)> patch;
  int error;
};

void Patch8(std::string* image, size_t offset, uint8_t value) {
  (*image)[offset] = value;
}

// Unmasks page 0, lets `patch` change its fields, masks it again.
void PatchMaskedHeader(std::string* image,
                       const std::function<void(std::string*)>& patch) {
  const size_t length = LayoutOf(*image).masked_length;
  ToggleHeaderMask(image, length);
  patch(image);
  ToggleHeaderMask(image, length);
}

std::vector<Damage> Damages() {
  return {
      {"not a Jet file", [](std::string* image) { Patch8(image, 0, 'M'); },
       3343},
      {"another engine's file",
       [](std::string* image) { image->replace(kEngineNameOffset, 4, "MSIS"); },
       3343},
      {"unknown version",
       [](std::string* image) { Patch8(image, kFormatVersionOffset, 9); },
       3343},
      {"empty file", [](std::string* image) { image->clear(); }, 3343},
      {"cut inside page 0", [](std::string* image) { image->resize(0x30); },
       3049},
      {"cut before the catalog",
       [](std::string* image) {
         image->resize(2 * LayoutOf(*image).page_size);
       },
       3049},
      {"cut before the table's rows",
       [](std::string* image) {
         image->resize(
             PageStart(*image, Inside(*image).RowPages(kTable).back()));
       },
       3049},
      {"password set",
       [](std::string* image) {
         PatchMaskedHeader(image, [](std::string* plain) {
           (*plain)[kPasswordOffset] ^= 'p';
         });
       },
       3031},
      {"last password byte set",
       [](std::string* image) {
         const size_t last =
             kPasswordOffset + (LayoutOf(*image).page_size == 2048 ? 19 : 39);
         PatchMaskedHeader(
             image, [last](std::string* plain) { (*plain)[last] ^= 'z'; });
       },
       3031},
      {"catalog definition is a data page",
       [](std::string* image) {
         Patch8(image, PageStart(*image, kCatalogTdefPage) + kPageTypeByte,
                0x01);
       },
       3049},
      {"table definition is an index page",
       [](std::string* image) {
         Patch8(
             image,
             PageStart(*image, Inside(*image).TdefPage(kTable)) + kPageTypeByte,
             0x04);
       },
       3049},
      {"definition chain loops",
       [](std::string* image) {
         Put32(image, PageStart(*image, kCatalogTdefPage) + kTdefNextPageOffset,
               kCatalogTdefPage);
       },
       3049},
      {"definition continues past the end",
       [](std::string* image) {
         Put32(image,
               PageStart(*image, Inside(*image).TdefPage(kTable)) +
                   kTdefNextPageOffset,
               0x00FFFFFF);
       },
       3049},
      {"columns overrun the definition",
       [](std::string* image) {
         Put16(image,
               PageStart(*image, kCatalogTdefPage) +
                   LayoutOf(*image).tdef_column_count,
               0xFFFF);
       },
       3049},
      {"row count overruns the page",
       [](std::string* image) {
         const uint32_t page = Inside(*image).RowPages(kTable).front();
         Put16(image, PageStart(*image, page) + LayoutOf(*image).data_row_count,
               0xFFFF);
       },
       3049},
      {"row starts inside the row table",
       [](std::string* image) {
         const uint32_t page = Inside(*image).RowPages(kTable).front();
         Put16(image, PageStart(*image, page) + LayoutOf(*image).data_row_table,
               0x0004);
       },
       3049},
  };
}

TEST(JetFileTest, DamagedFilesGiveTheirErrorNumber) {
  for (const char* name : {kJet3File, kJet4File}) {
    const std::string original = RealFile(name);
    ASSERT_EQ(OpenAndRead(original), 0) << name;
    for (const Damage& damage : Damages()) {
      std::string image = original;
      damage.patch(&image);
      EXPECT_EQ(OpenAndRead(image), damage.error)
          << name << ": " << damage.what;
    }
  }
}

TEST(JetFileTest, AceFileOfJet4LayoutReads) {
  std::string image = RealFile(kJet4File);
  auto jet4 = OpenImage(image);
  ASSERT_TRUE(jet4.ok());
  const struct {
    uint8_t code;
    JetVersion version;
  } kCases[] = {{2, JetVersion::kAce12},
                {3, JetVersion::kAce14},
                {5, JetVersion::kAce14}};
  for (const auto& c : kCases) {
    image.replace(kEngineNameOffset, 15, "Standard ACE DB");
    image[kFormatVersionOffset] = static_cast<char>(c.code);
    auto ace = OpenImage(image);
    ASSERT_TRUE(ace.ok()) << ace.error().ToString();
    EXPECT_EQ((*ace)->version(), c.version);
    EXPECT_EQ(*ReadAll(**ace, kTable), *ReadAll(**jet4, kTable));
  }
  // An ACE file encrypted with a password carries its encryption header.
  constexpr size_t kAceEncryptionLengthOffset = 0x299;
  Put16(&image, kAceEncryptionLengthOffset, 0x00A0);
  EXPECT_EQ(ErrorOf(OpenImage(image)), 3031);
}

// An encoded database: a database key in page 0 and every later page
// masked with RC4 under the key XOR the page number.
std::string Encode(std::string image, uint32_t key) {
  PatchMaskedHeader(&image, [key](std::string* plain) {
    Put32(plain, kDatabaseKeyOffset, key);
  });
  const size_t page_size = LayoutOf(image).page_size;
  for (uint32_t page = 1; page < image.size() / page_size; ++page) {
    const uint32_t page_key = key ^ page;
    const std::array<uint8_t, 4> key_bytes = {
        static_cast<uint8_t>(page_key), static_cast<uint8_t>(page_key >> 8),
        static_cast<uint8_t>(page_key >> 16),
        static_cast<uint8_t>(page_key >> 24)};
    std::vector<uint8_t> bytes(image.begin() + page * page_size,
                               image.begin() + (page + 1) * page_size);
    ApplyRc4(key_bytes, bytes);
    std::copy(bytes.begin(), bytes.end(), image.begin() + page * page_size);
  }
  return image;
}

TEST(JetFileTest, EncodedDatabasesReadAsPlainOnes) {
  TempDir dir;
  for (const char* name : {kJet3File, kJet4File, "jackcess__V1997__test2V1997",
                           "jackcess__V2000__test2V2000"}) {
    const std::string plain = RealFile(name);
    const std::string encoded = Encode(plain, 0x5A17C0DE);
    ASSERT_NE(encoded, plain);
    auto plain_file = OpenImage(plain);
    auto encoded_file = OpenImage(encoded);
    ASSERT_TRUE(plain_file.ok() && encoded_file.ok()) << name;
    auto tables = (*plain_file)->UserTableNames();
    EXPECT_EQ(*(*encoded_file)->UserTableNames(), *tables);
    for (const std::string& table : *tables) {
      auto rows = ReadAll(**encoded_file, table);
      ASSERT_TRUE(rows.ok()) << rows.error().ToString();
      EXPECT_EQ(*rows, *ReadAll(**plain_file, table)) << name << " " << table;
    }
#ifndef _WIN32
    // mdbtools, which knows the scheme independently, reads our encoding
    // the same way: the encoding above is Jet's. (A Linux program: the
    // native tests alone ask it.)
    const std::string mdb_export = test_support::ToolOnPath("mdb-export");
    ASSERT_FALSE(mdb_export.empty());
    const auto path = dir.path() / "encoded.mdb";
    test::WriteBytes(path, encoded);
    const std::string table = tables->front();
    const auto original = test::kRealDir / (std::string(name) + ".mdb");
    const std::string exported = test_support::CommandOutput(
        "'" + mdb_export + "' '" + original.string() + "' '" + table + "'");
    EXPECT_FALSE(exported.empty()) << name;
    EXPECT_EQ(test_support::CommandOutput("'" + mdb_export + "' '" +
                                          path.string() + "' '" + table + "'"),
              exported);
#endif
  }
}

TEST(JetFileTest, FileSystemErrorsGiveJetNumbers) {
  TempDir dir;
  const auto file = dir.path() / "file.mdb";
  test::WriteBytes(file, RealFile(kJet3File));
  const struct {
    std::string path;
    int error;
  } kCases[] = {
      {(dir.path() / "missing.mdb").string(), 3024},
#ifdef _WIN32
      // Windows finds no path in an empty one. (A name of 300 characters,
      // which Windows refuses as an invalid name, 3044, Wine reports as a
      // file not found: not asked there.)
      {"", 3044},
#else
      {"", 3024},
      {(dir.path() / std::string(300, 'x')).string(), 3044},
#endif
      {(file / "inside.mdb").string(), 3044},  // a file used as a folder
      {dir.path().string(), 3044},             // a folder
      {file.string() + std::string(1, '\0') + "x", 3044},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ErrorOf(JetFile::Open(c.path)), c.error) << c.path;
  EXPECT_TRUE(JetFile::Open(file.string()).ok());
}

// A file opened by its path is named in the description where Jet names
// it, whether the failure comes from the file system or from the reader,
// which knows only bytes.
TEST(JetFileTest, OpenNamesTheFileInTheDescription) {
  TempDir dir;
  const std::string missing = (dir.path() / "missing.mdb").string();
  const std::string text = (dir.path() / "text.mdb").string();
  test::WriteBytes(text, std::string(8192, 'x'));
  const std::string cut = (dir.path() / "cut.mdb").string();
  test::WriteBytes(cut, RealFile(kJet4File).substr(0, 4096));
  const struct {
    std::string path;
    int error;
    std::string description;
  } kCases[] = {
      {missing, 3024, "ファイル '" + missing + "' が見つかりません。"},
      {dir.path().string(), 3044,
       "'" + dir.path().string() + "' は正しいパスではありません。"},
      {text, 3343,
       "データベースの形式 '" + text +
           "' を認識できません。Access のデータベースではありません。"},
      {cut, 3049,
       "データベース '" + cut +
           "' を開けません。ファイルが壊れている可能性があります。"
           "ページ 2 はファイルの終わり (1 ページ) を越えています。"},
  };
  for (const auto& c : kCases) {
    auto file = JetFile::Open(c.path);
    ASSERT_FALSE(file.ok()) << c.path;
    EXPECT_EQ(file.error().number(), c.error) << c.path;
    EXPECT_EQ(file.error().description(), c.description);
  }
}

#ifdef _WIN32
// Windows has no permission bits that the tests could take away; what
// keeps a database from being opened there is another program holding it
// without sharing it, and then Jet says the file is in use. A file only
// read by another program opens.
TEST(JetFileTest, FileHeldWithoutSharingIsInUse) {
  TempDir dir;
  const auto file = dir.path() / "held.mdb";
  test::WriteBytes(file, RealFile(kJet3File));
  for (const DWORD sharing : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
    SCOPED_TRACE(sharing);
    const HANDLE holder =
        CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, sharing,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    auto opened = JetFile::Open(file.string());
    CloseHandle(holder);
    if (sharing == 0) {
      EXPECT_EQ(ErrorOf(opened), 3045);
    } else {
      EXPECT_TRUE(opened.ok()) << opened.error().ToString();
    }
  }
  EXPECT_TRUE(JetFile::Open(file.string()).ok());
}
#else
// Root reads every file, so this must run as an ordinary user: as root it
// is skipped, and scripts/test_all.sh runs it again under a user of its
// own (a skip fails the run). It needs nothing but a temporary folder, the
// file's bytes are never read.
TEST(JetFileTest, UnreadableFileIsNoPermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  const auto file = dir.path() / "locked.mdb";
  test::WriteBytes(file, std::string(4096, '\0'));
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  auto opened = JetFile::Open(file.string());
  EXPECT_EQ(ErrorOf(opened), 3051);
  if (!opened.ok()) {
    EXPECT_EQ(opened.error().description(),
              "ファイル '" + file.string() +
                  "' を開けません。他のユーザーが排他的に使用しているか、"
                  "開くためのアクセス許可がありません。");
  }
}
#endif

}  // namespace
}  // namespace kestrova::jet
