// A table written by the fixture writer into a file of each version, for
// the tests that read such files: the reader's and the query layer's.

#ifndef KESTROVA_ENGINE_JET_TESTING_WRITTEN_TABLES_H_
#define KESTROVA_ENGINE_JET_TESTING_WRITTEN_TABLES_H_

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "fixture/mdb_writer.h"
#include "testing/test_files.h"
#include "text/collation.h"

namespace kestrova::jet::test {

// A file version, in the code page of its text.
struct FileVariant {
  const char* label;
  fixture::Format format;
  int code_page;
};

inline const FileVariant kFileVariants[] = {
    {"Jet3", fixture::Format::kJet3, 932},
    {"Jet4", fixture::Format::kJet4, 932},
};

// Writes `table` alone into `dir`/Kestrova.MDB, of `variant` and in the
// Japanese sort order; the file's path.
inline std::string WriteTableFile(const test_support::TempDir& dir,
                                  const FileVariant& variant,
                                  const fixture::TableModel& table) {
  fixture::DatabaseModel model;
  model.format = variant.format;
  model.code_page = variant.code_page;
  model.sort_order = kSortOrderJapanese;
  model.tables = {table};
  const std::string path = (dir.path() / "Kestrova.MDB").string();
  const Status written = fixture::WriteDatabase(model, path);
  EXPECT_TRUE(written.ok()) << written.ToString();
  return path;
}

// The bytes of the database `model` describes, written to a file of its
// own and read back.
inline std::string ImageOf(const fixture::DatabaseModel& model) {
  test_support::TempDir dir;
  const std::string path = (dir.path() / "t.mdb").string();
  const Status written = fixture::WriteDatabase(model, path);
  EXPECT_TRUE(written.ok()) << written.ToString();
  return test_support::ReadFile(path);
}

}  // namespace kestrova::jet::test

#endif  // KESTROVA_ENGINE_JET_TESTING_WRITTEN_TABLES_H_
