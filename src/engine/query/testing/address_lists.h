// Generated address lists for the tests of the query layer and of the
// export: rows of グループ, 氏名, アドレス and 番号 whose values repeat,
// first appear late or in falling order, are Null or empty, or are
// spelled in the ways Jet's comparison takes as one value (letter case,
// width, kana type, trailing spaces). Every text can be written in code
// page 932.

#ifndef KESTROVA_ENGINE_QUERY_TESTING_ADDRESS_LISTS_H_
#define KESTROVA_ENGINE_QUERY_TESTING_ADDRESS_LISTS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fixture/mdb_writer.h"

namespace kestrova::query::test {

// Spellings that Jet's comparison takes as one value, and near ones that
// it does not; all of them can be written in code page 932.
inline const std::vector<std::vector<std::string>> kSpellings = {
    {"サクラ", "さくら", "ｻｸﾗ", "サクラ "},
    {"ABC", "abc", "ＡＢＣ", "Abc  ", "ａｂｃ"},
    {"営業", "営業 ", "えいぎょう", "エイギョウ"},
    {"総務部"},
    {"営業部"},
    {"さっき", "さつき"},
    {"ざくら"},
    {"B", "b", "Ｂ"},
    {"A", "a"},
    {"co-op", "coop", "co'op"},
    {"桜"},
    {""},
};

// How a generated table's values are drawn.
struct Shape {
  size_t rows = 0;
  size_t groups = 1;  // distinct group values to draw from
  size_t names = 1;
  bool late = false;     // later rows may draw values no earlier row drew
  bool falling = false;  // values drawn late sort first
  int null_percent = 0;
};

class Generator {
 public:
  explicit Generator(uint64_t seed) : random_(seed) {}

  size_t Below(size_t n) {
    return n == 0 ? 0
                  : std::uniform_int_distribution<size_t>(0, n - 1)(random_);
  }

  Shape RandomShape(size_t max_rows) {
    Shape shape;
    // Sizes cluster at the small end, where batch edges are dense.
    shape.rows = Below(3) == 0 ? Below(max_rows + 1) : Below(40);
    shape.groups = 1 + Below(Below(2) == 0 ? 4 : 60);
    shape.names = 1 + Below(Below(2) == 0 ? 5 : shape.rows + 1);
    shape.late = Below(2) == 0;
    shape.falling = Below(2) == 0;
    shape.null_percent = static_cast<int>(Below(4) * 10);
    return shape;
  }

  // The index of a value among `pool`, for row `row` of `rows`.
  size_t Draw(size_t pool, const Shape& shape, size_t row) {
    size_t reach = pool;
    if (shape.late && shape.rows > 0)
      reach = std::max<size_t>(1, pool * (row + 1) / shape.rows);
    size_t index = Below(reach);
    return shape.falling ? pool - 1 - index : index;
  }

  // A spelling of the value `index`: one of the known spelling groups, or
  // a numbered text in half or full width.
  std::string Text(const char* prefix, size_t index) {
    if (index < kSpellings.size()) {
      const std::vector<std::string>& group = kSpellings[index];
      return group[Below(group.size())];
    }
    std::string number = std::to_string(index);
    if (Below(4) == 0) {
      std::string wide;
      const std::string digits = "０１２３４５６７８９";
      for (char c : number) wide += digits.substr(3 * (c - '0'), 3);
      return std::string(prefix) + wide;
    }
    return std::string(prefix) + number;
  }

  fixture::Cell Maybe(const Shape& shape, fixture::Cell value) {
    if (static_cast<int>(Below(100)) < shape.null_percent)
      return std::monostate();
    return value;
  }

  std::vector<fixture::Row> Rows(const Shape& shape) {
    std::vector<fixture::Row> rows;
    for (size_t r = 0; r < shape.rows; ++r) {
      rows.push_back({
          Maybe(shape, Text("g", Draw(shape.groups, shape, r))),
          Maybe(shape, Text("名", Draw(shape.names, shape, r))),
          Maybe(shape, "a" + std::to_string(r) + "@x"),
          Maybe(shape, static_cast<int32_t>(Draw(7, shape, r)) - 3),
      });
    }
    return rows;
  }

 private:
  std::mt19937_64 random_;
};

// The database the fixture writer makes of generated rows: ID_TABLE with
// the columns the rows fill.
inline fixture::DatabaseModel AddressModel(fixture::Format format,
                                           int code_page, int sort_order,
                                           std::vector<fixture::Row> rows) {
  fixture::DatabaseModel model;
  model.format = format;
  model.code_page = code_page;
  model.sort_order = sort_order;
  fixture::TableModel table;
  table.name = "ID_TABLE";
  table.columns = {{"グループ", fixture::Kind::kText, 60},
                   {"氏名", fixture::Kind::kText, 60},
                   {"アドレス", fixture::Kind::kText, 60},
                   {"番号", fixture::Kind::kLong}};
  table.rows = std::move(rows);
  model.tables.push_back(std::move(table));
  return model;
}

}  // namespace kestrova::query::test

#endif  // KESTROVA_ENGINE_QUERY_TESTING_ADDRESS_LISTS_H_
