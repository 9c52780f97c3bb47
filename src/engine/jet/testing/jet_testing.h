// Helpers for the reader's tests: the shared real files, temporary
// folders, file images opened in memory and patched (the page-0 mask,
// little-endian fields, data pages), whole tables read into memory, and
// error numbers whose description must be Japanese.

#ifndef KESTROVA_ENGINE_JET_TESTING_JET_TESTING_H_
#define KESTROVA_ENGINE_JET_TESTING_JET_TESTING_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/jet/format.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/page_file.h"
#include "engine/jet/rc4.h"
#include "engine/jet/table.h"
#include "testing/japanese_text.h"
#include "testing/test_files.h"

namespace kestrova::jet::test {

inline const std::filesystem::path kRealDir =
    std::filesystem::path(KESTROVA_FIXTURES_DIR) / "real";

using test_support::ReadFile;
using test_support::TempDir;

inline void WriteBytes(const std::filesystem::path& path,
                       const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The bytes of a real file by the stem of its name; a missing fixture
// folder fails the test with a clear message.
inline std::string RealFile(const std::string& stem) {
  const std::filesystem::path path = kRealDir / (stem + ".mdb");
  EXPECT_TRUE(std::filesystem::exists(path))
      << "the real Access files are missing: expected " << path
      << " (set KESTROVA_FIXTURES_DIR when configuring)";
  return ReadFile(path);
}

inline Result<std::unique_ptr<JetFile>> OpenImage(std::string image) {
  return OpenJetFile(MemoryFile(std::move(image)));
}

// Page 0 from kMaskedHeaderOffset is RC4-masked; masking twice unmasks.
inline void ToggleHeaderMask(std::string* image, size_t masked_length) {
  std::vector<uint8_t> region(
      image->begin() + kMaskedHeaderOffset,
      image->begin() + kMaskedHeaderOffset + masked_length);
  ApplyRc4(kHeaderMaskKey, region);
  std::copy(region.begin(), region.end(), image->begin() + kMaskedHeaderOffset);
}

inline void Put16(std::string* image, size_t offset, uint16_t value) {
  (*image)[offset] = static_cast<char>(value);
  (*image)[offset + 1] = static_cast<char>(value >> 8);
}

inline void Put32(std::string* image, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    (*image)[offset + i] = static_cast<char>(value >> (8 * i));
}

// A data page of `format` owned by `owner` (or an "LVAL" page for
// owner 0x4C41564C) holding `rows`, row i with flags `flags[i]` (0 when
// not given), stored from the end of the page as Jet stores them.
inline std::string DataPageImage(size_t page_size, size_t row_count_offset,
                                 uint32_t owner,
                                 const std::vector<std::string>& rows,
                                 const std::vector<uint16_t>& flags = {}) {
  std::string page(page_size, '\0');
  page[0] = 0x01;
  page[1] = 0x01;
  Put32(&page, 4, owner);
  Put16(&page, row_count_offset, static_cast<uint16_t>(rows.size()));
  size_t end = page_size;
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t start = end - rows[i].size();
    page.replace(start, rows[i].size(), rows[i]);
    const uint16_t flag = i < flags.size() ? flags[i] : 0;
    Put16(&page, row_count_offset + 2 + 2 * i,
          static_cast<uint16_t>(start | flag));
    end = start;
  }
  return page;
}

// Little-endian bytes of an integer of `width` bytes.
inline std::string Le(uint64_t value, size_t width) {
  std::string bytes;
  for (size_t i = 0; i < width; ++i)
    bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// Every row of table `name`, or the first error.
inline Result<std::vector<std::vector<Value>>> ReadAll(JetFile& file,
                                                       std::string_view name) {
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<Table> table, file.OpenTable(name));
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<RowCursor> cursor, table->Scan());
  std::vector<std::vector<Value>> rows;
  while (true) {
    KESTROVA_ASSIGN_OR_RETURN(bool more, cursor->Next());
    if (!more) return rows;
    rows.push_back(cursor->values());
  }
}

// The error number of a failed result, or 0 for success. A failure's
// description, which the user reads, must be Japanese throughout.
inline int ErrorOf(const Status& status) {
  if (status.ok()) return 0;
  test_support::ExpectJapanese(status.error().description());
  return status.error().number();
}
template <typename T>
int ErrorOf(const Result<T>& result) {
  return ErrorOf(result.status());
}

}  // namespace kestrova::jet::test

namespace kestrova::jet {
// Readable values in test failures.
inline void PrintTo(const Value& value, std::ostream* os) {
  *os << "{kind " << static_cast<int>(value.kind) << ", " << value.integer
      << ", " << value.real << ", \"" << value.text << "\"}";
}
}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_TESTING_JET_TESTING_H_
