// kestrova-bench-data [--shape bench|real|distinct] [--seed N] [--first I]
//                     ROWS jet4|jet3 OUT.mdb
//   writes the benchmark's address table (see address_rows.h) with ROWS
//   rows, from row I on (0 unless given: a sample of a larger table's
//   last rows).
// kestrova-bench-data [--shape S] [--seed N] --rows INDEX,INDEX,...
//   prints those rows, one a line, as mdb-export -Q -d '\t' -0 '\N' prints
//   them (but for an empty text, which it prints as Null), so that a test
//   can check a written file against them.
// kestrova-bench-data [--shape S] [--seed N] [--first I] --lines ROWS
//   prints ROWS rows from row I on in the same form (the sorting floor's
//   input).

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/address_rows.h"

namespace {

using kestrova::bench::Shape;

int Usage() {
  std::fprintf(stderr,
               "usage: kestrova-bench-data [--shape bench|real|distinct] "
               "[--seed N] [--first I] ROWS jet4|jet3 OUT.mdb\n"
               "       kestrova-bench-data [--shape S] [--seed N] --rows "
               "INDEX,...\n"
               "       kestrova-bench-data [--shape S] [--seed N] [--first I] "
               "--lines ROWS\n");
  return 2;
}

bool ParseNumber(const std::string& text, unsigned long long& value) {
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text.c_str(), &end, 0);
  return errno == 0 && *end == '\0';
}

std::string Printed(const kestrova::fixture::Cell& cell) {
  if (std::holds_alternative<std::monostate>(cell)) return "\\N";
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  if (const auto* number = std::get_if<int32_t>(&cell))
    return std::to_string(*number);
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  Shape shape = Shape::kBench;
  uint64_t seed = kestrova::bench::kDefaultSeed;
  std::vector<std::string> positional;
  std::string rows_to_print;
  std::string lines_to_print;
  unsigned long long first = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--shape" && has_value) {
      const auto named = kestrova::bench::ShapeNamed(argv[++i]);
      if (!named) return Usage();
      shape = *named;
    } else if (arg == "--seed" && has_value) {
      unsigned long long value = 0;
      if (!ParseNumber(argv[++i], value)) return Usage();
      seed = value;
    } else if (arg == "--first" && has_value) {
      if (!ParseNumber(argv[++i], first)) return Usage();
    } else if (arg == "--rows" && has_value) {
      rows_to_print = argv[++i];
    } else if (arg == "--lines" && has_value) {
      lines_to_print = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      positional.push_back(arg);
    }
  }

  auto print_row = [&](int64_t index) {
    const kestrova::fixture::Row row =
        kestrova::bench::AddressRow(index, shape, seed);
    std::string line;
    for (size_t column = 0; column < row.size(); ++column) {
      if (column > 0) line += '\t';
      line += Printed(row[column]);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  };

  if (!lines_to_print.empty()) {
    unsigned long long count = 0;
    if (!positional.empty() || !rows_to_print.empty() ||
        !ParseNumber(lines_to_print, count)) {
      return Usage();
    }
    for (unsigned long long i = 0; i < count; ++i) {
      print_row(static_cast<int64_t>(first + i));
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  if (!rows_to_print.empty()) {
    if (!positional.empty()) return Usage();
    size_t start = 0;
    while (start <= rows_to_print.size()) {
      const size_t comma =
          std::min(rows_to_print.find(',', start), rows_to_print.size());
      unsigned long long index = 0;
      if (!ParseNumber(rows_to_print.substr(start, comma - start), index))
        return Usage();
      print_row(static_cast<int64_t>(index));
      start = comma + 1;
    }
    return 0;
  }

  unsigned long long rows = 0;
  if (positional.size() != 3 || !ParseNumber(positional[0], rows) ||
      (positional[1] != "jet4" && positional[1] != "jet3")) {
    return Usage();
  }
  const kestrova::Status status = kestrova::fixture::WriteDatabase(
      kestrova::bench::AddressModel(static_cast<int64_t>(rows),
                                    positional[1] == "jet3", shape, seed,
                                    static_cast<int64_t>(first)),
      positional[2]);
  if (!status.ok()) {
    std::fprintf(stderr, "kestrova-bench-data: %s\n",
                 status.ToString().c_str());
    return 1;
  }
  return 0;
}
