// kestrova-bench-data ROWS jet4|jet3 OUT.mdb: writes the benchmark's
// address table (see address_rows.h) with ROWS rows.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/address_rows.h"

int main(int argc, char** argv) {
  const std::string format = argc == 4 ? argv[2] : "";
  char* end = nullptr;
  const long long rows = argc == 4 ? std::strtoll(argv[1], &end, 10) : -1;
  if (argc != 4 || *end != '\0' || rows < 0 ||
      (format != "jet4" && format != "jet3")) {
    std::fprintf(stderr, "usage: kestrova-bench-data ROWS jet4|jet3 OUT.mdb\n");
    return 2;
  }
  const kestrova::Status status = kestrova::fixture::WriteDatabase(
      kestrova::bench::AddressModel(rows, format == "jet3"), argv[3]);
  if (!status.ok()) {
    std::fprintf(stderr, "kestrova-bench-data: %s\n",
                 status.ToString().c_str());
    return 1;
  }
  return 0;
}
