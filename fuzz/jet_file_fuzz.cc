// libFuzzer target: opens a file image as a Jet database and reads every
// table (the user tables and the catalog), every row by scanning and again
// from the image the scan copied of it, then runs sorted and distinct
// queries on each user table in small batches, reading every value. Any
// input must end in a value or an error: never a crash, a hang or a read
// outside the image.
//
// The queries also have an oracle: where a plain scan reads the whole
// table, each query must give exactly the rows the naive reference
// (engine/query/testing/naive_query.h) gives over the scanned rows, and
// must not fail; an internal error (3000) is a finding wherever it comes.
// Either aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/jet/jet_file.h"
#include "engine/jet/page_file.h"
#include "engine/query/select_cursor.h"
#include "engine/query/sql_parser.h"
#include "engine/query/testing/naive_query.h"
#include "text/collation.h"

namespace {

void ReadTable(kestrova::jet::JetFile& file, const std::string& name) {
  auto table = file.OpenTable(name);
  if (!table.ok()) return;
  auto cursor = (*table)->Scan();
  if (!cursor.ok()) return;
  std::vector<std::string> images;
  while (true) {
    auto more = (*cursor)->Next();
    if (!more.ok() || !*more) break;
    images.emplace_back();
    if (!(*cursor)->CopyRow(&images.back()).ok()) images.pop_back();
  }
  cursor->reset();
  std::vector<size_t> all((*table)->columns().size());
  for (size_t c = 0; c < all.size(); ++c) all[c] = c;
  std::vector<kestrova::jet::Value> values;
  for (const std::string& image : images)
    (void)(*table)->DecodeValues(image, all, &values);
}

// The same value, bit for bit (NaN included).
bool Same(const kestrova::jet::Value& a, const kestrova::jet::Value& b) {
  return a.kind == b.kind && a.integer == b.integer && a.text == b.text &&
         std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
}

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "query oracle: %s\n", what.c_str());
  std::abort();
}

// Runs `statement`; against the reference when `scanned` holds the rows a
// plain scan read.
void RunQuery(kestrova::jet::JetFile& file,
              const kestrova::query::SelectStatement& statement,
              const kestrova::Collator& collator,
              const kestrova::query::test::Rows* scanned) {
  using kestrova::query::test::Rows;
  auto table = file.OpenTable(statement.table);
  if (!table.ok()) {
    if (scanned != nullptr) Finding("the table no longer opens");
    return;
  }
  std::optional<Rows> expected;
  if (scanned != nullptr) {
    auto naive = kestrova::query::test::NaiveQuery(
        statement, (*table)->columns(), *scanned, collator);
    if (!naive.ok())
      Finding("the reference failed: " + naive.error().ToString());
    expected = std::move(*naive);
  }
  kestrova::query::QueryOptions options;
  options.batch_rows = 3;
  auto rows = kestrova::query::SelectCursor::Open(statement, std::move(*table),
                                                  collator, options);
  auto failed = [&](const kestrova::Error& error) {
    if (error.number() == 3000 || expected)
      Finding("the query failed: " + error.ToString());
  };
  if (!rows.ok()) return failed(rows.error());
  size_t delivered = 0;
  while (!(*rows)->eof()) {
    if (expected && delivered >= expected->size())
      Finding("more rows than the reference");
    for (size_t i = 0; i < (*rows)->column_count(); ++i) {
      auto value = (*rows)->ReadValue(i);
      if (!value.ok()) return failed(value.error());
      if (expected && !Same(**value, (*expected)[delivered][i]))
        Finding("row " + std::to_string(delivered) + " differs");
    }
    ++delivered;
    kestrova::Status moved = (*rows)->MoveNext();
    if (!moved.ok()) return failed(moved.error());
  }
  if (expected && delivered != expected->size())
    Finding("fewer rows than the reference");
}

// SELECT * ORDER BY the first column, the same with the second column
// descending after it, and SELECT DISTINCT of the first one or two.
void QueryTable(kestrova::jet::JetFile& file, const std::string& name,
                const kestrova::Collator& collator) {
  auto table = file.OpenTable(name);
  if (!table.ok() || (*table)->columns().empty()) return;
  const std::vector<kestrova::jet::Column> columns = (*table)->columns();
  auto scanned = kestrova::query::test::ScanAll(**table);
  table.value().reset();
  const std::string first = columns[0].name;
  const std::string second = columns.size() > 1 ? columns[1].name : first;
  kestrova::query::SelectStatement sorted;
  sorted.table = name;
  sorted.all_columns = true;
  sorted.order_by = {{first, false}};
  kestrova::query::SelectStatement two = sorted;
  two.order_by.push_back({second, true});
  kestrova::query::SelectStatement distinct;
  distinct.table = name;
  distinct.distinct = true;
  distinct.columns = {first};
  if (second != first) distinct.columns.push_back(second);
  distinct.order_by = {{first, false}};
  for (const auto* statement : {&sorted, &two, &distinct})
    RunQuery(file, *statement, collator, scanned.ok() ? &*scanned : nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A link's path is never opened: the input stays the only file read.
  kestrova::jet::OpenOptions options;
  options.link_path = [](std::string_view,
                         std::string_view) -> kestrova::Result<std::string> {
    return kestrova::MakeError(kestrova::ErrorNumber::kInvalidPath);
  };
  auto file = kestrova::jet::OpenJetFile(
      kestrova::jet::MemoryFile(
          std::string(reinterpret_cast<const char*>(data), size)),
      options);
  if (!file.ok()) return 0;
  (void)(*file)->version();
  ReadTable(**file, "MSysObjects");
  if (auto links = (*file)->LinkedTables(); links.ok()) {
    for (const auto& link : *links) ReadTable(**file, link.name);
  }
  auto names = (*file)->UserTableNames();
  if (!names.ok()) return 0;
  for (const std::string& name : *names) ReadTable(**file, name);
  auto collator = kestrova::Collator::ForSortOrder((*file)->sort_order());
  if (!collator.ok()) return 0;
  for (const std::string& name : *names) QueryTable(**file, name, **collator);
  return 0;
}
