// The sorting floor: the least work that puts an address list in the
// book's order. It makes ICU's Japanese sort keys (tertiary strength,
// normalization on, the text folded for case and kana type and trimmed of
// trailing spaces, as the export's order sees it) of every 氏名 and of each
// distinct グループ, and sorts the rows by (group, name), Null before every
// value and ties in table order. No database is read and no book written,
// so the time it takes is what any export of the list must spend on the
// order alone.
//
// It calls ICU itself, apart from the program's own collation, and covers
// the characters of the benchmark's real and all-distinct lists: it does
// not weigh hyphens and apostrophes as the export does (ignored but for
// ties), which only the benchmark's own shape has. Width and kana type
// are differences below tertiary strength in ICU's Japanese order; the
// kana are folded all the same, as the export folds them.

#ifndef KESTROVA_BENCH_SORT_FLOOR_H_
#define KESTROVA_BENCH_SORT_FLOOR_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::bench {

struct FloorRow {
  std::optional<std::string> group;  // nullopt for Null
  std::optional<std::string> name;
};

// The rows' indexes in the order of the member query, and the distinct
// groups' first rows in the order of the group query. Empty on an ICU
// failure, with `error` set.
struct FloorOrder {
  std::vector<uint32_t> rows;
  std::vector<uint32_t> groups;
  std::string error;
};

FloorOrder SortFloor(const std::vector<FloorRow>& rows);

// One row of the benchmark's printed table (kestrova-bench-data --lines):
// the first two TAB-separated fields, "\N" for Null.
FloorRow ParseFloorLine(std::string_view line);

}  // namespace kestrova::bench

#endif  // KESTROVA_BENCH_SORT_FLOOR_H_
