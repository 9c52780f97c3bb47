// kestrova-sort-floor LINES: the sorting floor (sort_floor.h) of the rows
// in LINES, a UTF-8 file of one row a line as kestrova-bench-data --lines
// prints them (グループ, TAB, 氏名, ...; \N for Null). Prints one line:
//   rows N groups G order HEX
// where HEX is a hash of the rows' order, so that the work is not left
// out. run_bench.py times it beside the export: reading LINES is the only
// input and output it does.

#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench/sort_floor.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kestrova-sort-floor LINES\n", stderr);
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::string text;
  char buffer[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
  }
  std::fclose(file);

  std::vector<kestrova::bench::FloorRow> rows;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    rows.push_back(kestrova::bench::ParseFloorLine(rest.substr(0, end)));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }

  const kestrova::bench::FloorOrder order = kestrova::bench::SortFloor(rows);
  if (!order.error.empty()) {
    std::fprintf(stderr, "kestrova-sort-floor: %s\n", order.error.c_str());
    return 1;
  }
  uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a over the indexes
  for (uint32_t row : order.rows) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash = (hash ^ ((row >> shift) & 0xFF)) * 0x100000001b3ULL;
    }
  }
  std::printf("rows %zu groups %zu order %016" PRIx64 "\n", order.rows.size(),
              order.groups.size(), hash);
  return 0;
}
