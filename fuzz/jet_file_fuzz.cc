// libFuzzer target: opens a file image as a Jet database and reads every
// table (the user tables and the catalog), every row by scanning and again
// by its locator. Any input must end in a value or an error: never a
// crash, a hang or a read outside the image.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/jet/database.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/page_file.h"

namespace {

void ReadTable(kestrova::jet::JetFile& file, const std::string& name) {
  auto table = file.OpenTable(name);
  if (!table.ok()) return;
  auto cursor = (*table)->Scan();
  if (!cursor.ok()) return;
  std::vector<kestrova::jet::RowLocator> locators;
  while (true) {
    auto more = (*cursor)->Next();
    if (!more.ok() || !*more) break;
    locators.push_back((*cursor)->locator());
  }
  std::vector<kestrova::jet::Value> values;
  for (const auto& locator : locators)
    (void)(*table)->ReadRow(locator, &values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto file = kestrova::jet::OpenJetFile(kestrova::jet::MemoryFile(
      std::string(reinterpret_cast<const char*>(data), size)));
  if (!file.ok()) return 0;
  (void)(*file)->version();
  ReadTable(**file, "MSysObjects");
  auto names = (*file)->UserTableNames();
  if (!names.ok()) return 0;
  for (const std::string& name : *names) ReadTable(**file, name);
  return 0;
}
